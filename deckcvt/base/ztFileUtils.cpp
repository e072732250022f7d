#include "deckcvt/base/ztFileUtils.h"

#include "platform/ztCmdLine.h"
#include "platform/ztNames.h"
#include "platform/ztProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string ExtractFilePath(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    return path.substr(ExtractFilePath(path).size());
}

std::string ExtractFileExt(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    return path.substr(0, path.size() - ExtractFileExt(path).size()) + ext;
}

namespace {

std::runtime_error FileError(const std::string& action, const std::string& fileName)
{
    return std::runtime_error("Cannot " + action + " the file \"" + fileName + "\": " + std::strerror(errno));
}

// The first entry of path's folder (in case-folded name order) matching its name part.
std::string FirstMatch(const std::string& path)
{
    const std::string folder = ExtractFilePath(path);
    const std::string mask = path.substr(folder.size());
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
    return folder + *std::min_element(matches.begin(), matches.end(), ListingOrderLess);
}

} // namespace

int32_t TztFileUtils::RunAndWait(const std::string& File, const std::string& Params, int32_t /*ShowCmd*/,
                                 int32_t /*PollMs*/, const std::string& Dir)
{
    return RunProgramAndWait(File, SplitCommandLine(Params), Dir.empty() ? ExtractFilePath(File) : Dir);
}

int32_t TztFileUtils::GetFileDosTime(const std::string& Path, bool CreationTime, bool AsUtc)
{
    const std::string found = FirstMatch(Path);
    struct statx sx {};
    if (found.empty() || statx(AT_FDCWD, found.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0)
        return -1;
    const bool useBirth = CreationTime && (sx.stx_mask & STATX_BTIME);
    const time_t seconds = useBirth ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    std::tm t {};
    if (!(AsUtc ? gmtime_r(&seconds, &t) : localtime_r(&seconds, &t)))
        return -1;
    const int year = t.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return -1;
    const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday;
    const uint32_t time = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2);
    return static_cast<int32_t>((date << 16) | time);
}

std::string TztFileUtils::ReadFileText(const std::string& FileName)
{
    const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError("open", FileName);
    std::string data;
    char buffer[65536];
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
    const std::string folder = ExtractFilePath(FileName);
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    const int fd = open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (Append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0)
        throw FileError("write", FileName);
    size_t done = 0;
    while (done < Data.size()) {
        const ssize_t put = write(fd, Data.data() + done, Data.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const auto error = FileError("write", FileName);
            close(fd);
            throw error;
        }
        done += static_cast<size_t>(put);
    }
    if (close(fd) != 0)
        throw FileError("write", FileName);
}
