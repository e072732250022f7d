#include "deckcvt/base/ztResultMark.h"

#include "deckcvt/base/ztFileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char AttributeName[] = "user.slidewright.target";
constexpr char ListName[] = ".slidewright-results";

// What a mark records of a file: inode, size and modification time.
std::string Record(const struct stat& st)
{
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

// The record of a file as it is now; "-" when it cannot be read (an address, a removed file).
std::string RecordOf(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? Record(st) : std::string("-");
}

// A mark: the target's record, a blank, the source's record.
std::string Mark(const struct stat& Target, const std::string& Source)
{
    return Record(Target) + " " + RecordOf(Source);
}

// The source's record from a mark that is valid for a target with the record Target.
std::optional<std::string> SourceIn(const std::string& Mark, const std::string& Target)
{
    if (Mark.size() <= Target.size() || Mark.compare(0, Target.size(), Target) != 0 || Mark[Target.size()] != ' ')
        return std::nullopt;
    return Mark.substr(Target.size() + 1);
}

// The marks of folders whose file system keeps no extended attributes, read again whenever the
// folder's list has changed.
class TztResultLists {
public:
    std::optional<std::string> SourceOf(const std::string& Folder, const std::string& Target)
    {
        const std::string list = Folder + ListName;
        struct stat st {};
        if (stat(list.c_str(), &st) != 0)
            return std::nullopt;
        std::lock_guard<std::mutex> hold(lock_);
        TztList& cached = lists_[list];
        const std::string version = Record(st);
        if (cached.version != version) {
            cached.version = version;
            cached.sources.clear();
            std::ifstream in(list);
            for (std::string line; std::getline(in, line);) {
                const size_t split = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
                if (split != std::string::npos)
                    cached.sources[line.substr(0, split)] = line.substr(split + 1);
            }
        }
        const auto found = cached.sources.find(Target);
        return found == cached.sources.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    static void Add(const std::string& Folder, const std::string& Line)
    {
        // One write of a whole line, appended: lines of several runs at once stay whole.
        const int fd = open((Folder + ListName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return;
        const std::string line = Line + "\n";
        [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
        close(fd);
    }

private:
    struct TztList {
        std::string version; // the list file's own record when it was read
        std::map<std::string, std::string> sources; // target record -> source record
    };
    std::mutex lock_;
    std::map<std::string, TztList> lists_;
};

TztResultLists& ResultLists()
{
    static TztResultLists lists;
    return lists;
}

// The source record of Path's valid mark, looked up in the list of its folder.
std::optional<std::string> ListedSource(const std::string& Path, const struct stat& St)
{
    return ResultLists().SourceOf(ExtractFilePath(Path), Record(St));
}

// The source record of Path's valid mark, if it has one.
std::optional<std::string> MarkedSource(const std::string& Path)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    char value[256];
    const ssize_t size = getxattr(Path.c_str(), AttributeName, value, sizeof value);
    if (size >= 0)
        return SourceIn(std::string(value, static_cast<size_t>(size)), Record(st));
    return errno == ENOTSUP ? ListedSource(Path, st) : std::nullopt;
}

} // namespace

void AddToResultList(const std::string& Path, const std::string& Source)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        TztResultLists::Add(ExtractFilePath(Path), Mark(st, Source));
}

bool ResultListHolds(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ListedSource(Path, st).has_value();
}

void MarkOwnResult(const std::string& Path, const std::string& Source)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const std::string mark = Mark(st, Source);
    const auto attach = [&] { return setxattr(Path.c_str(), AttributeName, mark.data(), mark.size(), 0) == 0; };
    if (attach())
        return;
    if (errno == ENOTSUP) {
        AddToResultList(Path, Source);
    } else if (errno == EACCES && !(st.st_mode & S_IWUSR) && chmod(Path.c_str(), st.st_mode | S_IWUSR) == 0) {
        // A read-only result (it took a read-only source's bits): writable for the mark only.
        attach();
        chmod(Path.c_str(), st.st_mode & 07777);
    }
}

bool IsOwnResult(const std::string& Path)
{
    return MarkedSource(Path).has_value();
}

bool IsResultOf(const std::string& Path, const std::string& Source)
{
    const std::optional<std::string> source = MarkedSource(Path);
    return source && *source != "-" && *source == RecordOf(Source);
}

bool IsResultList(const std::string& Name)
{
    return Name == ListName;
}
