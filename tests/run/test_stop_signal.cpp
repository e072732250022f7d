// SIGTERM to a real unattended run: the job in hand ends, no temporary target is left, the
// log holds every row, and the exit status is 1. The office engine is a slow stand-in.
#include "platform/ztProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Waits for the child to end, at most a minute; its exit status, or -1.
int WaitForExit(pid_t pid)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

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
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(mark)) << ReadText(dir / "output.txt");
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid), 3) << "cut short: " << ReadText(dir / "output.txt");

    std::vector<std::string> outFiles;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        outFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(outFiles, std::vector<std::string>{"a.pptx"}) << "the job in hand ends; no temporary target is left";
    const std::string log = ReadText(dir / "run.log");
    EXPECT_EQ(Count(log, "[Success] => "), 1) << log;
    EXPECT_EQ(Count(log, "[Running] => "), 3) << log;
    const std::string output = ReadText(dir / "output.txt");
    EXPECT_NE(output.find("The run was stopped by SIGTERM before it had ended."), std::string::npos) << output;
    EXPECT_NE(output.find("3 files were left unconverted."), std::string::npos) << output;
    fs::remove_all(dir);
}

} // namespace
