#pragma once
// Starting other programs: never through a shell, always from a path and an argument list.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// How a started program's folder, standard streams and extra descriptors are set up.
struct TztSpawnOptions {
    std::string Dir;    // working folder; the current one when empty
    std::string Input;  // file opened as standard input; inherited when empty
    std::string Output; // file (created or emptied) taking standard output and error; inherited when empty
    std::vector<std::pair<int, int>> Descriptors; // (from, to): the child's descriptor "to" is "from"
    bool OwnProcessGroup = false; // the program leads a new process group, with what it starts
};

// Starts program with args (not counting the program itself), its signals at their defaults.
// Returns its process id; -1 with errno set when it cannot be started. A program named without
// a folder is looked up on PATH.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, const TztSpawnOptions& options);

// Starts program with args (not counting the program itself) in dir (the current folder when
// empty) and waits for it. Returns its exit code; 1 when it cannot be started; 128 plus the
// signal number when a signal ended it. A program named without a folder is looked up on PATH.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

// As RunProgramAndWait, but a program still running when timeout has passed is killed with
// every process it started in its group. Returns false when it was killed so.
bool RunProgramWithDeadline(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            std::chrono::milliseconds timeout);

// Starts program without waiting; the child is reaped when it ends, so it leaves no zombie.
// Returns false when it cannot be started.
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args,
                          const std::string& dir = std::string());

// Where a program named in a command text is found: a name with a "/" as it stands; a bare
// name in ownDir first, then on PATH. Empty when it is nowhere.
std::string FindProgram(const std::string& name, const std::string& ownDir);

// Starts the program of one command text (split by the command-line rules) without waiting,
// looking for it as FindProgram does. Returns false when it cannot be started.
bool ExecCommandLine(const std::string& commandLine, const std::string& ownDir);

// Opens a document, folder or web address with the desktop's handler (xdg-open), detached.
bool OpenWithDesktop(const std::string& target);
