#pragma once
// Charts of a ".pptx" in its ".ppt" as plain pictures. The engine writes a native chart as an OLE
// object of its own chart class, which no program but LibreOffice can start: PowerPoint offers to
// edit it and fails. Each such object becomes the picture shape that shows the chart's picture the
// engine already stored for it, and leaves the document's list of external objects, as one
// incremental edit (see TztPptDocument). The storage record the object held stays in the older
// edit, which nothing refers to any more.
#include "deckcvt/convert/ztPptDocument.h"

#include <string>
#include <vector>

// Turns the engine's chart objects of Document into pictures; returns how many.
int ChartsToPictures(TztPptDocument& Document);

// The step after the save for the ".ppt" Written (of the Open XML presentation Source). Returns no
// sentence: the charts' note says what became of them. A file it cannot edit stays as written.
std::vector<std::string> CarryChartsAsPictures(const std::string& Written, const std::string& Source);
