#pragma once
// Mouse-over actions of shapes, both ways. The engine reads a ".pptx" shape's mouse-over action and
// writes into the ".ppt" no more than an empty one (of no action) beside the shape's click; it does
// not read a ".ppt" shape's mouse-over action at all. The step after the save gives each shape of
// the written file the mouse-over action of its source shape when that is a jump in the show
// (next, previous, first, last slide, the last slide viewed, end of show) or a web, mail or file
// link, matching the shapes by their order in each slide and group, and says on the row what it
// could not carry, and which jumps to a custom show (which the engine drops) are not kept.
#include <string>
#include <vector>

// Carries the mouse-over actions of Source's shapes into the written file Written, of the other
// format (".ppt" by an incremental edit, ".pptx"/".pptm" by an edit of its slides). Returns
// sentences about the mouse-over actions and custom show jumps that are not kept; none when Source
// has none or cannot be read.
std::vector<std::string> CarryMouseOverActions(const std::string& Written, const std::string& Source);
