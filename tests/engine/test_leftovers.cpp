// What runs of the real program leave behind: nothing in the temporary folder (the office hosts
// keep their temporary files in their profile slots and remove them when they end), and a run
// over a target folder removes the hidden temporary targets of a killed run there.
#include "engine_fixture.h"

#include "platform/ztProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Starts the real program unattended with these options and environment (an empty value
// removes the variable); its output goes to Output.
pid_t StartDeckcvt(const std::string& options, const std::map<std::string, std::string>& environment,
                   const std::string& output)
{
    std::map<std::string, std::string> saved;
    for (const auto& [name, value] : environment) {
        if (const char* old = std::getenv(name.c_str()))
            saved[name] = old;
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }
    TztSpawnOptions spawn;
    spawn.Output = output;
    const pid_t pid = SpawnProgram(ZT_BINARY_DIR "/bin/deckcvt", {"/P:" + options + ";PureConsole=true"}, spawn);
    for (const auto& [name, value] : environment)
        saved.count(name) ? setenv(name.c_str(), saved[name].c_str(), 1) : unsetenv(name.c_str());
    return pid;
}

// Waits for the program to end, at most a minute; its exit status, or -1.
int ExitStatus(pid_t pid)
{
    int status = 0;
    if (!AwaitProcessEnd(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LeftoversTest, UnattendedRunLeavesNothingInTheTemporaryFolder)
{
    EngineTempDir temp;
    const fs::path dir = temp.Path();
    fs::create_directories(dir / "tmp");
    WriteFlatPresentation((dir / "talk.fodp").string(), 2);
    const std::string cache = dir / "cache";
    const pid_t pid = StartDeckcvt("Source=" + (dir / "talk.fodp").string() + ";Target=" + (dir / "out").string() + "/",
                                   {{"TMPDIR", (dir / "tmp").string()}, {"XDG_CACHE_HOME", cache}, {"XDG_RUNTIME_DIR", ""},
                                    {"DECKCVT_OFFICEHOST", RealHost}},
                                   (dir / "output.txt").string());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(ExitStatus(pid), 0) << ReadText(dir / "output.txt");
    EXPECT_EQ(MainContentType((dir / "out" / "talk.pptx").string()), PptxMainType);
    EXPECT_EQ(Names(dir / "tmp"), std::vector<std::string>{}) << "LibreOffice's lu*.tmp and runtime folders";
    // The hosts' own temporary folders went with them, and so did the cache: it was in the
    // temporary folder, so it was the run's.
    EXPECT_FALSE(fs::exists(cache));
}

TEST(LeftoversTest, NextRunRemovesTheTemporaryTargetsOfAKilledRun)
{
    EngineTempDir temp;
    const fs::path dir = temp.Path();
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "a.ppt") << "deck";
    const fs::path out = dir / "out";
    const fs::path mark = dir / "saving";
    const std::string options = "Source=" + (dir / "in").string() + "/*.ppt;Target=" + out.string() + "/";
    const std::map<std::string, std::string> environment{
        {"DECKCVT_OFFICEHOST", ZT_BINARY_DIR "/bin/slow_officehost"},
        {"DECKCVT_STANDIN_MARK", mark.string()},
        {"DECKCVT_STANDIN_DELAY_MS", "3000"},
        {"XDG_CACHE_HOME", (dir / "cache").string()},
    };

    // Killed while its first save is under way: its temporary target stays.
    const pid_t killed = StartDeckcvt(options, environment, (dir / "killed.txt").string());
    ASSERT_GT(killed, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(mark)) << ReadText(dir / "killed.txt");
    kill(killed, SIGKILL);
    ExitStatus(killed);
    // The killed run's temporary target; the stand-in host's own file may lie beside it.
    std::vector<std::string> left = Names(out);
    left.erase(std::remove_if(left.begin(), left.end(), [](const std::string& name) { return name.rfind(".~deckcvt-", 0) != 0; }),
               left.end());
    ASSERT_EQ(left.size(), 1u);
    const std::string stale = left[0];
    const std::string tag = std::to_string(killed) + ".";
    ASSERT_EQ(stale.rfind(".~deckcvt-" + tag, 0), 0u) << stale;

    // The same name of a process that still runs (this test), and one without a process id.
    const std::string live = ".~deckcvt-" + std::to_string(getpid()) + "." + stale.substr(10 + tag.size());
    const std::string unknown = ".~deckcvt-0123456789abcdef-a.pptx";
    for (const auto& name : {live, unknown})
        std::ofstream(out / name) << "another run's";

    std::map<std::string, std::string> quick = environment;
    quick["DECKCVT_STANDIN_DELAY_MS"] = "0";
    const pid_t next = StartDeckcvt(options, quick, (dir / "next.txt").string());
    ASSERT_GT(next, 0);
    EXPECT_EQ(ExitStatus(next), 0) << ReadText(dir / "next.txt");
    std::vector<std::string> expected{live, unknown, "a.pptx"};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = Names(out);
    found.erase(std::remove_if(found.begin(), found.end(), [](const std::string& name) { return name.rfind("lu", 0) == 0; }),
                found.end());
    EXPECT_EQ(found, expected) << "the killed host's own file (lu...) is left: its name names no process safely";
}

} // namespace
