#pragma once
// Links to files of a ".ppt" in its ".pptx". The engine writes such a link's target relative to the
// folder of the presentation it read and then puts "file:///" before it, so "/srv/docs/a.txt" read
// from "/home/u/talk.ppt" becomes "file:///../../srv/docs/a.txt", a path that leads nowhere. The
// step after the save gives each link of the written file whose target, taken relative to the
// source's folder, is one of the source's file links that target again.
#include <string>

// Mends the file links of the written ".pptx"/".pptm" Written of the ".ppt" Source; leaves every
// other link as it is, and the file untouched when neither can be read.
void MendFileLinks(const std::string& Written, const std::string& Source);
