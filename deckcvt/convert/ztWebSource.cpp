#include "deckcvt/convert/ztWebSource.h"

#include "deckcvt/base/ztFileUtils.h"
#include "platform/ztProcess.h"

#include <stdexcept>
#include <strings.h>
#include <unistd.h>

namespace {

// What curl's exit code means for the user.
std::string FetchFailure(int code, std::chrono::seconds deadline)
{
    switch (code) {
    case 6:
        return "the host name is not known";
    case 7:
        return "the web server cannot be reached";
    case 22:
        return "the web server answered with an error";
    case 28:
        return "no answer within " + std::to_string(deadline.count()) + " seconds";
    case 127:
        return "curl is not installed";
    default:
        return "curl ended with code " + std::to_string(code);
    }
}

} // namespace

bool IsWebSource(const std::string& FileName)
{
    return FileName.size() >= 4 && strncasecmp(FileName.c_str(), "http", 4) == 0;
}

TztWebSource::TztWebSource(const std::string& FileName, const std::string& Target, std::chrono::seconds Deadline)
    : path_(FileName)
{
    if (!IsWebSource(FileName))
        return;
    // Beside the target, hidden, with the address's extension: the engine reads the file by it.
    path_ = CreateTemporaryBeside(ChangeFileExt(Target, ExtractFileExt(FileName)), 0600);
    fetched_ = true;
    // No shell: the address is one argument, and only http and https are fetched.
    const int code = RunProgramAndWait(
        "curl",
        {"--silent", "--fail", "--location", "--proto", "=http,https", "--proto-redir", "=http,https",
         "--max-time", std::to_string(Deadline.count()), "--output", path_, "--url", FileName},
        std::string());
    if (code != 0) {
        unlink(path_.c_str());
        fetched_ = false;
        throw std::runtime_error("Cannot fetch \"" + FileName + "\": " + FetchFailure(code, Deadline) + ".");
    }
}

TztWebSource::~TztWebSource()
{
    if (fetched_)
        unlink(path_.c_str());
}
