// Signals to a real unattended run. The office engine is a stand-in that, like LibreOffice, keeps
// a temporary file "lu<pid>....tmp" beside the file it saves, and can hold its saves until the
// test lets them end.
//
// A stop signal (SIGTERM, SIGHUP, SIGINT to the process group as Ctrl-C sends it, or `timeout`'s
// pair) lets the job in hand end, leaves no temporary file, writes the log with every row and
// exits 3; a second one, once the first was taken up, ends the run at once and still leaves
// nothing behind; the user signals and a closed output stop nothing.
#include "program_fixture.h"
#include "platform/ztProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The waits and readers of the program runs' fixture.
int WaitForExit(pid_t pid)
{
    return ProgramTest::Wait(pid);
}
constexpr auto WaitUntil = &ProgramTest::WaitUntil;
constexpr auto Count = &ProgramTest::Count;

std::string ReadText(const fs::path& path)
{
    return ProgramTest::ReadText(path.string());
}

// A process that has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid)
{
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

class StopSignalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zt-stop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "in");
        for (const char* name : {"a.ppt", "b.ppt", "c.ppt", "d.ppt"})
            std::ofstream(dir / "in" / name) << "deck";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Starts an unattended run over the four sources, leading a process group of its own; with
    // Held, every save waits until OpenGate. Output and errors go to output.txt, except for the
    // standard descriptors Options redirects.
    pid_t Start(bool Held, const std::string& Extra, TztSpawnOptions Options = {})
    {
        setenv("DECKCVT_OFFICEHOST", ZT_BINARY_DIR "/bin/slow_officehost", 1);
        if (Held)
            setenv("DECKCVT_STANDIN_GATE", (dir / "gate").c_str(), 1);
        setenv("DECKCVT_STANDIN_MARK", (dir / "saving").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        Options.Dir = dir.string();
        Options.Output = (dir / "output.txt").string();
        Options.OwnProcessGroup = true;
        const std::string argument = "/P:Source=" + (dir / "in").string() + "/*.ppt;Target=" +
                                     (dir / "out").string() + "/;PureConsole=true" + Extra;
        const pid_t pid = SpawnProgram(ZT_BINARY_DIR "/bin/deckcvt", {argument}, Options);
        for (const char* name :
             {"DECKCVT_OFFICEHOST", "DECKCVT_STANDIN_GATE", "DECKCVT_STANDIN_MARK", "XDG_CACHE_HOME"})
            unsetenv(name);
        return pid;
    }

    void OpenGate() const { std::ofstream(dir / "gate") << "go"; }
    // Opens the gate once the program says it is stopping: the save in hand then ends while
    // the run is being stopped.
    void OpenGateOnceStopping() const
    {
        ASSERT_TRUE(WaitUntil([this] { return Output().find("The run was stopped by ") != std::string::npos; }))
            << Output();
        OpenGate();
    }

    // The process id of the host, once its first save is under way.
    pid_t SavingHost()
    {
        WaitUntil([this] { return !ReadText(dir / "saving").empty(); });
        return std::atoi(ReadText(dir / "saving").c_str());
    }

    std::vector<std::string> OutFiles() const
    {
        std::vector<std::string> files;
        if (fs::exists(dir / "out"))
            for (const auto& entry : fs::directory_iterator(dir / "out"))
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string LogOption() const { return ";LogFile=" + (dir / "run.log").string(); }
    std::string Output() const { return ReadText(dir / "output.txt"); }
    std::string Log() const { return ReadText(dir / "run.log"); }

    fs::path dir;
};

TEST_F(StopSignalTest, SigtermEndsAnUnattendedRunCleanly)
{
    const pid_t pid = Start(true, LogOption());
    ASSERT_GT(pid, 0);

    // The first save is under way: its temporary target exists.
    ASSERT_GT(SavingHost(), 0) << Output();
    kill(pid, SIGTERM);
    OpenGateOnceStopping();
    EXPECT_EQ(WaitForExit(pid), 3) << Output();

    EXPECT_EQ(OutFiles(), std::vector<std::string>{"a.pptx"}) << "the job in hand ends; no temporary target is left";
    const std::string log = Log();
    EXPECT_EQ(Count(log, "[Success] => "), 1) << log;
    EXPECT_EQ(Count(log, "[Running] => "), 3) << log;
    const std::string output = Output();
    EXPECT_NE(output.find("The run was stopped by SIGTERM before it had ended."), std::string::npos) << output;
    EXPECT_NE(output.find("3 files were left unconverted."), std::string::npos) << output;
}

TEST_F(StopSignalTest, EveryStopSignalLetsTheJobInHandEnd)
{
    const struct {
        const char* name;
        std::function<void(pid_t)> send;
        const char* cause;
    } cases[] = {
        {"SIGHUP", [](pid_t pid) { kill(pid, SIGHUP); }, "SIGHUP"},
        // Ctrl-C on a terminal: the whole foreground process group, the office hosts included.
        {"Ctrl-C", [](pid_t pid) { kill(-pid, SIGINT); }, "SIGINT"},
        // `timeout`: the program, and at once its whole process group.
        {"timeout", [](pid_t pid) {
             kill(pid, SIGTERM);
             kill(-pid, SIGTERM);
         }, "SIGTERM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        fs::remove(dir / "saving");
        fs::remove(dir / "gate");
        const pid_t pid = Start(true, LogOption());
        ASSERT_GT(pid, 0);
        const pid_t host = SavingHost();
        ASSERT_GT(host, 0) << Output();
        c.send(pid);
        OpenGateOnceStopping();
        EXPECT_EQ(WaitForExit(pid), 3) << Output();
        EXPECT_TRUE(Ended(host));
        EXPECT_EQ(OutFiles(), std::vector<std::string>{"a.pptx"}) << Output();
        EXPECT_EQ(Count(Log(), "[Success] => "), 1) << Log();
        EXPECT_EQ(Count(Log(), "[Running] => "), 3) << Log();
        const std::string stopped = std::string("The run was stopped by ") + c.cause + " before it had ended.";
        EXPECT_NE(Output().find(stopped), std::string::npos) << Output();
    }
}

TEST_F(StopSignalTest, SecondSigtermEndsAtOnceAndLeavesNothing)
{
    // A save that never ends unless the host is ended.
    const pid_t pid = Start(true, LogOption());
    ASSERT_GT(pid, 0);
    const pid_t host = SavingHost();
    ASSERT_GT(host, 0) << Output();
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitUntil([this] { return Output().find("stopped by SIGTERM") != std::string::npos; })) << Output();
    // The user's second kill: another process than the first (one process sending the same
    // signal twice within a second, as `timeout` does, asks once).
    ASSERT_EQ(std::system(("kill -TERM " + std::to_string(pid)).c_str()), 0);
    EXPECT_EQ(WaitForExit(pid), 3) << Output();
    EXPECT_TRUE(Ended(host));
    EXPECT_EQ(OutFiles(), std::vector<std::string>{}) << "neither the temporary target nor the engine's file stays";
    EXPECT_NE(Output().find("SIGTERM again: ending at once"), std::string::npos) << Output();
}

TEST_F(StopSignalTest, UserSignalsAndAClosedOutputStopNothing)
{
    const std::vector<std::string> all = {"a.pptx", "b.pptx", "c.pptx", "d.pptx"};
    const struct {
        const char* name;
        int closedDescriptor; // -1: none
        std::string options;
        bool userSignals;
    } cases[] = {
        {.name = "SIGUSR1 and SIGUSR2", .closedDescriptor = -1, .options = LogOption(), .userSignals = true},
        // `deckcvt ... | head -1`: the rows go to a pipe nobody reads any more.
        {.name = "closed output", .closedDescriptor = 1, .options = "", .userSignals = false},
        // A closed error stream harms nothing; the log is still written.
        {.name = "closed error stream", .closedDescriptor = 2, .options = ";ThreadsCount=2" + LogOption(),
         .userSignals = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        fs::remove(dir / "saving");
        fs::remove(dir / "run.log");
        int ends[2] = {-1, -1};
        TztSpawnOptions options;
        if (c.closedDescriptor >= 0) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            options.Descriptors = {{ends[1], c.closedDescriptor}};
        }
        fs::remove(dir / "gate");
        const pid_t pid = Start(c.userSignals, c.options, options);
        ASSERT_GT(pid, 0);
        if (c.closedDescriptor >= 0) {
            close(ends[0]);
            close(ends[1]);
        }
        if (c.userSignals) {
            ASSERT_GT(SavingHost(), 0) << Output();
            kill(pid, SIGUSR1);
            kill(pid, SIGUSR2);
            OpenGate();
        }
        EXPECT_EQ(WaitForExit(pid), 0) << Output();
        EXPECT_EQ(OutFiles(), all) << Output();
        if (!c.options.empty())
            EXPECT_EQ(Count(Log(), "[Success] => "), 4) << Log();
    }
}

} // namespace
