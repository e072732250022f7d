#include "deckcvt/convert/ztAbandon.h"

#include "deckcvt/convert/ztTargetFile.h"
#include "platform/ztOfficeHostProcess.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Whether Name is a temporary file the office engine of process Host writes beside a file it
// saves: LibreOffice names them "lu", the process id, a token of up to six letters and digits,
// and ".tmp".
bool IsEngineTemporary(const std::string& Name, pid_t Host)
{
    const std::string head = "lu" + std::to_string(Host);
    const std::string tail = ".tmp";
    if (Name.size() <= head.size() + tail.size() || Name.size() > head.size() + 6 + tail.size() ||
        Name.compare(0, head.size(), head) != 0 || Name.compare(Name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return std::all_of(Name.begin() + head.size(), Name.end() - tail.size(),
                       [](unsigned char c) { return std::isdigit(c) || std::islower(c); });
}

} // namespace

void AbandonJobsInHand()
{
    // The folders first: a job whose host has gone ends, and its target file with it.
    const std::vector<std::string> folders = TztTargetFile::LiveFolders();
    const std::vector<pid_t> hosts = TztOfficeHostProcess::EndAll();
    TztTargetFile::RemoveLiveTemporaries();
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (std::any_of(hosts.begin(), hosts.end(), [&](pid_t host) { return IsEngineTemporary(name, host); }))
                unlinkat(dirfd(dir), name.c_str(), 0);
        }
        closedir(dir);
    }
}
