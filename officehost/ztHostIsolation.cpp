#include "officehost/ztHostIsolation.h"

#include "platform/ztOfficeHostProtocol.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

bool WriteText(const char* Path, const std::string& Text)
{
    const int fd = open(Path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = write(fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    close(fd);
    return done;
}

// Private resident memory (resident less file-backed and shared pages) in bytes.
long long PrivateResidentBytes(int Statm)
{
    char text[128];
    const ssize_t got = pread(Statm, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    long long size = 0, resident = 0, shared = 0;
    if (std::sscanf(text, "%lld %lld %lld", &size, &resident, &shared) != 3)
        return 0;
    return (resident - shared) * sysconf(_SC_PAGESIZE);
}

[[noreturn]] void EndOutOfMemory()
{
    _exit(OfficeHostOutOfMemoryExit);
}

} // namespace

void EnterOwnNetwork()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return;
    // Map the user onto itself, so files keep their owner as LibreOffice sees them.
    WriteText("/proc/self/setgroups", "deny");
    WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

void LimitMemory(long LimitMiB)
{
    const long long limit = static_cast<long long>(LimitMiB) << 20;
    // Allocation faster than the watch can see is stopped by the ceiling on the data segment.
    // Data mappings run ahead of resident memory, so the ceiling leaves room above the limit.
    const rlimit ceiling{static_cast<rlim_t>(2 * limit), static_cast<rlim_t>(2 * limit)};
    setrlimit(RLIMIT_DATA, &ceiling);
    std::set_new_handler(EndOutOfMemory);

    const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return;
    std::thread([statm, limit] {
        for (;;) {
            if (PrivateResidentBytes(statm) > limit)
                EndOutOfMemory();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }).detach();
}
