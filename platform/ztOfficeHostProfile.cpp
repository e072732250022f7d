#include "platform/ztOfficeHostProfile.h"

#include "platform/ztAutomation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

TztOfficeHostProfile::TztOfficeHostProfile(const std::string& CacheRoot)
{
    std::error_code error;
    std::filesystem::create_directories(CacheRoot, error);
    for (int slot = 1;; ++slot) {
        const std::string base = CacheRoot + "/office-profile-" + std::to_string(slot);
        const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw EOleError("The office engine cannot use its profile folder " + CacheRoot + ": "
                            + std::strerror(errno) + ".");
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            SlotNumber = slot;
            LockFd = fd;
            ProfileDir = base;
            return;
        }
        close(fd);
    }
}

TztOfficeHostProfile::~TztOfficeHostProfile()
{
    close(LockFd); // releases the lock
}

std::string TztOfficeHostProfile::LogPath() const
{
    return ProfileDir + ".log";
}

void TztOfficeHostProfile::Wipe()
{
    std::error_code error;
    std::filesystem::remove_all(ProfileDir, error);
}
