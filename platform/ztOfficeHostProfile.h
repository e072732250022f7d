#pragma once
// A LibreOffice user profile for one office host. Profiles live in numbered slots in the
// user's cache folder and are kept between runs, because LibreOffice starts many times faster
// on a profile that already exists. A slot is locked while its owner lives, so no two running
// hosts share a profile.
#include <string>

class TztOfficeHostProfile {
public:
    // Claims the lowest free slot under CacheRoot (created when missing). Throws EOleError.
    explicit TztOfficeHostProfile(const std::string& CacheRoot);
    ~TztOfficeHostProfile(); // releases the slot
    TztOfficeHostProfile(const TztOfficeHostProfile&) = delete;
    TztOfficeHostProfile& operator=(const TztOfficeHostProfile&) = delete;

    int Slot() const { return SlotNumber; }
    const std::string& Dir() const { return ProfileDir; }
    // Where the host's own output (LibreOffice's messages) goes; beside the profile.
    std::string LogPath() const;
    // Removes the profile so the next host creates it afresh.
    void Wipe();

private:
    int SlotNumber = 0;
    int LockFd = -1;
    std::string ProfileDir;
};
