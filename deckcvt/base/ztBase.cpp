#include "deckcvt/base/ztBase.h"

#include "deckcvt/base/ztFileUtils.h"
#include "platform/ztInstallLayout.h"
#include "platform/ztProcess.h"

#include <chrono>
#include <climits>
#include <sys/stat.h>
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

// A program started by a bare name was found on PATH; any other name is relative to the
// current folder.
std::string StartedPath(const std::string& argv0)
{
    if (argv0.find('/') == std::string::npos) {
        const std::string found = FindProgram(argv0, std::string());
        if (!found.empty())
            return AbsolutePath(found);
    }
    return AbsolutePath(argv0);
}

} // namespace

TztApp::TztApp(const std::string& argv0, const std::string& firstParam)
    : ExeName(StartedPath(argv0)), ExeDir(ExtractFilePath(ExeName)), FirstParam(firstParam)
{
}

std::string TztApp::UserFile(const std::string& BesideProgram, TztUserFolder Kind) const
{
    // Installed: the folder the program was started from, or the folder of its real file (a
    // link to an installed program, as the packer's converter is), lies in the installed layout.
    const auto inLayout = [](const std::string& dir) {
        struct stat info {};
        return stat(PrivateProgramDir(dir).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    const bool installed = inLayout(ExeDir) || inLayout(ProgramDir());
    if (!installed && access(ExeDir.c_str(), W_OK) == 0)
        return BesideProgram;
    const std::string home = Kind == TztUserFolder::Config ? UserConfigHome() : UserStateHome();
    return home + "/slidewright/" + ExtractFileName(BesideProgram);
}


