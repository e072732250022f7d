#pragma once
// Sounds and videos of an Open XML presentation carried into its ".ppt", of which the office
// engine writes neither the media nor a link. A WAV sound the package holds is embedded (the
// ".ppt" sound collection); every other sound or video it holds is copied beside the target into
// the folder named after it ("talk.ppt" -> "talk_media/") and linked by a path relative to the
// target's folder, so the link holds wherever the two are moved together. Media the source only
// links to stay links to the same file; the file is not read. Each medium gets a frame on its
// slide that plays it when clicked.
// A copy never replaces a file: a file of its name with the same bytes is used as it is (a
// repeated conversion adds no copy), one with other bytes leaves the copy the next free name
// ("clip-2.avi"), so the media of another target are never touched.
#include <string>
#include <vector>

// The after-save step of a ".ppt" Written from the Open XML presentation Source; Target is the
// name the job writes, which names the media folder. Returns the sentences for the row (what was
// linked rather than embedded, what could not be kept). Throws std::runtime_error when a medium
// the source holds cannot be carried, failing the job, so that its source is kept.
std::vector<std::string> CarryMediaIntoPpt(const std::string& Source, const std::string& Written,
                                           const std::string& Target);
