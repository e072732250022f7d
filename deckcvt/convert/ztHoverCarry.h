#pragma once
// Mouse-over actions of a ".pptx"'s shapes in its ".ppt". The engine reads a shape's mouse-over
// action and writes into the ".ppt" no more than an empty one (of no action) beside the shape's
// click, and a click that jumps to a custom show it drops whole. The step after the save gives each
// shape of the written ".ppt" the mouse-over action of its source shape when that is a jump in the
// show (next, previous, first, last slide, the last slide viewed, end of show) or a web, mail or
// file link, matching the shapes by their order in each slide and group; it says on the row what
// it could not carry.
#include <string>
#include <vector>

// Carries the mouse-over actions of the ".pptx"/".pptm" Source's shapes into the written ".ppt"
// Written as an incremental edit. Returns sentences about the mouse-over actions and custom show
// jumps that are not kept; none when Source has none or either file cannot be read.
std::vector<std::string> CarryMouseOverActions(const std::string& Written, const std::string& Source);
