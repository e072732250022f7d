#pragma once
// A LibreOffice user profile for one office host. Profiles live in numbered slots in the
// user's cache folder and are kept between runs, because LibreOffice starts many times faster
// on a profile that already exists. A slot is locked while its owner lives, so no two running
// hosts share a profile.
#include <functional>
#include <string>

// Tries to lock an open slot file without waiting: 0 when locked, else -1 with errno
// (EWOULDBLOCK: another owner holds it). flock by default.
using TztSlotLocker = std::function<int(int Fd)>;

class TztOfficeHostProfile {
public:
    // Claims the lowest slot under CacheRoot (created when missing) that this program has not
    // found taken by another program. Each claim tries few slots, however many are held.
    // Throws EOleError when a slot cannot be locked for a reason other than another owner, or
    // when no free slot is found among a bounded number.
    explicit TztOfficeHostProfile(const std::string& CacheRoot, const TztSlotLocker& Lock = {});
    ~TztOfficeHostProfile(); // releases the slot
    TztOfficeHostProfile(const TztOfficeHostProfile&) = delete;
    TztOfficeHostProfile& operator=(const TztOfficeHostProfile&) = delete;

    int Slot() const { return SlotNumber; }
    const std::string& Dir() const { return ProfileDir; }
    // Where the host's own output (LibreOffice's messages) goes; beside the profile.
    std::string LogPath() const;
    // The host's private temporary folder, beside the profile.
    std::string TempDir() const;
    // Whether LibreOffice has set up this profile (its settings file exists).
    bool Exists() const;
    // Makes the profile a copy of TemplateDir that its owner may change (also of a read-only
    // one); on failure it is left missing, and LibreOffice creates it.
    void CopyFrom(const std::string& TemplateDir);
    // Removes the profile so the next host creates it afresh.
    void Wipe();
    // Removes the whole slot (profile, log, temporary folder, lock file) while it is still
    // locked; for a cache that ends with its task.
    void Remove();

    // How many slots one claim tries at most.
    static constexpr int MaxSlotAttempts = 100000;

private:
    std::string CacheRoot;
    int SlotNumber = 0;
    int LockFd = -1;
    std::string ProfileDir;
};

// Whether LibreOffice has set up the profile in Dir.
bool OfficeProfileExists(const std::string& Dir);
