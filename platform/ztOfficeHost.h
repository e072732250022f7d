#pragma once
// The office host as the automation server of PowerPoint's class: each server owns one
// `officehost` process (LibreOffice through LibreOfficeKit) with a profile slot of its own.
//
// Settings, read from the environment when a server is created:
//   DECKCVT_OFFICEHOST            host program (default: "officehost" beside this program,
//                                 else in the installed private program folder)
//   DECKCVT_ENGINE_TIMEOUT        seconds a call may take, Open and SaveAs included (300)
//   DECKCVT_ENGINE_START_TIMEOUT  seconds the host may take to start (120)
//   DECKCVT_ENGINE_RECYCLE        conversions after which the host is replaced (200)
//   DECKCVT_ENGINE_MEMORY         MiB of private memory a host may use (default: the machine's
//                                 memory shared among the servers that exist when it starts)
//   XDG_CACHE_HOME                profiles live in $XDG_CACHE_HOME/slidewright
//                                 (default ~/.cache/slidewright; where that cannot be made, in
//                                 the temporary folder); a new slot's profile is a copy of the
//                                 template profile the build settled (beside the host program),
//                                 else of one settled there once. A cache in the temporary
//                                 folder (TMPDIR) or in /tmp is a task's: each server removes
//                                 its slot when it ends, and RemoveTaskCache what is left
// and, read by the host itself:
//   DECKCVT_LO_PROGRAM            LibreOffice's "program" folder (default
//                                 /usr/lib/libreoffice/program, else where `soffice` leads)
#include "platform/ztAutomation.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

class TztOfficeHostProcess;
class TztOfficeHostProfile;

struct TztOfficeHostSettings {
    std::string HostPath;
    std::string CacheRoot;
    std::string TemplateDir; // the build's settled profile; none when empty or missing
    bool RemoveSlotAtEnd = false; // the cache is a task's
    std::chrono::seconds CallTimeout{300};
    std::chrono::seconds StartTimeout{120};
    int RecycleAfter = 200;
    long MemoryMiB = 0;     // 0: the default share of the machine's memory
    bool OwnNetwork = true; // each host in a network of its own, where the kernel allows

    static TztOfficeHostSettings FromEnvironment();
};

// Engine time summed over every host of this program, for benchmarks and diagnostics.
struct TztOfficeHostTotals {
    std::chrono::microseconds Start{0}; // the hosts' own start-up time, every start
    std::chrono::microseconds Load{0};  // LibreOffice's own load time, every Open
    std::chrono::microseconds Save{0};  // LibreOffice's own save time, every SaveAs
    int Starts = 0;
    int Conversions = 0;
};
TztOfficeHostTotals OfficeHostTotals();

// The number of hosts a run may start: each host's memory share is the machine's divided by it
// (or by the hosts that exist, when more).
void PlanOfficeHosts(int Hosts);

class TztOfficeHostServer : public TztOleServer {
public:
    // Starts nothing: the host starts with the first CreateApplication.
    explicit TztOfficeHostServer(TztOfficeHostSettings Settings = TztOfficeHostSettings::FromEnvironment());
    ~TztOfficeHostServer() override; // asks the host to quit, then kills what is left

    // Starts the host (claiming a profile slot the first time), replaces a host that is gone
    // or has done its share of conversions, and returns a fresh reference to it. A host that
    // starts and then fails on its profile is tried once more on a new profile.
    std::shared_ptr<TztOleApplication> CreateApplication() override;

    // The running host's process id; 0 when none runs.
    pid_t HostPid() const;
    // LibreOffice's own version as the running host reported it.
    const std::string& EngineVersion() const { return Engine; }
    int ProfileSlot() const;
    // The memory limit of this server's hosts.
    long MemoryMiB() const;

private:
    void StartHost();
    // The build's template, else the cache's, settled by a host of its own when missing; empty
    // when it cannot be.
    std::string TemplateProfile() const;

    TztOfficeHostSettings Settings;
    std::unique_ptr<TztOfficeHostProfile> Profile;
    std::shared_ptr<TztOfficeHostProcess> Host;
    std::string Engine;
};

// The profiles' folder: $XDG_CACHE_HOME/slidewright (see above), else where no home can be
// written in, a folder of the user's in the temporary folder. Made when missing.
std::string OfficeHostCacheRoot();

// At the program's end: when the cache is a task's (see above), removes its folders that the
// servers' slots have left empty.
void RemoveTaskCache();

// Registers the office host as PowerPoint's class in the automation class table.
void RegisterOfficeHostClass();
