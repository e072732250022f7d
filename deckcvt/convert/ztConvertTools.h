#pragma once
// The external converter tools: the compatibility-pack converter, found at start-up through
// the registry stand-in (the key=value file named by DECKCVT_REGISTRY), and the ppt2x tool
// shipped beside the program. A tool writes the temporary file of a target; the caller checks
// that file and puts it in place.
#include <string>

// The compatibility-pack converter copy to run; empty when the pack was not found. Set once
// by InstallMocnv before any worker exists.
extern std::string MocnvPath;

// The start-up step: reads the pack's Save As command, turns it into the path of the
// "Moc0.exe" copy and places that copy beside the pack's converter unless a file is there.
// Whatever it finds or misses, start-up goes on.
void InstallMocnv();

class TztTargetFile;

// Each fills Target's temporary file and throws std::runtime_error with the user's message when
// the tool wrote nothing or missed the office engine's deadline. Tools run at the same time as
// other workers' conversions; compatibility-pack runs never overlap one another.
void MocnvConvert(const std::string& Source, TztTargetFile& Target);
// Runs the program Tool in the folder Tool beside this program.
void Cnv2xConvert(const std::string& Source, TztTargetFile& Target, const std::string& Tool);
void Ppt2xConvert(const std::string& Source, TztTargetFile& Target);
// Whether the ppt2x program is there to be run.
bool Ppt2xInstalled();
