#pragma once
// Charts of a ".pptx" in its ".ppt". The engine writes a native chart as an OLE object of its own
// class that only it can edit; the step after the save makes it a picture of the chart (see
// ztChartPictures.h), and the row says so.
#include <string>
#include <vector>

// A sentence when the written ".ppt" Written holds fewer charts than Source; none otherwise, and
// none when either cannot be counted (the target check judges the written file).
std::vector<std::string> ChartsNotKept(const std::string& Written, const std::string& Source);
