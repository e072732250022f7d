#pragma once
// The external converter tools: the compatibility-pack converter, found at start-up through
// the registry stand-in (the key=value file named by DECKCVT_REGISTRY), and the ppt2x tool
// shipped beside the program. A tool writes a temporary file beside the target, which
// replaces the target only when the tool wrote it.
#include <string>

// The compatibility-pack converter copy to run; empty when the pack was not found. Set once
// by InstallMocnv before any worker exists.
extern std::string MocnvPath;

// The start-up step: reads the pack's Save As command, turns it into the path of the
// "Moc0.exe" copy and places that copy beside the pack's converter unless a file is there.
// Whatever it finds or misses, start-up goes on.
void InstallMocnv();

// Each throws std::runtime_error with the user's message when no target was written.
void MocnvConvert(const std::string& Source, const std::string& Target);
// Runs the program Tool in the folder Tool beside this program.
void Cnv2xConvert(const std::string& Source, const std::string& Target, const std::string& Tool);
void Ppt2xConvert(const std::string& Source, const std::string& Target);
// Whether the ppt2x program is there to be run.
bool Ppt2xInstalled();
