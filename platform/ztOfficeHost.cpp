/*
 * Drives an office engine in a separate host process and starts, replaces and ends that process.
 * CreateApplication makes sure a host is ready; the application and presentation objects that come
 * from it turn their methods into named commands with text arguments. These objects share
 * ownership of the process object, so it can outlive the server's own reference. Times and counts
 * taken from the replies go into atomic totals for the whole program. A new profile slot is filled
 * from a template, which is settled under a file lock when none exists yet.
 */
#include "platform/ztOfficeHost.h"

#include "platform/ztOfficeHostProcess.h"
#include "platform/ztOfficeHostProfile.h"
#include "platform/ztInstallLayout.h"

#include <atomic>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace std::chrono;

// How long a host may take to quit politely before it is killed.
constexpr milliseconds QuitTimeout{5000};

std::atomic<long long> startMicros{0}, loadMicros{0}, saveMicros{0};
std::atomic<int> startCount{0}, conversionCount{0};
// Servers that exist, and the hosts the run plans: the hosts that may run at once, which share
// the machine's memory.
std::atomic<int> liveServers{0};
std::atomic<int> plannedHosts{1};

long long Micros(const std::string& Text)
{
    // Text that does not start with a number gives 0 and so adds nothing to a total.
    return std::strtoll(Text.c_str(), nullptr, 10);
}

std::string Environment(const char* Name)
{
    const char* value = std::getenv(Name);
    return value ? value : "";
}

// A positive whole number from the environment, else Default.
long PositiveSetting(const char* Name, long Default)
{
    // The whole text must be a number: "30" is taken, while "30s", "0" and "-5" give Default.
    const std::string text = Environment(Name);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value > 0 ? value : Default;
}

// The memory this program may use: the machine's, or its control group's limit when smaller
// (a container's).
long long MachineMemory()
{
    long long memory = static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    // The first file is that of control groups version 2, the second that of version 1. Without a
    // limit the first holds the word "max", which fails to parse and leaves the memory as it was.
    for (const char* limitFile : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::ifstream in(limitFile);
        long long limit = 0;
        if (in >> limit && limit > 0)
            memory = std::min(memory, limit);
    }
    return memory;
}

class TztOfficeHostPresentation : public TztOlePresentation {
public:
    TztOfficeHostPresentation(std::shared_ptr<TztOfficeHostProcess> Host, milliseconds Timeout,
                              std::string Handle, std::string Source, int32_t Slides)
        : Host(std::move(Host)), Timeout(Timeout), Handle(std::move(Handle)), Source(std::move(Source)), Slides(Slides)
    {
    }

    int32_t SlideCount() override { return Slides; }

    void SaveAs(const std::string& FileName, int32_t Format) override
    {
        const auto reply = Host->Call({"saveas", Handle, FileName, std::to_string(Format)}, Timeout,
                                      "converting " + Source);
        // Reached only when the call did not throw, so failed conversions are not counted. This
        // count belongs to the host and decides in CreateApplication when it is replaced;
        // conversionCount is only for the totals.
        Host->CountConversion();
        saveMicros += Micros(reply.at(0));
        ++conversionCount;
    }

    void Close() override { Host->Call({"close", Handle}, Timeout, "closing " + Source); }

private:
    std::shared_ptr<TztOfficeHostProcess> Host;
    milliseconds Timeout;
    std::string Handle;
    std::string Source;
    int32_t Slides;
};

class TztOfficeHostApplication : public TztOleApplication {
public:
    TztOfficeHostApplication(std::shared_ptr<TztOfficeHostProcess> Host, milliseconds Timeout)
        : Host(std::move(Host)), Timeout(Timeout)
    {
    }

    std::string Version() override { return Host->Call({"version"}, Timeout, "starting").at(0); }

    void SetVisible(bool Visible) override
    {
        Host->Call({"visible", Visible ? "1" : "0"}, Timeout, "starting");
    }

    void SetWindowState(int32_t State) override
    {
        Host->Call({"windowstate", std::to_string(State)}, Timeout, "starting");
    }

    std::shared_ptr<TztOlePresentation> Open(const std::string& FileName) override
    {
        // The reply holds the presentation's handle, the load time in microseconds and, when sent,
        // the slide count. Without a count, SlideCount returns -1.
        const auto reply = Host->Call({"open", FileName}, Timeout, "converting " + FileName);
        loadMicros += Micros(reply.at(1));
        // The slide count came with the open's reply; a host that does not send it counts as not telling.
        const int32_t slides = reply.size() > 2 ? static_cast<int32_t>(std::strtol(reply[2].c_str(), nullptr, 10)) : -1;
        return std::make_shared<TztOfficeHostPresentation>(Host, Timeout, reply.at(0), FileName, slides);
    }

