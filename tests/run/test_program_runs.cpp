// What the real program leaves on disk and says, run from outside: two runs at once on one
// target folder, rows of files that were renamed, kept or oddly named.
#include "program_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

TEST_F(ProgramTest, TwoRunsAtOnceOnOneTargetFolderNeverLoseADeck)
{
    struct Case {
        std::string overwrite;
        Names targets;    // in out/ afterwards
        int sourcesLeft;  // of the two runs' a.ppt
        int converted;    // rows converted by both runs together
    };
    const Case cases[] = {
        {.overwrite = "False", .targets = {"-deckcvt-a.pptx", "a.pptx"}, .sourcesLeft = 0, .converted = 2},
        {.overwrite = "True", .targets = {"-deckcvt-a.pptx", "a.pptx"}, .sourcesLeft = 0,
         .converted = 2}, // nothing was there to replace when they began
        {.overwrite = "skip", .targets = {"a.pptx"}, .sourcesLeft = 1,
         .converted = 1}, // the later one passes over what the other wrote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("IsOverwrite=" + c.overwrite);
        std::error_code ignored;
        for (const char* file : {"one", "two", "out", "gate", "one.saving", "two.saving"})
            fs::remove_all(Path(file), ignored);
        Make("one/a.ppt", "first deck");
        Make("two/a.ppt", "second deck");
        setenv("DECKCVT_STANDIN_GATE", Path("gate").c_str(), 1);

        // Both runs hold in the middle of saving a.ppt until the gate opens.
        const auto options = [&](const std::string& from) {
            return "Source=" + Path(from) + "/*.ppt;Target=" + Path("out") + "/;DeleteSource=True;IsOverwrite=" +
                   c.overwrite;
        };
        const pid_t one = Start(options("one"), "one");
        const pid_t two = Start(options("two"), "two");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(Saving("one")) && fs::exists(Saving("two")); }))
            << Output("one") << Output("two");
        Make("gate");
        EXPECT_EQ(Wait(one), 0) << Output("one");
        EXPECT_EQ(Wait(two), 0) << Output("two");

        EXPECT_EQ(Files("out"), c.targets);
        EXPECT_EQ(Files("one").size() + Files("two").size(), static_cast<size_t>(c.sourcesLeft));
        const std::string said = Output("one") + Output("two");
        EXPECT_EQ(Count(said, "converted 1,"), c.converted) << said;
        EXPECT_EQ(Count(said, "[Failure]"), 0) << said;
    }
}

// Deleting entries of Folder fails from now on, also for root (an append-only folder).
bool MakeUndeletable(const std::string& Folder, bool Undo = false)
{
    if (geteuid() != 0)
        return chmod(Folder.c_str(), Undo ? 0755 : 0555) == 0;
    const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = Undo ? flags & ~FS_APPEND_FL : flags | FS_APPEND_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        close(fd);
    return done;
}

TEST_F(ProgramTest, RowsSayWhereTheFileWentAndWhyASourceWasKept)
{
    // IsOverwrite=False: an existing renamed file (which the user may have edited) is kept too.
    Make("in/a.ppt");
    Make("out/a.pptx", "older");
    Make("out/-deckcvt-a.pptx", "edited");
    EXPECT_EQ(Run("Source=" + Path("in") + "/*.ppt;Target=" + Path("out") + "/;IsOverwrite=False"), 0) << Output();
    EXPECT_EQ(Files("out"), (Names{"-deckcvt-2-a.pptx", "-deckcvt-a.pptx", "a.pptx"}));
    EXPECT_EQ(ReadText(Path("out/-deckcvt-a.pptx")), "edited");
    EXPECT_NE(Output().find("[Success] => " + Path("in/a.ppt") + " => " + Path("out/-deckcvt-2-a.pptx") + "\n"),
              std::string::npos)
        << Output();
    // Run again: the unchanged source's unchanged result is there, so no further copy is made.
    EXPECT_EQ(Run("Source=" + Path("in") + "/*.ppt;Target=" + Path("out") + "/;IsOverwrite=False"), 0) << Output();
    EXPECT_EQ(Files("out"), (Names{"-deckcvt-2-a.pptx", "-deckcvt-a.pptx", "a.pptx"}));
    EXPECT_NE(Output().find("skipped 1"), std::string::npos) << Output();

    // A name with a line break and a tab stays one line, in the terminal's lines and in the log.
    fs::remove_all(Path("in"));
    Make("in/b\nc\td.ppt");
    EXPECT_EQ(Run("Source=" + Path("in") + "/*.ppt;Target=" + Path("flat") + "/"), 0);
    const std::string row = Path("in/b\\nc\\td.ppt") + " => " + Path("flat/b\\nc\\td.pptx");
    EXPECT_NE(Output().find("[Success] => " + row + "\n"), std::string::npos) << Output();
    EXPECT_EQ(Run("Source=" + Path("in") + "/*.ppt;Target=" + Path("flat") + "/;LogFile=" + Path("run.log")), 0);
    EXPECT_EQ(ReadText(Path("run.log")), "[Success] => " + row + "\r\n");

    // DeleteSource that cannot delete: converted, counted so, and the row says the source stays.
    fs::remove_all(Path("in"));
    Make("in/e.ppt");
    if (!MakeUndeletable(Path("in")))
        GTEST_SKIP() << "this file system cannot refuse deleting";
    const int status = Run("Source=" + Path("in") + "/*.ppt;Target=" + Path("kept") + "/;DeleteSource=True");
    MakeUndeletable(Path("in"), true);
    EXPECT_EQ(status, 0) << Output();
    EXPECT_EQ(Files("in"), Names{"e.ppt"});
    EXPECT_EQ(Files("kept"), Names{"e.pptx"});
    EXPECT_NE(Output().find("[Success] => " + Path("in/e.ppt") + " => " + Path("kept/e.pptx") +
                            " (converted; the source was kept: it cannot be deleted: "),
              std::string::npos)
        << Output();
    EXPECT_NE(Output().find("converted 1,"), std::string::npos) << Output();
}

