#pragma once
// The structural check of a written presentation, before it is put in place: a ".ppt" file is a
// compound file with the "PowerPoint Document" stream; a ".pptx" or ".pptm" file is an Open XML
// package whose main part exists and has the content type of that extension.
#include <cstdint>
#include <string>

// Throws std::runtime_error ("The office engine wrote a damaged file: ...") when File is not a
// presentation of the save format Format (1 "ppt", 24 "pptx", 25 "pptm"), and when an Open XML
// File links to a file in the office host's folders (profile, temporary folder, program folder).
void CheckWrittenPresentation(const std::string& File, int32_t Format);
