#include "platform/ztOfficeHostProcess.h"

#include "platform/ztAutomation.h"
#include "platform/ztProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <filesystem>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a host whose socket closed may take to end on its own before it is killed.
constexpr auto ExitGrace = std::chrono::seconds(2);

// The hosts not yet reaped. A host leaves the set as it is reaped, under the lock, so a process
// id in the set is always one of our hosts (alive or a zombie) and safe to signal.
std::mutex hostsLock;
std::set<pid_t> hosts;
bool hostsEnded = false; // EndAll has run: no host starts any more

} // namespace

TztOfficeHostProcess::TztOfficeHostProcess(const TztOfficeHostLaunch& Launch)
    : MemoryMiB(Launch.MemoryMiB), TempDir(Launch.TempDir)
{
    std::error_code error;
    if (!TempDir.empty()) {
        // What a host that was killed with its program left goes now.
        std::filesystem::remove_all(TempDir, error);
        if (mkdir(TempDir.c_str(), 0700) != 0)
            throw EOleError("The office engine could not start: cannot make its temporary folder " + TempDir
                            + ": " + std::strerror(errno) + ".");
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw EOleError(std::string("The office engine could not start: ") + std::strerror(errno) + ".");

    TztSpawnOptions options;
    options.Input = "/dev/null";
    options.Output = Launch.LogPath;
    options.Descriptors = {{ends[1], OfficeHostChannelFd}};
    // A signal to the converter's process group (Ctrl-C, `timeout`) does not reach the host: the
    // converter ends it once the job in hand is done. It still ends with the converter (it asks
    // for a death signal, and its socket closes).
    options.OwnProcessGroup = true;
    std::vector<std::string> args{Launch.ProfileDir};
    if (Launch.MemoryMiB > 0)
        args.push_back("--memory=" + std::to_string(Launch.MemoryMiB));
    if (!Launch.OwnNetwork)
        args.push_back("--shared-network");
    if (!TempDir.empty())
        args.push_back("--temp=" + TempDir);
    std::unique_lock<std::mutex> lock(hostsLock);
    const pid_t pid = hostsEnded ? -1 : SpawnProgram(Launch.HostPath, args, options);
    const int failure = hostsEnded ? ECANCELED : errno;
    if (pid > 0)
        hosts.insert(pid);
    lock.unlock();
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        std::filesystem::remove_all(TempDir, error);
        throw EOleError("The office engine could not start: " + Launch.HostPath + ": "
                        + std::strerror(failure) + ".");
    }
    ProcessId = pid;
    Channel = ends[0];
}

TztOfficeHostProcess::~TztOfficeHostProcess()
{
    Kill();
}

void TztOfficeHostProcess::Kill()
{
    if (ProcessId != 0) {
        kill(ProcessId, SIGKILL);
        Reap(0, nullptr);
        ProcessId = 0;
    }
    if (Channel >= 0) {
        close(Channel);
        Channel = -1;
    }
    if (!TempDir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(TempDir, error);
    }
}

TztOfficeHostFrame TztOfficeHostProcess::Receive(std::chrono::steady_clock::time_point Deadline,
                                                 const std::string& Activity)
{
    TztOfficeHostFrame reply;
    const TztFrameRead result =
        Channel < 0 ? TztFrameRead::Closed : ReadOfficeHostFrame(Channel, reply, Deadline);
    if (result == TztFrameRead::Ok && !reply.empty() && reply[0] == "ok") {
        reply.erase(reply.begin());
        return reply;
    }
    if (result == TztFrameRead::Ok && reply.size() >= 2 && reply[0] == "error") {
        ProfileSuspect = reply.size() == 3 && reply[2] == OfficeHostProfileFault;
        throw EOleError(reply[1]);
    }
    ProfileSuspect = true;
    const bool outOfMemory = result == TztFrameRead::Closed && EndedOutOfMemory();
    Kill();
    if (outOfMemory)
        throw EOleOutOfMemory("The presentation needs more memory than the office engine may use ("
                        + std::to_string(MemoryMiB) + " MiB).");
    if (result == TztFrameRead::TimedOut)
        throw EOleEngineStopped("The office engine stopped responding while " + Activity + ".");
    throw EOleEngineStopped("The office engine ended unexpectedly while " + Activity + ".");
}

bool TztOfficeHostProcess::EndedOutOfMemory()
{
    if (ProcessId == 0)
        return false;
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + ExitGrace;
    pid_t ended = 0;
    while ((ended = Reap(WNOHANG, &status)) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended != ProcessId)
        return false; // Kill ends and reaps it
    ProcessId = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == OfficeHostOutOfMemoryExit;
}

TztOfficeHostFrame TztOfficeHostProcess::AwaitReady(std::chrono::milliseconds Timeout)
{
    try {
        TztOfficeHostFrame greeting = Receive(std::chrono::steady_clock::now() + Timeout, "starting");
        greeting.resize(2);
        IsReady = true;
        return greeting;
    } catch (const EOleError& e) {
        Kill();
        const std::string reason = e.what();
        if (reason.rfind("The office engine", 0) == 0)
            throw;
        throw EOleError("The office engine could not start: " + reason);
    }
}

TztOfficeHostFrame TztOfficeHostProcess::Call(const TztOfficeHostFrame& Request,
                                              std::chrono::milliseconds Timeout,
                                              const std::string& Activity)
{
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    if (Channel >= 0 && !WriteOfficeHostFrame(Channel, Request))
        Kill();
    return Receive(deadline, Activity);
}

void TztOfficeHostProcess::Quit(std::chrono::milliseconds Timeout)
{
    if (Channel >= 0 && IsReady) {
        try {
            Call({"quit"}, Timeout, "ending");
            // The host leaves right after its reply: wait for the socket to close.
            TztOfficeHostFrame rest;
            ReadOfficeHostFrame(Channel, rest, std::chrono::steady_clock::now() + Timeout);
        } catch (const EOleError&) {
            // Killed below in any case.
        }
    }
    Kill();
}

pid_t TztOfficeHostProcess::Reap(int Options, int* Status)
{
    std::lock_guard<std::mutex> lock(hostsLock);
    pid_t ended = 0;
    while ((ended = waitpid(ProcessId, Status, Options)) < 0 && errno == EINTR) {
    }
    if (ended != 0) // reaped, or not ours to reap any more
        hosts.erase(ProcessId);
    return ended;
}

std::vector<pid_t> TztOfficeHostProcess::EndAll()
{
    std::lock_guard<std::mutex> lock(hostsLock);
    hostsEnded = true;
    for (pid_t host : hosts)
        kill(host, SIGKILL);
    for (pid_t host : hosts) {
        siginfo_t info{};
        while (waitid(P_PID, host, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
    return std::vector<pid_t>(hosts.begin(), hosts.end());
}
