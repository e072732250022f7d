#pragma once
// Charts of a ".pptx" in its ".ppt". The engine writes a native chart as an OLE object of its own
// class, which the ".ppt"'s readers show as the chart's picture and cannot edit; the row says so.
#include <string>
#include <vector>

// A sentence when the written ".ppt" Written holds fewer charts than Source; none otherwise, and
// none when either cannot be counted (the target check judges the written file).
std::vector<std::string> ChartsNotKept(const std::string& Written, const std::string& Source);
