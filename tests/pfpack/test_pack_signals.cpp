// A stop signal to the real packer while its converter is in the middle of a save: the packer
// ends its converter and the converter's office host (a slow stand-in), removes its staging
// folder and the package folder beside the output, and builds nothing.
#include "pack_fixture.h"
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

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process that has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid)
{
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// The parent of a running process; 0 when it cannot be read.
pid_t ParentOf(pid_t pid)
{
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos ? 0 : std::atoi(stat.c_str() + close + 4);
}

// The packer's staging folders in a temporary folder (the toolkit may keep a folder of its own there).
std::vector<std::string> StagingLeft(const std::string& folder)
{
    std::vector<std::string> left;
    for (const std::string& name : Entries(folder))
        if (name.rfind("pfpack-", 0) == 0)
            left.push_back(name);
    return left;
}

// Waits, at most a minute, for the child to end; its exit status, or -1.
int WaitForExit(pid_t pid)
{
    for (int i = 0; i < 6000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(PackSignalTest, StopSignalEndsTheConverterAndLeavesNothing)
{
    char pattern[] = "/tmp/zt-pack-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const char* folder : {"/tmp", "/out"})
        fs::create_directories(dir + folder);
    std::ofstream(dir + "/talk.pptx") << "deck";
    const std::string mark = dir + "/saving";

    setenv("DECKCVT_OFFICEHOST", ZT_BINARY_DIR "/bin/slow_officehost", 1);
    setenv("DECKCVT_STANDIN_DELAY_MS", "120000", 1); // far longer than the test waits
    setenv("DECKCVT_STANDIN_MARK", mark.c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        unsetenv(name);
    TztSpawnOptions options;
    options.Output = dir + "/output.txt";
    const pid_t packer = SpawnProgram(ZT_BINARY_DIR "/pfpack/pfpack",
                                      {"--source", dir + "/talk.pptx", "--output", dir + "/out/talk.exe", "--kind",
                                       "2007"},
                                      options);
    for (const char* name :
         {"DECKCVT_OFFICEHOST", "DECKCVT_STANDIN_DELAY_MS", "DECKCVT_STANDIN_MARK", "XDG_CACHE_HOME", "TMPDIR"})
        unsetenv(name);
    ASSERT_GT(packer, 0);

    for (int i = 0; i < 6000 && ReadText(mark).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t host = std::atoi(ReadText(mark).c_str());
    ASSERT_GT(host, 0) << ReadText(dir + "/output.txt");
    const pid_t converter = ParentOf(host);
    ASSERT_NE(converter, packer);
    EXPECT_EQ(ParentOf(converter), packer);
    EXPECT_EQ(StagingLeft(dir + "/tmp").size(), 1u) << "the packing stages in the temporary folder";

    kill(packer, SIGTERM);
    EXPECT_EQ(WaitForExit(packer), 1) << ReadText(dir + "/output.txt");
    EXPECT_TRUE(Ended(converter));
    EXPECT_TRUE(Ended(host));
    EXPECT_EQ(StagingLeft(dir + "/tmp"), std::vector<std::string>{}) << "no staging folder stays";
    EXPECT_EQ(Entries(dir + "/out"), std::vector<std::string>{}) << "no package and no package folder";
    EXPECT_NE(ReadText(dir + "/output.txt").find("Упаковка прервана сигналом SIGTERM"), std::string::npos)
        << ReadText(dir + "/output.txt");
    fs::remove_all(dir);
}

} // namespace
