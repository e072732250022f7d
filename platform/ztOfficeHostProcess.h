#pragma once
// One running office host: the child process and the socket to it. Every call has a deadline;
// a host that misses it, or ends, is killed and reaped, and the call throws a sentence saying
// so. The process never outlives this object.
#include "platform/ztOfficeHostProtocol.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// How one host is started.
struct TztOfficeHostLaunch {
    std::string HostPath;
    std::string ProfileDir;
    std::string LogPath;   // takes the host's standard output and error
    std::string TempDir;   // the host's private temporary folder: made empty before the host
                           // starts, removed when it has ended; none when empty
    long MemoryMiB = 0;    // the host's memory limit; 0: none
    bool OwnNetwork = true; // the host runs in a network of its own where the kernel allows
};

class TztOfficeHostProcess {
public:
    // Starts the host without waiting for it. Throws EOleError when it cannot be started.
    explicit TztOfficeHostProcess(const TztOfficeHostLaunch& Launch);
    ~TztOfficeHostProcess(); // kills a host that still runs
    TztOfficeHostProcess(const TztOfficeHostProcess&) = delete;
    TztOfficeHostProcess& operator=(const TztOfficeHostProcess&) = delete;

    pid_t Pid() const { return ProcessId; } // 0 once the host is gone
    bool Running() const { return ProcessId != 0; }
    bool Ready() const { return IsReady; }

    // Waits for the host's greeting: LibreOffice's version and the host's start-up time in
    // microseconds. Throws EOleError.
    TztOfficeHostFrame AwaitReady(std::chrono::milliseconds Timeout);
    // After a failed start: whether the host ran and then failed in a way a damaged profile
    // explains (it ended, hung, or said so), not because it is missing or has no LibreOffice.
    bool FailedOnProfile() const { return ProfileSuspect; }
    // Sends one request and returns the reply's values. The host's own error is thrown as
    // it stands; a lost host as "The office engine ... while <Activity>."
    TztOfficeHostFrame Call(const TztOfficeHostFrame& Request, std::chrono::milliseconds Timeout,
                            const std::string& Activity);
    // Asks the host to end, waits at most Timeout, then kills whatever is left.
    void Quit(std::chrono::milliseconds Timeout);
    void Kill();

    // Kills every host of this program at once and waits until each has ended, for a program
    // that cannot wait for its jobs in hand; no host starts after it. Returns their process ids;
    // their owners reap them.
    static std::vector<pid_t> EndAll();

    int Conversions() const { return ConversionCount; }
    void CountConversion() { ++ConversionCount; }

private:
    // Reads one reply: the values after "ok", or throws.
    TztOfficeHostFrame Receive(std::chrono::steady_clock::time_point Deadline,
                               const std::string& Activity);
    // Reaps a host whose socket closed, giving it a moment to end on its own; whether it
    // ended because it ran out of memory.
    bool EndedOutOfMemory();
    // waitpid on the host; a reaped host leaves the set EndAll kills.
    pid_t Reap(int Options, int* Status);

    long MemoryMiB = 0;
    std::string TempDir;
    pid_t ProcessId = 0;
    int Channel = -1;
    bool IsReady = false;
    int ConversionCount = 0;
    bool ProfileSuspect = false;
};
