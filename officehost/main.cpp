// officehost: serves presentation conversion through LibreOfficeKit to the converter that
// started it. Its greeting carries LibreOffice's version and its own start-up time; the
// replies to open and saveas carry LibreOffice's own load and save time (microseconds).
// Usage: officehost <profile-folder> [--memory=MiB] [--shared-network] [--temp=folder], with the
// converter's socket on descriptor 3. The host runs in a network of its own unless
// --shared-network is given, ends with OfficeHostOutOfMemoryExit past the memory limit, and
// keeps LibreOffice's temporary files in the --temp folder (which the converter removes).
// "officehost --settle <profile-folder> [options]" instead creates a profile for later copies
// (the build's template): LibreOffice starts on it once and ends in order; no socket is used.
// stdout and stderr belong to LibreOffice; the protocol never touches them.
#include "officehost/ztHostIsolation.h"
#include "officehost/ztLokSession.h"
#include "officehost/ztProfileSettings.h"
#include "platform/ztOfficeHostProtocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The automation level this host implements, reported as the application's Version.
constexpr const char* AutomationVersion = "16.0";

using Clock = std::chrono::steady_clock;

std::string MicrosSince(Clock::time_point Start)
{
    return std::to_string(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start).count());
}

int ToInt(const std::string& Text)
{
    try {
        size_t used = 0;
        const int value = std::stoi(Text, &used);
        if (used == Text.size())
            return value;
    } catch (const std::exception&) {
    }
    throw EOfficeFailure("The office host received a malformed request.");
}

const std::string& Arg(const TztOfficeHostFrame& Request, size_t Index)
{
    if (Index >= Request.size())
        throw EOfficeFailure("The office host received an incomplete request.");
    return Request[Index];
}

// Runs one request; returns the reply's values. Sets Quit for the last one.
TztOfficeHostFrame Serve(TztLokSession& Session, const TztOfficeHostFrame& Request, bool& Quit)
{
    const std::string& member = Arg(Request, 0);
    if (member == "version")
        return {AutomationVersion};
    if (member == "visible" || member == "windowstate")
        return {}; // no window to show or minimise
    if (member == "open") {
        const auto start = Clock::now();
        const int handle = Session.Open(Arg(Request, 1));
        const std::string micros = MicrosSince(start);
        return {std::to_string(handle), micros, std::to_string(Session.SlideCount(handle))};
    }
    if (member == "saveas") {
        const auto start = Clock::now();
        Session.SaveAs(ToInt(Arg(Request, 1)), Arg(Request, 2), ToInt(Arg(Request, 3)));
        return {MicrosSince(start)};
    }
    if (member == "close") {
        Session.Close(ToInt(Arg(Request, 1)));
        return {};
    }
    if (member == "quit") {
        Quit = true;
        return {};
    }
    throw EOfficeFailure("The office host does not know the request \"" + member + "\".");
}

struct TztHostOptions {
    std::string ProfileDir;
    long MemoryMiB = 0; // no limit
    bool SharedNetwork = false;
    std::string TempDir; // the system's when empty
};

// False when the command line is not the converter's.
bool ParseOptions(int argc, char** argv, TztHostOptions& Options)
{
    if (argc < 2)
        return false;
    Options.ProfileDir = argv[1];
    const std::string memory = "--memory=", temp = "--temp=";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--shared-network")
            Options.SharedNetwork = true;
        else if (arg.rfind(memory, 0) == 0)
            Options.MemoryMiB = std::strtol(arg.c_str() + memory.size(), nullptr, 10);
        else if (arg.rfind(temp, 0) == 0)
            Options.TempDir = arg.substr(temp.size());
        else
            return false;
    }
    return true;
}

// LibreOffice's own version, stored with the profile once LibreOffice has ended in order: the
// shutdown writes the profile's settings, and a profile that records the running version
// starts many times faster.
void EndInOrder(std::unique_ptr<TztLokSession>& Session, const std::string& ProfileDir)
{
    const std::string engine = Session->EngineVersion();
    Session.reset();
    RecordEngineVersion(ProfileDir, engine);
}

int Settle(const TztHostOptions& Options)
{
    try {
        const std::string programDir = TztLokSession::FindProgramDir();
        if (programDir.empty())
            throw EOfficeFailure("LibreOffice is not installed (no soffice program was found).");
        auto session = std::make_unique<TztLokSession>(programDir, Options.ProfileDir);
        EndInOrder(session, Options.ProfileDir);
        return 0;
    } catch (const EOfficeFailure& e) {
        std::fprintf(stderr, "officehost: %s\n", e.what());
        return 1;
    }
}

TztOfficeHostFrame Ok(TztOfficeHostFrame Values)
{
    Values.insert(Values.begin(), "ok");
    return Values;
}

} // namespace

int main(int argc, char** argv)
{
    TztHostOptions options;
    const int channel = OfficeHostChannelFd;
    const bool settle = argc > 1 && std::string(argv[1]) == "--settle";
    if (settle) {
        --argc;
        ++argv;
    }
    if (!ParseOptions(argc, argv, options) || (!settle && fcntl(channel, F_SETFD, FD_CLOEXEC) != 0))
        return 2; // not started by the converter
    // Still one thread here, as a new user namespace requires.
    if (!options.SharedNetwork)
        EnterOwnNetwork();
    // End together with the converter, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_IGN);
    if (options.MemoryMiB > 0)
        LimitMemory(options.MemoryMiB);
    // LibreOffice's temporary files ("lu*.tmp") and its runtime files (a "runtime-USER"
    // folder in TMPDIR, or XDG_RUNTIME_DIR) all go to the host's own folder.
    if (!options.TempDir.empty()) {
        setenv("TMPDIR", options.TempDir.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", options.TempDir.c_str(), 1);
    }
    if (settle)
        return Settle(options);

    const auto started = Clock::now();
    std::unique_ptr<TztLokSession> session;
    try {
        const std::string programDir = TztLokSession::FindProgramDir();
        if (programDir.empty())
            throw EOfficeFailure("LibreOffice is not installed (no soffice program was found).");
        try {
            session = std::make_unique<TztLokSession>(programDir, options.ProfileDir);
        } catch (const EOfficeFailure& e) {
            WriteOfficeHostFrame(channel, {"error", e.what(), OfficeHostProfileFault});
            return 1;
        }
        // A stop signal sent to every process of the converter (systemd's control group, a batch
        // scheduler's job step) is the converter's to act on: it ends the host once the save in
        // hand is done, or kills it. Set after LibreOffice's start, which installs handlers of its own.
        for (int stop : {SIGINT, SIGTERM, SIGHUP})
            signal(stop, SIG_IGN);
        WriteOfficeHostFrame(channel, {"ok", session->EngineVersion(), MicrosSince(started)});
    } catch (const EOfficeFailure& e) {
        WriteOfficeHostFrame(channel, {"error", e.what()});
        return 1;
    }

    bool quit = false;
    TztOfficeHostFrame request;
    while (!quit && ReadOfficeHostFrame(channel, request, std::nullopt) == TztFrameRead::Ok) {
        TztOfficeHostFrame reply;
        try {
            reply = Ok(Serve(*session, request, quit));
        } catch (const std::exception& e) {
            reply = {"error", e.what()};
        }
        if (!WriteOfficeHostFrame(channel, reply))
            break;
    }
    if (quit)
        EndInOrder(session, options.ProfileDir);
    _exit(0);
}
