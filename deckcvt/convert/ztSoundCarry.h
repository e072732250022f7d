#pragma once
// Sounds and videos the office engine left as links to files of its own (an embedded ".ppt" sound
// is written out to the host's profile and linked from the Open XML file): each becomes a media
// part of the package again, with its content type, so the converted file holds what its source
// held and nothing of it depends on, or stays behind in, the host. The sound's bytes come from
// the source's own sound collection: the engine links a sound of a name it has seen before to
// the file it wrote then, which may be another document's.
#include <string>
#include <vector>

// Carries every media link of the written Open XML presentation File that points into the host's
// folders into the package: the sound of that name in the ".ppt" Source, else the linked file.
// Returns a sentence for each one that could not be carried, and leaves its link as it is for
// the target check to refuse.
std::vector<std::string> CarryHostMedia(const std::string& File, const std::string& Source);
