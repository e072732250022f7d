/*
 * Checks finding and starting programs with real child processes, and how TztApp works out the
 * program's path. ProcessTest makes two folders: own plays the program's own folder, and onpath is
 * put on PATH. Script fills them with small shell scripts, whose exit code or output file shows
 * what was started and with which arguments. TearDown puts PATH back, since it belongs to the
 * whole test process.
 */
#include "base_fixture.h"
#include "deckcvt/base/ztFileUtils.h"
#include "platform/ztProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        std::filesystem::create_directories(File("own"));
        std::filesystem::create_directories(File("onpath"));
        // onpath goes first, so its scripts win over programs of the same name further along PATH.
        setenv("PATH", (File("onpath") + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }
    // Returns the script's full path. The chmod matters: a file written without it, such as
    // own/notexec below, is not found as a program.
    std::string Script(const std::string& name, const std::string& body)
    {
        TztFileUtils::WriteFileText(File(name), "#!/bin/sh\n" + body + "\n", false);
        chmod(File(name).c_str(), 0755);
        return File(name);
    }
    // Waits for a file a detached program writes; gives up after a generous while.
    bool Appears(const std::string& path)
    {
        // Up to 1000 waits of 10 ms, so about ten seconds before giving up.
        for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::filesystem::exists(path);
    }

    TempDir dir;
    std::string savedPath;
};

TEST_F(ProcessTest, FindProgramLooksInTheOwnFolderFirstThenOnPath)
{
    Script("own/both", "exit 0");
    Script("onpath/both", "exit 0");
    Script("onpath/pathonly", "exit 0");
    TztFileUtils::WriteFileText(File("own/notexec"), "x", false);
    // The row sub/tool expects the name back unchanged although the test creates no such file,
    // because a name with a slash is not searched for.
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"both", File("own/both")},
        {"pathonly", File("onpath/pathonly")},
        {"notexec", ""},
        {"nowhere-at-all", ""},
        {"sub/tool", "sub/tool"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindProgram(c.name, File("own/")), c.expected) << c.name;
}

TEST_F(ProcessTest, ExecCommandLineStartsWithoutAShell)
{
    // Writes every argument followed by a bar into the file that the first argument names.
    Script("own/writer", "printf '%s|' \"$@\" > \"$1\"");
    const std::string out = File("out file");
    ASSERT_TRUE(ExecCommandLine("writer \"" + out + "\" \"a b\" $(id) ;x", File("own")));
    ASSERT_TRUE(Appears(out));
    // The file may exist before printf has finished: wait for the closing bar.
    std::string text;
    for (int i = 0; i < 1000 && text.find("x|") == std::string::npos; ++i) {
        text = TztFileUtils::ReadFileText(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A shell would have run id and ended the command at the semicolon; here both arrive as plain
    // text, and the quoted blanks stay inside their arguments.
    EXPECT_EQ(text, out + "|a b|$(id)|;x|");
    EXPECT_FALSE(ExecCommandLine("no-such-program-here arg", File("own")));
    EXPECT_FALSE(ExecCommandLine("   ", File("own")));
}

TEST_F(ProcessTest, RunProgramAndWaitUsesPathForABareName)
{
    Script("onpath/three", "exit 3");
    EXPECT_EQ(RunProgramAndWait("three", {}, ""), 3);
    // A working folder that is missing counts as a failed start, hence 1 and not the script's 3.
    EXPECT_EQ(RunProgramAndWait("three", {}, File("no-such-folder")), 1);
}

TEST_F(ProcessTest, ChildStartsWithDefaultSignalHandling)
{
    const std::string tool = Script("own/selfterm", "kill -TERM $$\nexit 0");
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A child inherits the signal mask. If SIGTERM stayed blocked in it, the script's own signal
    // would remain pending and the script would reach exit 0.
    pthread_sigmask(SIG_BLOCK, &term, &old);
    const int code = RunProgramAndWait(tool, {}, "");
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(code, 128 + SIGTERM);
}

TEST(AppPaths, ExeNameIsMadeAbsoluteWithoutResolvingLinks)
{
    const std::string cwd = std::filesystem::current_path().string();
    // A relative name with a folder is joined to the current folder, with a leading ./ dropped,
    // and ExeDir keeps its last slash.
    const struct {
        std::string argv0, exeName, exeDir;
    } cases[] = {
        {"/opt/sw/deckcvt", "/opt/sw/deckcvt", "/opt/sw/"},
        {"/opt/sw/cvtdir/deckcvt.dll", "/opt/sw/cvtdir/deckcvt.dll", "/opt/sw/cvtdir/"},
        {"./deckcvt", cwd + "/deckcvt", cwd + "/"},
        {"bin/deckcvt", cwd + "/bin/deckcvt", cwd + "/bin/"},
    };
    for (const auto& c : cases) {
        const TztApp app(c.argv0, "x y");
        EXPECT_EQ(app.ExeName, c.exeName) << c.argv0;
        EXPECT_EQ(app.ExeDir, c.exeDir) << c.argv0;
        EXPECT_EQ(app.FirstParam, "x y");
    }
}

TEST_F(ProcessTest, ExeNameOfAProgramStartedFromPath)
{
    // A bare name says nothing about its folder, so the script has to be on PATH before TztApp is
    // built.
    Script("onpath/deckcvt-on-path", "exit 0");
    const TztApp app("deckcvt-on-path", "");
    EXPECT_EQ(app.ExeName, File("onpath/deckcvt-on-path"));
    EXPECT_EQ(app.ExeDir, File("onpath/"));
}

} // namespace
