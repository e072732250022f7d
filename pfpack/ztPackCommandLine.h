#pragma once
// The packer's command line: no arguments open the window; "--help" prints the usage; the
// unattended form packs one presentation without a window and without a display.
#include "pfpack/ztPackPipeline.h"

#include <iosfwd>
#include <string>
#include <vector>

struct TztPackRequest {
    enum Mode { Window, Help, Unattended, Invalid };
    Mode Kind = Window;
    TztPackSettings Settings; // for Unattended
    std::string Error;        // for Invalid: what is wrong, as a sentence
};

// Reads the arguments after the program name.
TztPackRequest ParsePackCommandLine(const std::vector<std::string>& args);
std::string PackUsage();

// Runs one packing with the very pipeline the window uses, on the running application's event
// loop; prints each step on out and the result on out (built) or err (failed). A stop signal
// (SIGINT, SIGTERM, SIGHUP) ends it as closing the window does; the main dispatcher must run in
// that loop. Returns the exit status: 0 only when the package was built.
int RunUnattendedPacking(const TztPackPlaces& places, const TztPackSettings& settings, std::ostream& out,
                         std::ostream& err);
