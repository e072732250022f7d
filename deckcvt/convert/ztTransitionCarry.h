#pragma once
// Slide transitions the office engine drops in the library mode the office host runs it in. There
// LibreOffice offers only the transitions its web slide show can play: blinds, random and the
// diagonal cover and uncover ("pull") are missing from its list, so a ".ppt" slide's such
// transition is read as none, and a ".pptx" slide's one is written into the ".ppt" as none. A
// ".pptx" slide's zoom (box out or in) it writes into a ".ppt" as none in any mode. Both formats
// name these transitions the same way (an effect and a direction), so each is carried from the
// source's slide onto the same slide of the written file.
#include <string>
#include <vector>

// Puts onto the slides of the written file File (".pptx"/".pptm" or ".ppt") the blinds, random,
// cover, uncover and zoom transitions of its Source's slides that the file lacks. Returns a sentence when
// they could not be carried (the slides do not match the source's, or the file could not be edited).
std::vector<std::string> CarryTransitions(const std::string& File, const std::string& Source);
