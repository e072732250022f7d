#pragma once
// The program's own paths and its millisecond counter.
#include <cstdint>
#include <string>

class TztApp {
public:
    // argv0 is the path the program was started under; firstParam is argv[1] (empty when absent).
    TztApp(const std::string& argv0, const std::string& firstParam);

    const std::string ExeName;    // absolute path as started, links not resolved
    const std::string ExeDir;     // folder of ExeName, ending with "/"
    const std::string FirstParam; // first command-line argument

    // Where a file the program keeps for its user lives, given its path beside the program:
    // there in a portable copy (the program, or the real file a link to it names, is not
    // installed, and the program may write its folder), else
    // under the user's folder for Kind ("config" or "state") in "slidewright/".
    enum class TztUserFolder { Config, State };
    std::string UserFile(const std::string& BesideProgram, TztUserFolder Kind) const;

};

// The one instance, created first at start-up and freed last.
extern TztApp* App;
