/*
 * Takes paths apart as plain text, and reads, writes, replaces and dates files through POSIX
 * calls, mostly reporting failures as exceptions with the system's error text. A replacement is
 * written to a temporary file in the target's folder and then renamed over the target. The
 * temporary's name carries its writer's process id and a hash of the machine and id namespace,
 * from which RemoveStaleTemporaries tells whether the writer has ended. These names begin with
 * Project's ProductId, so they are recognised only while that id is the one they were made with.
 */
#include "deckcvt/base/ztFileUtils.h"

#include "deckcvt/base/ztProject.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

bool IsFolder(const std::string& Path)
{
    struct stat st {};
    return !Path.empty() && stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Keeps the final slash, so folder plus name always gives the path back: "/a/b.ppt" gives "/a/",
// and "b.ppt" gives an empty string.
std::string ExtractFilePath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    return path.substr(ExtractFilePath(path).size());
}

// Looks for the dot in the name part only, so "/a.b/c" has no extension. The dot is included, and
// a name such as ".profile" is all extension.
std::string ExtractFileExt(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// ext brings its own dot; a path without an extension just gets it appended.
std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    return path.substr(0, path.size() - ExtractFileExt(path).size()) + ext;
}

// Gives a name relative to the target's folder: "/out/deck.pptx" becomes "deck_media/".
std::string MediaFolderOf(const std::string& Target)
{
    const std::string name = ExtractFileName(Target);
    return name.substr(0, name.size() - ExtractFileExt(name).size()) + "_media/";
}

