#include "platform/ztOfficeHostProcess.h"

#include "platform/ztAutomation.h"
#include "platform/ztProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a host whose socket closed may take to end on its own before it is killed.
constexpr auto ExitGrace = std::chrono::seconds(2);

} // namespace

TztOfficeHostProcess::TztOfficeHostProcess(const TztOfficeHostLaunch& Launch)
    : MemoryMiB(Launch.MemoryMiB)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw EOleError(std::string("The office engine could not start: ") + std::strerror(errno) + ".");

    TztSpawnOptions options;
    options.Input = "/dev/null";
    options.Output = Launch.LogPath;
    options.Descriptors = {{ends[1], OfficeHostChannelFd}};
    std::vector<std::string> args{Launch.ProfileDir};
    if (Launch.MemoryMiB > 0)
        args.push_back("--memory=" + std::to_string(Launch.MemoryMiB));
    if (!Launch.OwnNetwork)
        args.push_back("--shared-network");
    const pid_t pid = SpawnProgram(Launch.HostPath, args, options);
    const int failure = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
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
        while (waitpid(ProcessId, nullptr, 0) < 0 && errno == EINTR) {
        }
        ProcessId = 0;
    }
    if (Channel >= 0) {
        close(Channel);
        Channel = -1;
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
    while ((ended = waitpid(ProcessId, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp)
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