    // Ends the process for the presentations opened through it too, as they share it.
    void Quit() override { Host->Quit(QuitTimeout); }

private:
    std::shared_ptr<TztOfficeHostProcess> Host;
    milliseconds Timeout;
};

// A cache in the temporary folder belongs to one task (a batch job, a pod, a service's run).
bool IsTaskCache(const std::string& Root)
{
    // The "/" at the end keeps a folder such as /tmpdata from passing as one inside /tmp.
    return Root.rfind(TemporaryFolder() + "/", 0) == 0 || Root.rfind("/tmp/", 0) == 0;
}

} // namespace

std::string OfficeHostCacheRoot()
{
    std::error_code error;
    const std::string root = UserCacheHome() + "/slidewright";
    // create_directories also returns false when the folder was already there, hence the second
    // test.
    if (std::filesystem::create_directories(root, error) || std::filesystem::is_directory(root, error))
        return root;
    return TemporaryFolder() + "/slidewright-cache-" + std::to_string(getuid());
}

TztOfficeHostSettings TztOfficeHostSettings::FromEnvironment()
{
    TztOfficeHostSettings settings;
    settings.HostPath = Environment("DECKCVT_OFFICEHOST");
    if (settings.HostPath.empty())
        settings.HostPath = HelperProgram("officehost");
    settings.CacheRoot = OfficeHostCacheRoot();
    // This path may lead nowhere, as HelperFolder returns one even when it finds nothing;
    // TemplateProfile checks it before use.
    settings.TemplateDir = HelperFolder("office-profile-template");
    settings.RemoveSlotAtEnd = IsTaskCache(settings.CacheRoot);
    settings.CallTimeout = seconds(PositiveSetting("DECKCVT_ENGINE_TIMEOUT", 300));
    settings.StartTimeout = seconds(PositiveSetting("DECKCVT_ENGINE_START_TIMEOUT", 120));
    settings.RecycleAfter = static_cast<int>(PositiveSetting("DECKCVT_ENGINE_RECYCLE", 200));
    settings.MemoryMiB = PositiveSetting("DECKCVT_ENGINE_MEMORY", 0);
    return settings;
}

void PlanOfficeHosts(int Hosts)
{
    // The limit is worked out when a host starts, so a new plan reaches only hosts started
    // afterwards.
    plannedHosts = Hosts;
}

TztOfficeHostTotals OfficeHostTotals()
{
    TztOfficeHostTotals totals;
    totals.Start = microseconds(startMicros.load());
    totals.Load = microseconds(loadMicros.load());
    totals.Save = microseconds(saveMicros.load());
    totals.Starts = startCount.load();
    totals.Conversions = conversionCount.load();
    return totals;
}

TztOfficeHostServer::TztOfficeHostServer(TztOfficeHostSettings Settings)
    : Settings(std::move(Settings))
{
    ++liveServers;
}

TztOfficeHostServer::~TztOfficeHostServer()
{
    // The host must be gone before its slot is removed, as it works in that profile folder.
    if (Host)
        Host->Quit(QuitTimeout);
    Host.reset();
    if (Profile && Settings.RemoveSlotAtEnd)
        Profile->Remove();
    --liveServers;
}

long TztOfficeHostServer::MemoryMiB() const
{
    if (Settings.MemoryMiB > 0)
        return Settings.MemoryMiB;
    // The shift turns bytes into MiB, and the 1 keeps the divisor above zero. With 16 GiB, two
    // servers and four planned hosts, each host gets 16384 / 4 = 4096 MiB.
    return static_cast<long>((MachineMemory() >> 20) / std::max({1, liveServers.load(), plannedHosts.load()}));
}

