#pragma once
// The structural check of a written presentation, before it is put in place: a ".ppt" file is a
// compound file with the "PowerPoint Document" stream; a ".pptx" or ".pptm" file is an Open XML
// package whose main part exists and has the content type of that extension. A ".pptm" package
// marked macro-enabled holds a real VBA project; one without macros has the ".pptx" main type.
#include <cstdint>
#include <string>

// Throws std::runtime_error ("<Writer> wrote a damaged file: ...") when File is not a
// presentation of the save format Format (1 "ppt", 24 "pptx", 25 "pptm").
void CheckWrittenPresentation(const std::string& File, int32_t Format,
                              const std::string& Writer = "The office engine");

// The extension of the presentation File holds, judged by its content alone by the same checks:
// ".ppt", ".pptx" or ".pptm"; empty when it is none of them.
std::string PresentationExtension(const std::string& File);
