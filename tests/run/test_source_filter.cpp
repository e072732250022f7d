// Which found files a run takes: its shard of the batch (Shard) and only files that have been
// left unchanged for the settle time (SettleTime) in daemon runs.
#include "run_fixture.h"

#include "deckcvt/run/ztSourceFilter.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

void SetModified(const std::string& path, system_clock::time_point when)
{
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec time{seconds.count(), static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
    const timespec times[2] = {time, time};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(RunTest, ThreeShardsConvertEveryFileExactlyOnceBetweenThem)
{
    std::vector<std::string> files;
    for (int i = 0; i < 30; ++i)
        files.push_back(Make("in/" + std::string(i % 3 ? "sub/" : "") + "deck" + std::to_string(i) + ".ppt"));
    std::vector<int> perShard;
    for (int shard = 0; shard < 3; ++shard) {
        const int before = static_cast<int>(Gate->Conversions.size());
        Options("Source=" + In() + "*.ppt\r\nSubdir=True\r\nTarget=" + Out() + "\r\nRunAndClose=True\r\nShard=" +
                std::to_string(shard) + "/3");
        Controller->StartIfUnattended();
        ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == shard + 1; }));
        perShard.push_back(static_cast<int>(Gate->Conversions.size()) - before);
    }
    for (const std::string& file : files)
        EXPECT_EQ(Gate->Conversions[file], 1) << file;
    EXPECT_EQ(Gate->Conversions.size(), files.size());
    for (int count : perShard)
        EXPECT_GT(count, 0) << "each machine gets a share";
}

// Files that could write one target, or one of which is the other's target, are converted by
// one shard: on two machines the second would replace what the first wrote and, with
// DeleteSource, leave neither source.
TEST_F(RunTest, FilesThatCouldShareATargetAreConvertedByOneShard)
{
    struct Case {
        std::string keepTargetSubdirs;
        std::vector<std::string> group; // paths below the source folder, before "deckN" and its extension
    };
    const std::vector<Case> cases = {
        {"True", {".ppt", ".pptx", ".pptm"}},
        {"True", {"sub/.pptx", "sub/.pptm"}},
        {"False", {".ppt", "a/.ppt", "b/.pptx", "b/c/.pptm"}},
    };
    int runs = 0;
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("KeepTargetSubdirs=" + cases[c].keepTargetSubdirs + ", case " + std::to_string(c));
        const std::string folder = "case" + std::to_string(c) + "/";
        std::vector<std::vector<std::string>> groups(12);
        for (size_t g = 0; g < groups.size(); ++g)
            for (const std::string& member : cases[c].group) {
                const size_t dot = member.rfind('.');
                groups[g].push_back(Make("in/" + folder + member.substr(0, dot) + "deck" + std::to_string(g) +
                                         member.substr(dot)));
            }
        std::map<std::string, int> shardOf;
        for (int shard = 0; shard < 3; ++shard) {
            const std::map<std::string, int> before = Gate->Conversions;
            Options("Source=" + In() + folder + "*.ppt?\r\nSubdir=True\r\nTarget=" + Out() + folder +
                    "\r\nKeepTargetSubdirs=" + cases[c].keepTargetSubdirs + "\r\nRunAndClose=True\r\nShard=" +
                    std::to_string(shard) + "/3");
            Controller->StartIfUnattended();
            ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == runs + 1; }));
            ++runs;
            for (const auto& [file, count] : Gate->Conversions)
                if (before.count(file) == 0 || before.at(file) != count)
                    shardOf[file] = shard;
        }
        for (const auto& group : groups)
            for (const std::string& file : group) {
                ASSERT_EQ(shardOf.count(file), 1u) << file << " was never converted";
                EXPECT_EQ(shardOf[file], shardOf[group.front()]) << file << " and " << group.front();
            }
    }
}

