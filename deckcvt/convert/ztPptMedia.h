#pragma once
// Sounds and videos put onto the slides of a PowerPoint 97-2003 file the way the format holds
// them: a WAV sound embedded in the document's sound collection with an embedded-audio object,
// any other sound or video as a movie object that links to its file; each object in the
// document's list of external objects, and a picture-frame shape on its slide that refers to it,
// shows its poster picture (kept in the drawing group's picture store and the "Pictures" stream)
// and plays it when clicked. Written as one incremental edit (see TztPptDocument).
#include "deckcvt/convert/ztPptDocument.h"

#include <cstdint>
#include <string>
#include <vector>

struct TztPptMedia {
    size_t Slide = 0;  // the slide's position in the slide list, from 0
    std::string Name;  // the file name ("ding.wav")
    std::string Sound; // the WAV file's bytes, for an embedded sound; empty for a link
    std::string Link;  // the linked file's path, for a movie object
    std::string Poster; // a PNG or JPEG picture the frame shows; none when empty or of another kind
    // The frame on the slide, in master units (576 to the inch).
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Adds Media to Document. Throws std::runtime_error with the reason when the document's records
// cannot take them (no such slide, no drawing on it, no shape id left).
void AddPptMedia(TztPptDocument& Document, const std::vector<TztPptMedia>& Media);

// Whether Bytes begin as a WAV file does (a RIFF header of the WAVE kind).
bool IsWavBytes(const std::string& Bytes);

// How long a WAV file plays, in milliseconds; 0 when its header does not say.
uint32_t WavDuration(const std::string& Wav);
