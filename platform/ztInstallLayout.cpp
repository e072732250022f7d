/*
 * Builds paths from two starting points: the real location of the running executable and the
 * user's environment. A helper is looked for beside the executable first and then in the private
 * folder below the prefix; a check passed in as a function decides whether a candidate counts, so
 * programs and folders share one search. The per-user folders share another function, which weighs
 * a variable against a fallback below the home folder. Nothing is created or remembered, so each
 * call looks again.
 */
#include "platform/ztInstallLayout.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ZT_PRIVATE_DIR_FROM_BIN
#define ZT_PRIVATE_DIR_FROM_BIN "../libexec/slidewright"
#endif

#ifndef ZT_DOC_DIR_FROM_BIN
#define ZT_DOC_DIR_FROM_BIN "../share/doc/slidewright"
#endif

namespace {

std::string HomeDir()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // Without HOME, the account entry of the real user id decides.
    if (const passwd* user = getpwuid(getuid()))
        return user->pw_dir;
    return "/";
}

// $Variable when it names an absolute folder (relative ones are ignored, as the XDG rules say),
// else the fallback below the home folder.
std::string XdgHome(const char* Variable, const char* Fallback)
{
    const char* value = std::getenv(Variable);
    if (value && value[0] == '/')
        return value;
    return HomeDir() + "/" + Fallback;
}

bool IsExecutable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

std::string WithoutTrailingSlash(std::string dir)
{
    // At most one slash goes. "/" becomes empty, which still leads to the root because
    // PrivateProgramDir and DocumentationDir put a "/" behind it.
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir;
}

} // namespace

std::string ProgramDir()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    // readlink writes no terminating zero, so the returned length decides where the path ends.
    const std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

std::string PrivateProgramDir(const std::string& Dir)
{
    return WithoutTrailingSlash(Dir) + "/" ZT_PRIVATE_DIR_FROM_BIN;
}

std::string DocumentationDir(const std::string& Dir)
{
    return WithoutTrailingSlash(Dir) + "/" ZT_DOC_DIR_FROM_BIN;
}

namespace {

// Name beside the running program when Present says it is there, else in the installed private
// program folder when there; the path beside the program otherwise.
std::string FindHelper(const std::string& Name, bool (*Present)(const std::string&))
{
    const std::string beside = ProgramDir() + "/" + Name;
    if (Present(beside))
        return beside;
    const std::string installed = PrivateProgramDir(ProgramDir()) + "/" + Name;
    return Present(installed) ? installed : beside;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string HelperProgram(const std::string& Name)
{
    return FindHelper(Name, IsExecutable);
}

std::string HelperFolder(const std::string& Name)
{
    return FindHelper(Name, IsFolder);
}

std::string UserConfigHome()
{
    return XdgHome("XDG_CONFIG_HOME", ".config");
}

std::string UserStateHome()
{
    return XdgHome("XDG_STATE_HOME", ".local/state");
}

std::string UserCacheHome()
{
    return XdgHome("XDG_CACHE_HOME", ".cache");
}

std::string TemporaryFolder()
{
    const char* value = std::getenv("TMPDIR");
    return value && value[0] == '/' ? WithoutTrailingSlash(value) : "/tmp";
}
