/*
 * Starts child programs with posix_spawn and then waits for them, limits their time or lets them
 * run on. Every start goes through SpawnProgram, which sets up the child's folder, streams,
 * descriptors, signals and process group. Each started child has to be reaped once: the functions
 * that wait do it themselves, a detached start leaves it to a background thread, and a direct
 * caller of SpawnProgram must do it. Command lines are split and their program looked up before
 * the start.
 */
#include "platform/ztProcess.h"

#include "platform/ztCmdLine.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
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
    // A bare name stays bare, because SpawnProgram takes a missing slash as the sign to search
    // PATH. From /home, "bin/tool" becomes "/home/bin/tool".
    if (program.empty() || program[0] == '/' || program.find('/') == std::string::npos)
        return program;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return program;
    return std::string(cwd) + "/" + program;
}

} // namespace

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, const TztSpawnOptions& options)
{
    const std::string path = Absolute(program);
    std::vector<char*> argv;
    // The child sees the name as the caller gave it, not the absolute path. The pointers refer to
    // the caller's strings, which outlive the spawn call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    // The posix_spawn family returns its error code, while callers of this function read errno, so
    // the code is copied there.
    if (int failure = posix_spawn_file_actions_init(&actions); failure != 0) {
        errno = failure;
        return -1;
    }
    // File actions run in the order they are added, so relative Input and Output paths are
    // resolved inside Dir.
    if (!options.Dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.Dir.c_str());
    if (!options.Input.empty())
        posix_spawn_file_actions_addopen(&actions, 0, options.Input.c_str(), O_RDONLY, 0);
    if (!options.Output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Sharing one open file gives both streams one write position, so neither overwrites the
        // other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // The duplicate does not inherit close-on-exec, so a socket end opened with that flag still
    // reaches the child under its new number.
    for (const auto& [from, to] : options.Descriptors)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    // The child starts with no blocked signals and every signal at its default action,
    // whatever the starting thread had blocked or ignored.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.OwnProcessGroup) {
        // Group 0 makes the child the leader of a new group whose id is its own pid;
        // RunProgramWithDeadline signals that group.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    const bool searchPath = path.find('/') == std::string::npos;
    const int failure = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), environ)
                                   : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        // Set after the destroy calls, so that they cannot change it.
        errno = failure;
        return -1;
    }
    return pid;
}

namespace {

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // The shell's convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // The regular-file test is needed because execute permission on a folder only means it may be
    // entered.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

TztSpawnOptions InFolder(const std::string& dir)
{
    TztSpawnOptions options;
    options.Dir = dir;
    return options;
}

} // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    const pid_t pid = SpawnProgram(program, args, InFolder(dir));
    // A program that cannot start is indistinguishable from one that exits with 1.
    return pid < 0 ? 1 : WaitForExit(pid);
}

bool RunProgramWithDeadline(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            std::chrono::milliseconds timeout)
{
    TztSpawnOptions options = InFolder(dir);
    options.OwnProcessGroup = true;
    const pid_t pid = SpawnProgram(program, args, options);
    // False is kept for a program killed at its deadline; a failed start or any exit status gives
    // true.
    if (pid < 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t ended = waitpid(pid, nullptr, WNOHANG);
        // Zero means still running. An error other than EINTR means there is nothing left to wait
        // for, so polling stops. Testing this before the deadline lets a program that has just
        // ended count as finished.
        if (ended == pid || (ended < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // The negative pid reaches the whole group, including helpers the program started that
            // stayed in it. The wait then reaps the program itself.
            kill(-pid, SIGKILL);
            WaitForExit(pid);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    const pid_t pid = SpawnProgram(program, args, InFolder(dir));
    if (pid < 0)
        return false;
    // The thread exists only to reap the child, which would otherwise stay a zombie while this
    // program runs. It copies pid because this function returns at once.
    std::thread([pid] { WaitForExit(pid); }).detach();
    return true;
}

std::string FindProgram(const std::string& name, const std::string& ownDir)
{
    if (name.empty())
        return std::string();
    // A name with a slash is returned unchecked, so a wrong path only shows when the start fails.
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
    // "/a::/b" tries /a, the current folder, then /b. An unset PATH is one empty entry, so only
    // the current folder is tried.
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
    // SpawnProgram adds the program name as the first argument itself, so it must not stay in the
    // list.
    args.erase(args.begin());
    return StartProgramDetached(program, args);
}

bool OpenWithDesktop(const std::string& target)
{
    // No shell is involved, so spaces or quotes in target need no escaping. True means xdg-open
    // started, not that the target opened.
    return StartProgramDetached("xdg-open", {target});
}
