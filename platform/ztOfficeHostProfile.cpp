#include "platform/ztOfficeHostProfile.h"

#include "platform/ztAutomation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What this program knows of the slots under one cache folder: slots below NextUntried are
// held by it or were found taken by another program; Vacated are slots it has released.
struct TztSlotState {
    int NextUntried = 1;
    std::set<int> Vacated;
};

std::mutex slotsLock;
std::map<std::string, TztSlotState> slotStates;

// Whether the open file Fd is still the file at Path.
bool SameFile(int Fd, const std::string& Path)
{
    struct stat open {}, named {};
    return fstat(Fd, &open) == 0 && stat(Path.c_str(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

int FlockSlot(int Fd)
{
    return flock(Fd, LOCK_EX | LOCK_NB);
}

// The next slot to try: the lowest released one, else the lowest never tried.
int NextCandidate(TztSlotState& State)
{
    if (!State.Vacated.empty())
        return State.Vacated.extract(State.Vacated.begin()).value();
    return State.NextUntried++;
}

} // namespace

bool OfficeProfileExists(const std::string& Dir)
{
    std::error_code error;
    return std::filesystem::exists(Dir + "/user/registrymodifications.xcu", error);
}

TztOfficeHostProfile::TztOfficeHostProfile(const std::string& CacheRoot, const TztSlotLocker& Lock)
    : CacheRoot(CacheRoot)
{
    std::error_code error;
    std::filesystem::create_directories(CacheRoot, error);
    const TztSlotLocker& lock = Lock ? Lock : TztSlotLocker(FlockSlot);
    std::lock_guard<std::mutex> guard(slotsLock);
    TztSlotState& state = slotStates[CacheRoot];
    for (int attempt = 0; attempt < MaxSlotAttempts; ++attempt) {
        const int slot = NextCandidate(state);
        const std::string base = CacheRoot + "/office-profile-" + std::to_string(slot);
        const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw EOleError("The office engine cannot use its profile folder " + CacheRoot + ": "
                            + std::strerror(errno) + ".");
        if (lock(fd) == 0) {
            if (!SameFile(fd, base + ".lock")) {
                // Its owner removed the slot after this open: the lock guards no file.
                close(fd);
                state.Vacated.insert(slot);
                continue;
            }
            SlotNumber = slot;
            LockFd = fd;
            ProfileDir = base;
            return;
        }
        const int failure = errno;
        close(fd);
        if (failure == EINTR) {
            state.Vacated.insert(slot); // try it again
        } else if (failure != EWOULDBLOCK) {
            state.Vacated.insert(slot);
            throw EOleError("The office engine cannot lock its profile slot " + base + ".lock: "
                            + std::strerror(failure) + ".");
        }
    }
    throw EOleError("The office engine found no free profile slot in " + CacheRoot + " after trying "
                    + std::to_string(MaxSlotAttempts) + ".");
}

TztOfficeHostProfile::~TztOfficeHostProfile()
{
    std::lock_guard<std::mutex> guard(slotsLock);
    close(LockFd); // releases the lock
    slotStates[CacheRoot].Vacated.insert(SlotNumber);
}

std::string TztOfficeHostProfile::LogPath() const
{
    return ProfileDir + ".log";
}

std::string TztOfficeHostProfile::TempDir() const
{
    return ProfileDir + ".tmp";
}

bool TztOfficeHostProfile::Exists() const
{
    return OfficeProfileExists(ProfileDir);
}

void TztOfficeHostProfile::CopyFrom(const std::string& TemplateDir)
{
    namespace fs = std::filesystem;
    const std::string partial = ProfileDir + ".copy";
    std::error_code error;
    fs::remove_all(partial, error);
    // Folders are made anew and files get their owner's write permission: an installed
    // template is read-only, its copy must not be.
    fs::create_directories(partial, error);
    fs::permissions(partial, fs::perms::owner_all, error);
    for (fs::recursive_directory_iterator it(TemplateDir, error), end; !error && it != end; it.increment(error)) {
        const fs::path to = partial / fs::relative(it->path(), TemplateDir);
        if (it->is_directory()) {
            fs::create_directory(to, error);
        } else if (fs::copy_file(it->path(), to, error)) {
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        }
    }
    if (!error) {
        Wipe();
        fs::rename(partial, ProfileDir, error);
    }
    fs::remove_all(partial, error);
}

void TztOfficeHostProfile::Remove()
{
    std::error_code error;
    Wipe();
    std::filesystem::remove_all(TempDir(), error);
    std::filesystem::remove(LogPath(), error);
    std::filesystem::remove(ProfileDir + ".lock", error);
}

void TztOfficeHostProfile::Wipe()
{
    std::error_code error;
    std::filesystem::remove_all(ProfileDir, error);
}