namespace {

// Reads errno, so it has to be called before anything that may change it. That is why the callers
// build the error first and close the descriptor afterwards.
std::runtime_error FileError(const std::string& action, const std::string& fileName)
{
    return std::runtime_error("Cannot " + action + " the file \"" + fileName + "\": " + std::strerror(errno));
}

// Room left for the name in a temporary name, so the whole stays below the file-name limit.
constexpr size_t MaxKeptName = 200;

std::string TemporaryPrefix()
{
    return ".~" + (Project ? Project->ProductId : std::string()) + "-";
}

// Which processes the process id in a temporary name belongs to: this machine (its host name)
// and this process's id namespace, as eight hex digits (FNV-1a, the same in every build).
const std::string& ProcessSpace()
{
    static const std::string space = [] {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        struct stat ns {};
        // Process ids mean something only within one id namespace; two containers can share a host
        // name and still both have a process 12.
        stat("/proc/self/ns/pid", &ns);
        uint32_t hash = 2166136261u;
        for (const char c : std::string(host) + "/" + std::to_string(ns.st_ino))
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", hash);
        return std::string(text);
    }();
    return space;
}

// The writer's part of a temporary name: "<process id>.<process space>-".
std::string WriterTag(pid_t Pid)
{
    return std::to_string(Pid) + "." + ProcessSpace() + "-";
}

// The process that made a temporary file of this process space, from its name; 0 when the name
// names none.
pid_t TemporaryWriter(const std::string& Name)
{
    const std::string prefix = TemporaryPrefix();
    if (Name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t at = prefix.size();
    pid_t pid = 0;
    // At most nine digits are taken, so the sum stays below the limit of a 32-bit pid_t.
    while (at < Name.size() && at - prefix.size() < 9 && Name[at] >= '0' && Name[at] <= '9')
        pid = pid * 10 + (Name[at++] - '0');
    // Building the tag again and comparing it rejects names from another process space as well as
    // numbers with leading zeros.
    return pid > 0 && Name.compare(prefix.size(), WriterTag(pid).size(), WriterTag(pid)) == 0 ? pid : 0;
}

std::string RandomTag()
{
    // One generator a thread, so no lock is needed.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// A name with a very long stem cut short; the extension stays.
std::string KeptName(const std::string& name)
{
    if (name.size() <= MaxKeptName)
        return name;
    const std::string ext = ExtractFileExt(name);
    // A 250-byte name ending in ".pptx" keeps 195 bytes of stem and the 5 of its extension, 200 in
    // all. An extension longer than the limit leaves no stem and is itself cut.
    return name.substr(0, MaxKeptName - std::min(ext.size(), MaxKeptName)) + ext.substr(0, MaxKeptName);
}

void CreateFolderOf(const std::string& fileName)
{
    const std::string folder = ExtractFilePath(fileName);
    if (!folder.empty()) {
        std::error_code ignored; // a folder that cannot be made shows when the file is written
        std::filesystem::create_directories(folder, ignored);
    }
}

// Writes every byte and closes fd, also on error; throws naming fileName.
void WriteAllAndClose(int fd, const std::string& data, const std::string& fileName)
{
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (done < data.size()) {
        const ssize_t put = write(fd, data.data() + done, data.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const auto error = FileError("write", fileName);
            close(fd);
            throw error;
        }
        done += static_cast<size_t>(put);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    if (close(fd) != 0)
        throw FileError("write", fileName);
}

// The first entry of path's folder (in case-folded name order) matching its name part.
std::string FirstMatch(const std::string& path)
{
    const std::string folder = ExtractFilePath(path);
    const std::string mask = path.substr(folder.size());
    // Without a wildcard the path comes back unchecked; the caller finds out whether it exists. An
    // empty result means that nothing matched.
    if (mask.find_first_of("*?") == std::string::npos)
        return path;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    TztWildcard wildcard(mask);
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && wildcard.Accepts(name.c_str()))
            matches.push_back(name);
    }
    closedir(dir);
    if (matches.empty())
        return std::string();
    // readdir gives names in no fixed order, so the smallest is picked to make the result
    // repeatable.
    return folder + *std::min_element(matches.begin(), matches.end(), ListingOrderLess);
}

} // namespace

// Returns the time in the packed DOS form, or -1 when nothing matches, the file cannot be examined
// or the year does not fit.
int32_t TztFileUtils::GetFileDosTime(const std::string& Path, bool CreationTime, bool AsUtc)
{
    const std::string found = FirstMatch(Path);
    struct statx sx {};
    if (found.empty() || statx(AT_FDCWD, found.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0)
        return -1;
    // Not every file system records a creation time; the modification time then stands in.
    const bool useBirth = CreationTime && (sx.stx_mask & STATX_BTIME);
    const time_t seconds = useBirth ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    std::tm t {};
    if (!(AsUtc ? gmtime_r(&seconds, &t) : localtime_r(&seconds, &t)))
        return -1;
    const int year = t.tm_year + 1900;
    // The year has seven bits counted from 1980, hence 1980 + 127 = 2107 as the last.
    if (year < 1980 || year > 2107)
        return -1;
    // 2024-05-17 13:45:30 gives the date 0x58B1 and the time 0x6DAF, together 0x58B16DAF; seconds
    // are halved to fit five bits.
    const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday;
    const uint32_t time = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2);
    // From 2044 on the top bit is set and the result is negative, so failure must be tested as
    // exactly -1. No valid date gives -1, as its month bits would be 15.
    return static_cast<int32_t>((date << 16) | time);
}

std::string TztFileUtils::ReadFileText(const std::string& FileName)
{
    const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("open", FileName);
    std::string data;
    char buffer[65536];
    // Reads to the end instead of trusting a size, so files that report none, such as those in
    // /proc, work too.
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const auto error = FileError("read", FileName);
            close(fd);
            throw error;
        }
        if (got == 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return data;
}

void TztFileUtils::WriteFileText(const std::string& FileName, const std::string& Data, bool Append)
{
    CreateFolderOf(FileName);
    // Without Append the old content is gone as soon as the file opens, and a later failure leaves
    // it partly written; ReplaceFileText avoids that.
    const int fd = open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (Append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0)
        throw FileError("write", FileName);
    WriteAllAndClose(fd, Data, FileName);
}

// Other processes see either the old content or the whole new one under FileName. On failure the
// old file stays and the temporary is removed.
void TztFileUtils::ReplaceFileText(const std::string& FileName, const std::string& Data)
{
    CreateFolderOf(FileName);
    struct stat old {};
    // lstat does not follow links: a link at FileName lends no owner or mode, and the rename
    // replaces the link itself, not the file it names.
    const bool replacing = lstat(FileName.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const std::string temp = CreateTemporaryBeside(FileName, 0666);
    try {
        const int fd = open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            throw FileError("write", FileName);
        if (replacing)
            TakeOwnerAndMode(fd, old);
        WriteAllAndClose(fd, Data, FileName);
        if (std::rename(temp.c_str(), FileName.c_str()) != 0)
            throw FileError("write", FileName);
    } catch (...) {
        unlink(temp.c_str());
        throw;
    }
}

// Goes by the prefix alone, so temporaries of other machines and running processes count as well.
bool IsTemporaryName(const std::string& name)
{
    const std::string prefix = TemporaryPrefix();
    return name.compare(0, prefix.size(), prefix) == 0;
}

// Makes an empty file and returns its path; the caller then has to rename or delete it. Mode is
// still reduced by the umask.
std::string CreateTemporaryBeside(const std::string& Path, mode_t Mode)
{
    const std::string folder = ExtractFilePath(Path);
    const std::string prefix = folder + TemporaryPrefix();
    const std::string name = KeptName(Path.substr(folder.size()));
    for (;;) {
        // Apart from the kept name, the process id and ProductId, the name has 30 characters. With
        // 200 bytes kept, that leaves 25 for those two under the usual limit of 255.
        const std::string temp = prefix + WriterTag(getpid()) + RandomTag() + "-" + name;
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
        if (fd >= 0) {
            close(fd);
            return temp;
        }
        // O_EXCL refuses an existing name, and the loop then tries another random tag; any other
        // error would only repeat, so it is thrown.
        if (errno != EEXIST)
            throw std::runtime_error("Cannot write in the folder \"" + (folder.empty() ? std::string("./") : folder) +
                                     "\" for \"" + Path + "\": " + std::strerror(errno));
    }
}

// Folder must be empty or end with a slash, as names are appended to it directly.
void RemoveStaleTemporaries(const std::string& Folder)
{
    DIR* dir = opendir(Folder.empty() ? "." : Folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = TemporaryWriter(entry->d_name);
        // Signal 0 only asks whether the process exists. Just ESRCH means that it has ended; a
        // refusal for lack of rights means it still runs under another user.
        if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        const std::string path = Folder + entry->d_name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            unlink(path.c_str());
    }
    closedir(dir);
}

void TakeOwnerAndMode(int fd, const struct stat& Like)
{
    // Owner and group only where the process may set them (a plain user keeps its own).
    [[maybe_unused]] const int owned = fchown(fd, Like.st_uid, Like.st_gid);
    // The mask drops the set-user-ID, set-group-ID and sticky bits.
    [[maybe_unused]] const int moded = fchmod(fd, Like.st_mode & 0777);
}

// Reads the mask from /proc because umask() can only tell it by changing it, which would affect
// files that other threads create meanwhile.
mode_t ProcessUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022; // the usual mask, where the kernel does not tell
}

void TztFileUtils::CopyFileTime(const std::string& Source, const std::string& Dest)
{
    struct stat st {};
    if (stat(Source.c_str(), &st) != 0)
        throw std::runtime_error("Cannot read the file times of \"" + Source + "\": " + std::strerror(errno));
    // utimensat expects the access time first, then the modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(AT_FDCWD, Dest.c_str(), times, 0) != 0)
        throw std::runtime_error("Cannot set the file times of \"" + Dest + "\": " + std::strerror(errno));
}
