#include "deckcvt/base/ztBase.h"

#include <chrono>
#include <climits>
#include <unistd.h>

TztApp* App = nullptr;

namespace {

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    std::string dir = cwd;
    if (dir.back() != '/')
        dir += '/';
    std::string rest = path;
    while (rest.rfind("./", 0) == 0)
        rest.erase(0, 2);
    return dir + rest;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

TztApp::TztApp(const std::string& argv0, const std::string& firstParam)
    : ExeName(AbsolutePath(argv0)), ExeDir(FolderOf(ExeName)), FirstParam(firstParam)
{
}

uint32_t TztApp::TickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}
