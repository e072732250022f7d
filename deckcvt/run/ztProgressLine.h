#pragma once
// The progress line an unattended run keeps up to date on a terminal, below its per-file lines.
#include <string>

// "Done D of F, X failed, R files/min, about T left" after Seconds of the run; the rate and the
// time left are left out until a file is done, the time left also while the search may still
// find files (Searching).
std::string ProgressLine(int Done, int Found, int Failed, double Seconds, bool Searching);
