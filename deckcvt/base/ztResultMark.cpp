#include "deckcvt/base/ztResultMark.h"

#include "deckcvt/base/ztFileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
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

// The marks of folders whose file system keeps no extended attributes, read once per change of
// the folder's list.
class TztResultLists {
public:
    bool Holds(const std::string& Folder, const std::string& Wanted)
    {
        const std::string list = Folder + ListName;
        struct stat st {};
        if (stat(list.c_str(), &st) != 0)
            return false;
        std::lock_guard<std::mutex> hold(lock_);
        TztList& cached = lists_[list];
        const std::string version = Record(st);
        if (cached.version != version) {
            cached.version = version;
            cached.records.clear();
            std::ifstream in(list);
            for (std::string line; std::getline(in, line);)
                cached.records.insert(line);
        }
        return cached.records.count(Wanted) > 0;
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
        std::set<std::string> records;
    };
    std::mutex lock_;
    std::map<std::string, TztList> lists_;
};

TztResultLists& ResultLists()
{
    static TztResultLists lists;
    return lists;
}

bool NoAttributes(int error)
{
    return error == ENOTSUP;
}

} // namespace

void AddToResultList(const std::string& Path)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        TztResultLists::Add(ExtractFilePath(Path), Record(st));
}

bool ResultListHolds(const std::string& Path)
{
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ResultLists().Holds(ExtractFilePath(Path), Record(st));
}

void MarkOwnResult(const std::string& Path)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const std::string record = Record(st);
    if (setxattr(Path.c_str(), AttributeName, record.data(), record.size(), 0) != 0 && NoAttributes(errno))
        AddToResultList(Path);
}

bool IsOwnResult(const std::string& Path)
{
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string record = Record(st);
    char value[96];
    const ssize_t size = getxattr(Path.c_str(), AttributeName, value, sizeof value);
    if (size >= 0)
        return std::string(value, static_cast<size_t>(size)) == record;
    return NoAttributes(errno) && ResultListHolds(Path);
}

bool IsResultList(const std::string& Name)
{
    return Name == ListName;
}
