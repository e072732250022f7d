// The progress line of an unattended run on a terminal, and none when the output is no terminal.
#include "run_fixture.h"

#include "deckcvt/run/ztProgressLine.h"

namespace {

TEST(ProgressLineTest, CountsRateAndTimeLeft)
{
    struct Case {
        int done, found, failed;
        double seconds;
        bool searching;
        std::string line;
    };
    const std::vector<Case> cases = {
        {0, 10, 0, 5, false, "Done 0 of 10, 0 failed"},
        {5, 10, 1, 60, false, "Done 5 of 10, 1 failed, 5.0 files/min, about 1 min 00 s left"},
        {30, 40, 0, 45, false, "Done 30 of 40, 0 failed, 40.0 files/min, about 15 s left"},
        {1, 7201, 0, 60, false, "Done 1 of 7201, 0 failed, 1.0 files/min, about 120 h 00 min left"},
        {4, 9, 0, 60, true, "Done 4 of 9+, 0 failed, 4.0 files/min"},
        {3, 3, 3, 30, false, "Done 3 of 3, 3 failed, 6.0 files/min, about 0 s left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressLine(c.done, c.found, c.failed, c.seconds, c.searching), c.line);
}


TEST_F(RunTest, ATerminalGetsAProgressLineBelowTheRowsAndAFileOnlyTheRows)
{
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "file");
        Controller->IsTerminal = [terminal](std::FILE*) { return terminal; };
        const std::string a = Make("in/a.ppt"), b = Make("in/b.ppt");
        Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=True");
        const std::string before = Printed();
        const int ended = View.RunsEnded;
        Gate->SetPasses(0); // the search is over before the first row
        Controller->StartIfUnattended();
        ASSERT_TRUE(WaitFor([&] { return Controller->Batch() && Controller->Batch()->InputComplete(); }));
        Gate->SetPasses(-1);
        ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == ended + 1; }));
        const std::string printed = Printed().substr(before.size());
        if (terminal) {
            EXPECT_EQ(printed.rfind("\r\033[K[Success] => " + a + " => " + Out() + "a.pptx\nDone 1 of 2, 0 failed", 0), 0u)
                << printed;
            EXPECT_NE(printed.find("\r\033[K[Success] => " + b + " => " + Out() + "b.pptx\nDone 2 of 2, 0 failed"), std::string::npos)
                << printed;
            EXPECT_NE(printed.find("\r\033[KFound 2, converted 2"), std::string::npos) << "the summary replaces it";
        } else {
            EXPECT_EQ(printed.find("Done "), std::string::npos) << printed;
            EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
            EXPECT_EQ(printed.rfind("[Success] => " + a + " => " + Out() + "a.pptx\n", 0), 0u) << printed;
        }
    }
}

TEST_F(RunTest, ADaemonCycleWithNothingNewLeavesNoProgressLineOnTheTerminal)
{
    Controller->IsTerminal = [](std::FILE*) { return true; };
    Make("in/a.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000\r\nIsOverwrite=skip");
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    const std::string before = Printed();
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    const std::string printed = Printed().substr(before.size());
    EXPECT_EQ(printed.find("[Success]"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Found "), std::string::npos) << printed;
    ASSERT_GE(printed.size(), 4u);
    EXPECT_EQ(printed.substr(printed.size() - 4), "\r\033[K") << "the line is cleared for the pause";
    Controller->Stop();
}

} // namespace
