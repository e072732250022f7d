#include "platform/ztOfficeHost.h"

#include "platform/ztOfficeHostProcess.h"
#include "platform/ztOfficeHostProfile.h"
#include "platform/ztInstallLayout.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace std::chrono;

// How long a host may take to quit politely before it is killed.
constexpr milliseconds QuitTimeout{5000};

std::atomic<long long> startMicros{0}, loadMicros{0}, saveMicros{0};
std::atomic<int> startCount{0}, conversionCount{0};

long long Micros(const std::string& Text)
{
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
    const std::string text = Environment(Name);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value > 0 ? value : Default;
}

class TztOfficeHostPresentation : public TztOlePresentation {
public:
    TztOfficeHostPresentation(std::shared_ptr<TztOfficeHostProcess> Host, milliseconds Timeout,
                              std::string Handle, std::string Source)
        : Host(std::move(Host)), Timeout(Timeout), Handle(std::move(Handle)), Source(std::move(Source))
    {
    }

    void SaveAs(const std::string& FileName, int32_t Format) override
    {
        const auto reply = Host->Call({"saveas", Handle, FileName, std::to_string(Format)}, Timeout,
                                      "converting " + Source);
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
        const auto reply = Host->Call({"open", FileName}, Timeout, "converting " + FileName);
        loadMicros += Micros(reply.at(1));
        return std::make_shared<TztOfficeHostPresentation>(Host, Timeout, reply.at(0), FileName);
    }

    void Quit() override { Host->Quit(QuitTimeout); }

private:
    std::shared_ptr<TztOfficeHostProcess> Host;
    milliseconds Timeout;
};

} // namespace

TztOfficeHostSettings TztOfficeHostSettings::FromEnvironment()
{
    TztOfficeHostSettings settings;
    settings.HostPath = Environment("DECKCVT_OFFICEHOST");
    if (settings.HostPath.empty())
        settings.HostPath = HelperProgram("officehost");
    settings.CacheRoot = UserCacheHome() + "/slidewright";
    settings.CallTimeout = seconds(PositiveSetting("DECKCVT_ENGINE_TIMEOUT", 300));
    settings.StartTimeout = seconds(PositiveSetting("DECKCVT_ENGINE_START_TIMEOUT", 120));
    settings.RecycleAfter = static_cast<int>(PositiveSetting("DECKCVT_ENGINE_RECYCLE", 200));
    return settings;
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
    try {
        StartHost();
    } catch (const EOleError&) {
        // CreateApplication tries again and reports the failure to the job.
    }
}

TztOfficeHostServer::~TztOfficeHostServer()
{
    if (Host)
        Host->Quit(QuitTimeout);
}

void TztOfficeHostServer::StartHost()
{
    if (!Profile)
        Profile = std::make_unique<TztOfficeHostProfile>(Settings.CacheRoot);
    Host.reset();
    Host = std::make_shared<TztOfficeHostProcess>(Settings.HostPath, Profile->Dir(), Profile->LogPath());
}

std::shared_ptr<TztOleApplication> TztOfficeHostServer::CreateApplication()
{
    if (Host && (!Host->Running() || Host->Conversions() >= Settings.RecycleAfter)) {
        Host->Quit(QuitTimeout);
        Host.reset();
    }
    if (!Host)
        StartHost();
    if (!Host->Ready()) {
        TztOfficeHostFrame greeting;
        try {
            greeting = Host->AwaitReady(Settings.StartTimeout);
        } catch (const EOleError&) {
            // A damaged profile is the usual reason: start once more on a new one.
            Profile->Wipe();
            StartHost();
            try {
                greeting = Host->AwaitReady(Settings.StartTimeout);
            } catch (const EOleError&) {
                Host.reset();
                throw;
            }
        }
        Engine = greeting[0];
        startMicros += Micros(greeting[1]);
        ++startCount;
    }
    return std::make_shared<TztOfficeHostApplication>(Host, Settings.CallTimeout);
}

pid_t TztOfficeHostServer::HostPid() const
{
    return Host ? Host->Pid() : 0;
}

int TztOfficeHostServer::ProfileSlot() const
{
    return Profile ? Profile->Slot() : 0;
}

void RegisterOfficeHostClass()
{
    RegisterOleClass(PowerPointClassId, [] { return std::make_unique<TztOfficeHostServer>(); });
}
