#include "deckcvt/convert/ztTargetFile.h"

#include "deckcvt/base/ztFileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every target file between its creation and its end, so a shutdown can remove their temporaries.
std::mutex registryLock;
std::set<TztTargetFile*> liveFiles;

// A new temporary file beside target. The first one of this process in a folder removes what
// killed runs left there before.
std::string NewTemporary(const std::string& target)
{
    static std::mutex sweptLock;
    static std::set<std::string> swept;
    const std::string folder = ExtractFilePath(target);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(sweptLock);
        first = swept.insert(folder).second;
    }
    if (first)
        RemoveStaleTemporaries(folder);
    return CreateTemporaryBeside(target, 0600);
}

std::runtime_error PlacingError(const std::string& target)
{
    return std::runtime_error("Cannot put the converted file in place as \"" + target + "\": " + std::strerror(errno));
}

// Renames From to To unless a file is at To; false then. Where the file system cannot rename so,
// a hard link and the removal of From do the same; where it has no hard links either, a look
// before an ordinary rename is the last resort.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw PlacingError(to);
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (errno != EPERM && errno != ENOTSUP)
        throw PlacingError(to);
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0)
        return false;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw PlacingError(to);
    return true;
}

} // namespace

TztTargetFile::TztTargetFile(std::string Target)
    : target_(std::move(Target)), temp_(NewTemporary(target_))
{
    struct stat seen {};
    if (lstat(target_.c_str(), &seen) == 0 && !S_ISDIR(seen.st_mode)) {
        replaceable_ = true;
        seenDevice_ = seen.st_dev;
        seenInode_ = seen.st_ino;
    }
    std::lock_guard<std::mutex> lock(registryLock);
    liveFiles.insert(this);
}

TztTargetFile::~TztTargetFile()
{
    std::lock_guard<std::mutex> lock(registryLock);
    liveFiles.erase(this);
    if (!committed_) // also after a removal: a writer that went on may have made it again
        unlink(temp_.c_str());
}

bool TztTargetFile::Written() const
{
    struct stat st {};
    return stat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void TztTargetFile::Fill(const std::function<void(const std::string& TempName)>& Writer, const std::string& FailText)
{
    // What an earlier writer left must not pass for this writer's file.
    if (truncate(temp_.c_str(), 0) != 0 && errno != ENOENT)
        throw std::runtime_error("Cannot write \"" + temp_ + "\": " + std::strerror(errno));
    Writer(temp_);
    if (!Written())
        throw std::runtime_error(FailText);
}

std::string TztTargetFile::Commit(const std::function<std::string(const std::string& Taken)>& Elsewhere)
{
    for (std::string name = target_;;) {
        {
            std::lock_guard<std::mutex> lock(registryLock);
            if (removed_)
                throw std::runtime_error("The conversion to \"" + target_ + "\" was abandoned.");
            if (PlaceAt(name)) {
                target_ = name;
                committed_ = true;
                return name;
            }
        }
        // Without the registry's lock: Elsewhere may take the batch's.
        if (!Elsewhere)
            throw std::runtime_error("Not put in place: another program wrote \"" + name +
                                     "\" during the conversion, and it was kept.");
        name = Elsewhere(name);
        if (name.empty())
            return name;
    }
}

bool TztTargetFile::PlaceAt(const std::string& Name)
{
    struct stat old {};
    if (lstat(Name.c_str(), &old) != 0)
        return RenameNoReplace(temp_, Name);
    if (S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        throw PlacingError(Name);
    }
    if (Name != target_ || !replaceable_ || old.st_dev != seenDevice_ || old.st_ino != seenInode_)
        return false;
    if (S_ISREG(old.st_mode)) {
        const int fd = open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw PlacingError(Name);
        TakeOwnerAndMode(fd, old);
        close(fd);
    }
    if (std::rename(temp_.c_str(), Name.c_str()) != 0)
        throw PlacingError(Name);
    return true;
}

void TztTargetFile::Write(const std::string& Target,
                          const std::function<void(const std::string& TempName)>& Writer,
                          const std::string& FailText)
{
    TztTargetFile file(Target);
    file.Fill(Writer, FailText);
    file.Commit();
}

int TztTargetFile::RemoveLiveTemporaries()
{
    std::lock_guard<std::mutex> lock(registryLock);
    int removed = 0;
    for (TztTargetFile* file : liveFiles) {
        if (file->committed_ || file->removed_)
            continue;
        unlink(file->temp_.c_str());
        file->removed_ = true;
        ++removed;
    }
    return removed;
}

std::vector<std::string> TztTargetFile::LiveFolders()
{
    std::lock_guard<std::mutex> lock(registryLock);
    std::set<std::string> folders;
    for (TztTargetFile* file : liveFiles) {
        if (!file->committed_ && !file->removed_)
            folders.insert(ExtractFilePath(file->temp_));
    }
    return std::vector<std::string>(folders.begin(), folders.end());
}