std::string TztOfficeHostServer::TemplateProfile() const
{
    if (!Settings.TemplateDir.empty() && OfficeProfileExists(Settings.TemplateDir))
        return Settings.TemplateDir;
    const std::string dir = Settings.CacheRoot + "/office-profile-template";
    if (OfficeProfileExists(dir))
        return dir;
    // One program settles it; the others wait for it and copy it.
    const int lock = open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without the lock no template is settled, and the caller's host starts on an empty slot.
    // Closing the descriptor releases the lock.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            close(lock);
        return {};
    }
    // The profile is settled under another name and renamed when complete, because other programs
    // test dir without taking the lock and must not copy a half-written one.
    const std::string settling = dir + ".new";
    std::error_code error;
    // Tested again, as another program may have settled the template while this one waited for the
    // lock.
    if (!OfficeProfileExists(dir)) {
        std::filesystem::remove_all(settling, error);
        try {
            TztOfficeHostProcess host({Settings.HostPath, settling, settling + ".log", settling + ".tmp", MemoryMiB(),
                                       Settings.OwnNetwork});
            host.AwaitReady(Settings.StartTimeout);
            // An orderly end stores the settings LibreOffice completed on its first start.
            host.Quit(QuitTimeout);
        } catch (const EOleError&) {
            // No template: each slot's host creates its own profile.
        }
        if (OfficeProfileExists(settling))
            std::filesystem::rename(settling, dir, error);
        // After a successful rename there is nothing left here to remove; after a failure this
        // clears the remains.
        std::filesystem::remove_all(settling, error);
        std::filesystem::remove(settling + ".log", error);
    }
    close(lock);
    return OfficeProfileExists(dir) ? dir : std::string();
}

void TztOfficeHostServer::StartHost()
{
    // The slot is claimed once and kept for later hosts, so a replacement finds the profile its
    // predecessor used.
    if (!Profile)
        Profile = std::make_unique<TztOfficeHostProfile>(Settings.CacheRoot);
    // The old host is let go first, since the new one uses the same profile folder.
    Host.reset();
    if (!Profile->Exists())
        if (const std::string source = TemplateProfile(); !source.empty())
            Profile->CopyFrom(source);
    Host = std::make_shared<TztOfficeHostProcess>(TztOfficeHostLaunch{
        Settings.HostPath, Profile->Dir(), Profile->LogPath(), Profile->TempDir(), MemoryMiB(), Settings.OwnNetwork});
}

std::shared_ptr<TztOleApplication> TztOfficeHostServer::CreateApplication()
{
    // Replacement happens only here, not in the middle of a SaveAs. With a limit of 200, the first
    // call after the 200th conversion gets a new host, and presentations still open on the old one
    // lose it.
    if (Host && (!Host->Running() || Host->Conversions() >= Settings.RecycleAfter)) {
        Host->Quit(QuitTimeout);
        Host.reset();
    }
    if (!Host)
        StartHost();
    // A host that is already ready skips this block, so its start is counted once however many
    // applications are created on it.
    if (!Host->Ready()) {
        TztOfficeHostFrame greeting;
        try {
            greeting = Host->AwaitReady(Settings.StartTimeout);
        } catch (const EOleError&) {
            // Other failures, such as a missing host program, would not be cured by a new profile
            // and go straight to the caller.
            if (!Host->FailedOnProfile()) {
                Host.reset();
                throw;
            }
            // A damaged profile is the usual reason: start once more on a new one.
            Profile->Wipe();
            StartHost();
            try {
                greeting = Host->AwaitReady(Settings.StartTimeout);
            } catch (const EOleError&) {
                // Dropping the failed host makes the next CreateApplication start a new one
                // instead of waiting for this one again. There is no third attempt within one
                // call.
                Host.reset();
                throw;
            }
        }
        // The greeting carries the engine's version and then its start-up time in microseconds. A
        // first attempt that failed adds nothing to the totals.
        Engine = greeting[0];
        startMicros += Micros(greeting[1]);
        ++startCount;
    }
    return std::make_shared<TztOfficeHostApplication>(Host, Settings.CallTimeout);
}

void RemoveTaskCache()
{
    const std::string root = OfficeHostCacheRoot();
    if (!IsTaskCache(root))
        return;
    // The toolkit's runtime files are made again by whoever needs them; the rest only when
    // empty, as another program may still use the cache.
    std::error_code error;
    std::filesystem::remove_all(root + "/runtime", error);
    // The cache root goes first, since it may be the last entry of the folder above it. rmdir
    // refuses a folder that still has entries, so a template or another program's slot stays.
    for (const std::string& dir : {root, UserCacheHome()})
        rmdir(dir.c_str());
}

pid_t TztOfficeHostServer::HostPid() const
{
    return Host ? Host->Pid() : 0;
}

int TztOfficeHostServer::ProfileSlot() const
{
    // 0 until the first host start has claimed a slot.
    return Profile ? Profile->Slot() : 0;
}

void RegisterOfficeHostClass()
{
    // The settings are read from the environment each time a server is created, not once at
    // registration.
    RegisterOleClass(PowerPointClassId, [] { return std::make_unique<TztOfficeHostServer>(); });
}
