// SIGTERM to a real unattended run: the job in hand ends, no temporary target is left, the
// log holds every row, and the exit status is 1. The office engine is a slow stand-in.
#include "program_fixture.h"

#include "platform/ztProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(StopSignalTest, SigtermEndsAnUnattendedRunCleanly)
{
    char pattern[] = "/tmp/zt-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "in");
    for (const char* name : {"a.ppt", "b.ppt", "c.ppt", "d.ppt"})
        std::ofstream(dir / "in" / name) << "deck";
    const fs::path mark = dir / "saving";

    setenv("DECKCVT_OFFICEHOST", ZT_BINARY_DIR "/bin/slow_officehost", 1);
    setenv("DECKCVT_STANDIN_DELAY_MS", "1500", 1);
    setenv("DECKCVT_STANDIN_MARK", mark.c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    TztSpawnOptions options;
    options.Dir = dir.string();
    options.Output = (dir / "output.txt").string();
    const std::string argument = "/P:Source=" + (dir / "in").string() + "/*.ppt;Target=" + (dir / "out").string() +
                                 "/;PureConsole=true;LogFile=" + (dir / "run.log").string();
    const pid_t pid = SpawnProgram(ZT_BINARY_DIR "/bin/deckcvt", {argument}, options);
    for (const char* name : {"DECKCVT_OFFICEHOST", "DECKCVT_STANDIN_DELAY_MS", "DECKCVT_STANDIN_MARK", "XDG_CACHE_HOME"})
        unsetenv(name);
    ASSERT_GT(pid, 0);

    // The first save is under way: its temporary target exists.
    ASSERT_TRUE(ProgramTest::WaitUntil([&] { return fs::exists(mark); })) << ProgramTest::ReadText(dir / "output.txt");
    kill(pid, SIGTERM);
    EXPECT_EQ(ProgramTest::Wait(pid), 1) << ProgramTest::ReadText(dir / "output.txt");

    std::vector<std::string> outFiles;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        outFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(outFiles, std::vector<std::string>{"a.pptx"}) << "the job in hand ends; no temporary target is left";
    const std::string log = ProgramTest::ReadText(dir / "run.log");
    EXPECT_EQ(ProgramTest::Count(log, "[Success] => "), 1) << log;
    EXPECT_EQ(ProgramTest::Count(log, "[Running] => "), 3) << log;
    const std::string output = ProgramTest::ReadText(dir / "output.txt");
    EXPECT_NE(output.find("The run was stopped by SIGTERM before it had ended."), std::string::npos) << output;
    EXPECT_NE(output.find("3 files were left unconverted."), std::string::npos) << output;
    fs::remove_all(dir);
}

} // namespace
