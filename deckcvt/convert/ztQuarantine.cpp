#include "deckcvt/convert/ztQuarantine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

void TztQuarantine::UseFile(const std::string& Path)
{
    std::lock_guard<std::mutex> lock(lock_);
    listFile_ = Path;
    if (Path.empty() || !readFiles_.insert(Path).second)
        return;
    std::ifstream in(Path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            files_.insert(line);
}

bool TztQuarantine::Holds(const std::string& File) const
{
    std::lock_guard<std::mutex> lock(lock_);
    return files_.count(File) != 0;
}

void TztQuarantine::Add(const std::string& File)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!files_.insert(File).second || listFile_.empty())
        return;
    // A name with a line break cannot be a line of the list: it is held for this process only.
    if (File.find('\n') != std::string::npos)
        return;
    // One write of the whole line to a file opened for appending: lines of several
    // processes sharing the list never mix.
    const std::string line = File + "\n";
    const int fd = open(listFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const std::string reason = std::strerror(errno);
    if (fd >= 0)
        close(fd);
    if (!written)
        throw std::runtime_error("Cannot add \"" + File + "\" to the quarantine list \"" + listFile_ + "\": " + reason);
}

TztQuarantine& Quarantine()
{
    static TztQuarantine quarantine;
    return quarantine;
}
