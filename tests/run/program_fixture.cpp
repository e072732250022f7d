#include "program_fixture.h"

#include "platform/ztProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

void ProgramTest::SetUp()
{
    char pattern[] = "/tmp/zt-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    setenv("DECKCVT_OFFICEHOST", ZT_BINARY_DIR "/bin/slow_officehost", 1);
    setenv("DECKCVT_STANDIN_LOG", Path("standin.log").c_str(), 1);
    setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        unsetenv(name);
}

void ProgramTest::TearDown()
{
    for (const char* name : {"DECKCVT_OFFICEHOST", "DECKCVT_STANDIN_LOG", "DECKCVT_STANDIN_MARK",
                             "DECKCVT_STANDIN_GATE", "XDG_CACHE_HOME"})
        unsetenv(name);
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
}

pid_t ProgramTest::Start(const std::string& Options, const std::string& Name)
{
    // The environment is shared by all runs of a test, so the mark is set anew before each spawn:
    // runs named "one" and "two" mark one.saving and two.saving.
    setenv("DECKCVT_STANDIN_MARK", Saving(Name).c_str(), 1);
    TztSpawnOptions options;
    options.Dir = Dir.string();
    options.Output = Path(Name + ".output");
    const pid_t pid = SpawnProgram(ZT_BINARY_DIR "/bin/deckcvt", {"/P:" + Options + ";PureConsole=True"}, options);
    EXPECT_GT(pid, 0);
    return pid;
}

int ProgramTest::Wait(pid_t Pid)
{
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it is reaped. After a
    // timeout the blocking waitpid below reaps the killed child, so no zombie stays.
    if (!WaitUntil([&] { return waitpid(Pid, &status, WNOHANG) == Pid; })) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        return -1;
    }
    // Death by a signal gives -1 too, the same as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProgramTest::WaitUntil(const std::function<bool()>& Done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ProgramTest::Output(const std::string& Name) const
{
    return ReadText(Path(Name + ".output"));
}

std::string ProgramTest::Make(const std::string& Relative, const std::string& Content) const
{
    const fs::path path = Dir / Relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << Content;
    return path.string();
}

std::vector<std::string> ProgramTest::Files(const std::string& Relative) const
{
    std::vector<std::string> names;
    // A missing folder throws here. The iteration order is unspecified, hence the sort before
    // tests compare with fixed lists.
    for (const auto& entry : fs::recursive_directory_iterator(Dir / Relative))
        if (!entry.is_directory())
            names.push_back(fs::relative(entry.path(), Dir / Relative).string());
    std::sort(names.begin(), names.end());
    return names;
}

int ProgramTest::Opens() const
{
    // A log that does not exist yet reads as empty text, so the count is 0.
    return Count(ReadText(Path("standin.log")), "open ");
}

std::string ProgramTest::ReadText(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int ProgramTest::Count(const std::string& Text, const std::string& Part)
{
    int n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++n;
    return n;
}