TEST(ShardTest, ShareIsReadFromTheOptionOrTheSchedulersVariable)
{
    struct Case {
        std::string text;
        std::map<std::string, std::string> environment;
        int index, count; // -1: refused
    };
    const std::vector<Case> cases = {
        {.text = "", .index = 0, .count = 1},
        {.text = "2/3", .index = 2, .count = 3},
        {.text = "0/1", .index = 0, .count = 1},
        {.text = "auto/4", .environment = {{"JOB_COMPLETION_INDEX", "3"}}, .index = 3, .count = 4},
        {.text = "auto/4", .environment = {{"SLURM_ARRAY_TASK_ID", "1"}}, .index = 1, .count = 4},
        {.text = "auto/4", .environment = {{"JOB_COMPLETION_INDEX", "2"}, {"SLURM_ARRAY_TASK_ID", "1"}}, .index = 2,
         .count = 4},
        {.text = "auto/4", .index = -1, .count = 0},
        {.text = "auto/4", .environment = {{"SLURM_ARRAY_TASK_ID", "4"}}, .index = -1, .count = 0},
        {.text = "3/3", .index = -1, .count = 0},
        {.text = "-1/3", .index = -1, .count = 0},
        {.text = "1/0", .index = -1, .count = 0},
        {.text = "x/2", .index = -1, .count = 0},
        {.text = "1", .index = -1, .count = 0},
        {.text = "1/2/3", .index = -1, .count = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto environment = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        if (c.index < 0) {
            EXPECT_THROW(TztShard::Parse(c.text, environment), std::runtime_error);
            continue;
        }
        const TztShard shard = TztShard::Parse(c.text, environment);
        EXPECT_EQ(shard.Index, c.index);
        EXPECT_EQ(shard.Count, c.count);
    }
}

TEST(ShardTest, TheHashIsTheSameEverywhere)
{
    // Fixed values: a machine with another build or byte order must put each file in the same shard.
    EXPECT_EQ(StableHash(""), 14695981039346656037ull);
    EXPECT_EQ(StableHash("a"), 0xaf63dc4c8601ec8cull);
}

TEST_F(RunTest, ABadShardFailsTheRunWithASentence)
{
    Make("in/a.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=True\r\nShard=auto/2");
    unsetenv("JOB_COMPLETION_INDEX");
    unsetenv("SLURM_ARRAY_TASK_ID");
    Controller->StartIfUnattended();
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_NE(View.Errors[0].find("neither JOB_COMPLETION_INDEX nor SLURM_ARRAY_TASK_ID is set"), std::string::npos);
    EXPECT_EQ(Controller->ExitStatus(), 2) << "refused before any file";
    EXPECT_TRUE(Gate->Conversions.empty());
}

TEST_F(RunTest, ADaemonLeavesAFileThatChangedWithinTheSettleTimeForALaterCycle)
{
    const system_clock::time_point start = system_clock::now() - std::chrono::hours(1);
    system_clock::time_point wall = start;
    Controller->WallNow = [&] { return wall; };
    const std::string old = Make("in/old.ppt"), fresh = Make("in/fresh.ppt");
    SetModified(old, start - milliseconds(5000));
    SetModified(fresh, start - milliseconds(500));
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000"); // settle time 2000 by default

    const auto rows = [&] { return RowFiles(*Controller->Batch()); };
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    EXPECT_EQ(rows(), std::vector<std::string>{old}) << "no row for a file still being written";

    // Written again during the settle time: left once more.
    wall = start + milliseconds(1000);
    SetModified(fresh, wall - milliseconds(100));
    Clock.Advance(milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    EXPECT_EQ(Gate->Conversions.count(fresh), 0u);

    // Unchanged for the settle time: converted.
    wall = start + milliseconds(2900);
    Clock.Advance(milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 3; }));
    EXPECT_EQ(Gate->Conversions[fresh], 1);
    EXPECT_EQ(Gate->Conversions[old], 3);
    Controller->Stop();
}

TEST_F(RunTest, ADaemonTakesAFileDatedInTheFutureOnceItHasStoppedChangingByItsOwnClock)
{
    const system_clock::time_point start = system_clock::now();
    Controller->WallNow = [=] { return start; };
    const std::string ahead = Make("in/ahead.ppt");
    SetModified(ahead, start + std::chrono::hours(1)); // a file server's clock an hour ahead
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000"); // settle time 2000 by default

    const auto cycle = [&](int number) {
        if (number > 1)
            Clock.Advance(milliseconds(1000));
        else
            Controller->StartIfUnattended();
        return WaitFor([&] { return View.RunsEnded == number; });
    };
    ASSERT_TRUE(cycle(1));
    ASSERT_TRUE(cycle(2));
    // Written again one second after it was first seen: watched afresh.
    SetModified(ahead, start + std::chrono::hours(1) + milliseconds(1));
    ASSERT_TRUE(cycle(3));
    ASSERT_TRUE(cycle(4));
    EXPECT_EQ(Gate->Conversions.count(ahead), 0u) << "seen unchanged for only one second";
    ASSERT_TRUE(cycle(5));
    EXPECT_EQ(Gate->Conversions[ahead], 1) << "unchanged for two seconds by this program's clock";
    Controller->Stop();
}

TEST_F(RunTest, WithoutADaemonAFreshFileIsConvertedAtOnce)
{
    Controller->WallNow = [] { return system_clock::now() - std::chrono::hours(1); }; // the file looks new
    const std::string fresh = Make("in/fresh.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=True");
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    EXPECT_EQ(Gate->Conversions[fresh], 1);
}

} // namespace