// In place (the target is the source folder), with subfolders and DeleteSource: each cycle
// converts what is new, and the results are never taken for new sources.
TEST_F(ProgramTest, AnInPlaceDaemonReachesASteadyState)
{
    Make("in/a.ppt");
    Make("in/sub/b.pptx");
    // A pipe named like a deck fails in every cycle: its line counts the cycles.
    ASSERT_EQ(mkfifo(Path("in/cycle.ppt").c_str(), 0644), 0);
    const pid_t daemon = Start("Source=" + Path("in") +
                              "/*.ppt?;Subdir=True;DeleteSource=True;IsOverwrite=skip;Daemon=1;SettleTime=0");
    const std::string cycleLine = "[Failure] => " + Path("in/cycle.ppt");
    ASSERT_TRUE(WaitUntil([&] { return Count(Output(), cycleLine) >= 4; })) << Output();
    kill(daemon, SIGTERM);
    Wait(daemon);

    EXPECT_EQ(Files("in"), (Names{"a.pptx", "cycle.ppt", "sub/b.ppt"})) << Output();
    EXPECT_EQ(Opens(), 2) << "each deck converted once";
    EXPECT_EQ(Count(Output(), "[Success]"), 2) << Output();
}

TEST_F(ProgramTest, RepeatedInPlaceRunsReachASteadyState)
{
    Make("in/a.ppt");
    Make("in/b.pptx");
    const std::string options = "Source=" + Path("in") + "/*.ppt?;DeleteSource=True";
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_EQ(Run(options), 0) << Output();
        EXPECT_EQ(Files("in"), (Names{"a.pptx", "b.ppt"}));
        EXPECT_EQ(Opens(), 2);
    }

    // Named on its own, a result is converted as asked; changed, it is a source again.
    EXPECT_EQ(Run("Source=" + Path("in/a.pptx") + ";DeleteSource=True"), 0) << Output();
    EXPECT_EQ(Files("in"), (Names{"a.ppt", "b.ppt"}));
    std::ofstream(Path("in/b.ppt"), std::ios::app) << " edited";
    EXPECT_EQ(Run(options), 0) << Output();
    EXPECT_EQ(Files("in"), (Names{"a.ppt", "b.pptx"})) << "a.ppt is the result of the run before";
    EXPECT_EQ(Opens(), 4);
}

TEST_F(ProgramTest, ADaemonConvertsAFileDatedInTheFutureOnceItStopsChanging)
{
    const std::string ahead = Make("in/ahead.ppt");
    const auto future = fs::last_write_time(ahead) + std::chrono::hours(1);
    fs::last_write_time(ahead, future); // a file server's clock an hour ahead
    const pid_t daemon = Start("Source=" + Path("in") + "/*.ppt;Target=" + Path("out") + "/;Daemon=20;SettleTime=300");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Path("out/ahead.pptx")); })) << Output();
    kill(daemon, SIGTERM);
    Wait(daemon);
}

// The office hosts share the machine's memory among the workers the run plans, not among those
// that happen to exist when a host starts: one file with ThreadsCount=2 gets half a host's share.
TEST_F(ProgramTest, HostMemoryShareFollowsThePlannedWorkers)
{
    Make("in/a.ppt");
    std::vector<long> shares;
    for (const char* threads : {"1", "2"}) {
        std::filesystem::remove(Path("standin.log"));
        std::filesystem::remove_all(Path("out"));
        ASSERT_EQ(Run("Source=" + Path("in/*.ppt") + ";Target=" + Path("out/") + ";ThreadsCount=" + threads), 0)
            << Output();
        const std::string log = ReadText(Path("standin.log"));
        ASSERT_EQ(log.rfind("start ", 0), 0u) << log;
        shares.push_back(std::atol(log.c_str() + 6));
    }
    ASSERT_GT(shares[0], 1);
    EXPECT_EQ(shares[1], shares[0] / 2);
}

} // namespace
