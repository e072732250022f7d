#pragma once
// The program's first argument: a project, a presentation or a folder to open, "/P:" options,
// or a switch that ends the process.
#include <string>

struct TztCommandLine {
    std::string ProjectFile; // the argument when it is no switch
    std::string Options;     // "/P:Key=Value;..." as store text, one option a line
    std::string Link;        // "ins" or "uni" for the I and U switches: the link to open before ending
    // Set when the argument is a switch this program does not know; the caller prints it with
    // a usage line and exits with 2.
    std::string UsageError;

    // A link switch or an unknown one: the process ends without opening anything.
    bool EndProcess() const { return !Link.empty() || !UsageError.empty(); }

    // "-" always starts a switch; "/" only where it cannot start an absolute path (the argument
    // is two characters long, or its third character is ":").
    static TztCommandLine Parse(const std::string& FirstParam);
};
