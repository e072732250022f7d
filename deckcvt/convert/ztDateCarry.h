#pragma once
// The fixed dates of a ".pptx"'s slides in its ".ppt". A slide's date placeholder holding plain
// text (not a date field) is a fixed date; the office engine writes such a slide into the ".ppt"
// with its footer and number but with the date neither shown nor given its text. The converter
// gives each such slide of the ".ppt" a new version whose footer settings show the fixed date with
// the source's text, appended as PowerPoint saves incrementally, so no existing offset moves.
#include <string>
#include <vector>

// Shows on the slides of the written ".ppt" File the fixed dates the slides of its Open XML Source
// show. Returns a sentence for what could not be kept (slides that do not match the source's, a
// slide without footer settings of its own, or a file that could not be edited).
std::vector<std::string> CarrySlideDates(const std::string& File, const std::string& Source);
