#include "platform/ztProcess.h"

#include "platform/ztCmdLine.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A relative program path would be resolved after the change of folder; pin it first.
std::string Absolute(const std::string& program)
{
    if (program.empty() || program[0] == '/' || program.find('/') == std::string::npos)
        return program;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return program;
    return std::string(cwd) + "/" + program;
}

// Spawns the program; returns its process id, or -1 when it cannot be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    const std::string path = Absolute(program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // The child starts with no blocked signals and every signal at its default action,
    // whatever the starting thread had blocked or ignored.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const bool searchPath = path.find('/') == std::string::npos;
    const int rc = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), environ)
                              : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    const pid_t pid = Spawn(program, args, dir);
    return pid < 0 ? 1 : WaitForExit(pid);
}

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    const pid_t pid = Spawn(program, args, dir);
    if (pid < 0)
        return false;
    std::thread([pid] { WaitForExit(pid); }).detach();
    return true;
}

std::string FindProgram(const std::string& name, const std::string& ownDir)
{
    if (name.empty())
        return std::string();
    if (name.find('/') != std::string::npos)
        return name;
    if (!ownDir.empty()) {
        std::string own = ownDir;
        if (own.back() != '/')
            own += '/';
        own += name;
        if (IsExecutableFile(own))
            return own;
    }
    const char* pathVar = std::getenv("PATH");
    const std::string path = pathVar ? pathVar : "";
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        // An empty entry of PATH stands for the current folder.
        const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        if (end == std::string::npos)
            return std::string();
        start = end + 1;
    }
}

bool ExecCommandLine(const std::string& commandLine, const std::string& ownDir)
{
    auto args = SplitCommandLine(commandLine);
    if (args.empty())
        return false;
    const std::string program = FindProgram(args.front(), ownDir);
    if (program.empty())
        return false;
    args.erase(args.begin());
    return StartProgramDetached(program, args);
}

bool OpenWithDesktop(const std::string& target)
{
    return StartProgramDetached("xdg-open", {target});
}
