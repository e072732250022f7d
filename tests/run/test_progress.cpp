// The progress line of an unattended run on a terminal, and none when the output is no terminal.
#include "run_fixture.h"

#include "deckcvt/run/ztRunStatus.h"

namespace {

// Done is the sum of converted, skipped and failed rows. The rate counts only those above
// DoneAtStart, and the time left is the remaining rows at that rate.
TEST(RunStatusTest, ProgressCountsRateAndTimeLeftOfThisRunOnly)
{
    struct Case {
        TztRunStatus status;
        std::string line;
    };
    // With no row done there is neither rate nor time left. 30 rows in 45 s make 40 a minute, so
    // the 10 remaining need 15 s; 7200 rows at one a minute need 120 h. While the search goes on
    // the total is open, shown as "9+", and no time left is given. In the last case 2 new rows in
    // 60 s leave 10 rows for 5 min.
    const std::vector<Case> cases = {
        {{.Found = 10, .Seconds = 5}, "Done 0 of 10, 0 failed"},
        {{.Found = 10, .Converted = 4, .Failed = 1, .Seconds = 60}, "Done 5 of 10, 1 failed, 5.0 files/min, about 1 min 00 s left"},
        {{.Found = 40, .Converted = 30, .Workers = 2, .Seconds = 45},
         "Done 30 of 40, 0 failed, 2 workers, 40.0 files/min, about 15 s left"},
        {{.Found = 7201, .Converted = 1, .Workers = 1, .Seconds = 60},
         "Done 1 of 7201, 0 failed, 1 worker, 1.0 files/min, about 120 h 00 min left"},
        {{.Found = 9, .Skipped = 4, .Seconds = 60, .Searching = true}, "Done 4 of 9+, 0 failed, 4.0 files/min"},
        {{.Found = 3, .Failed = 3, .Seconds = 30}, "Done 3 of 3, 3 failed, 6.0 files/min, about 0 s left"},
        // A paused run that goes on: the 8 rows done before it are not this run's pace.
        {{.Found = 20, .Converted = 10, .DoneAtStart = 8, .Seconds = 60},
         "Done 10 of 20, 0 failed, 2.0 files/min, about 5 min 00 s left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status.ProgressText(), c.line);
    // 2.25 lies exactly between two one-decimal values, and the expected text takes the even
    // digit, 2.2.
    EXPECT_EQ((TztRunStatus{.Found = 4, .Converted = 1, .Skipped = 2, .Failed = 1, .Seconds = 2.25}.SummaryText()),
              "Found 4, converted 1, skipped 2, failed 1, in 2.2 seconds");
}

TEST_F(RunTest, ATerminalGetsAProgressLineBelowTheRowsAndAFileOnlyTheRows)
{
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "file");
        Controller->IsTerminal = [terminal](std::FILE*) { return terminal; };
        const std::string a = Make("in/a.ppt"), b = Make("in/b.ppt");
        Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=True");
        // Both passes share one output stream and one view, so each looks only at the text and the
        // ended runs added since this point.
        const std::string before = Printed();
        const int ended = View.RunsEnded;
        // With the jobs held until the input is complete, the first progress line after a row
        // already has the final total, "of 2" and not "of 1+".
        Gate->SetPasses(0); // the search is over before the first row
        Controller->StartIfUnattended();
        ASSERT_TRUE(WaitFor([&] { return Controller->Batch() && Controller->Batch()->InputComplete(); }));
        Gate->SetPasses(-1);
        ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == ended + 1; }));
        const std::string printed = Printed().substr(before.size());
        if (terminal) {
            // Searching backwards from position 0 makes this a test of the beginning. The carriage
            // return and "\033[K" erase the progress line, so the row takes its place and the
            // progress is drawn again below, without a line end.
            EXPECT_EQ(printed.rfind("\r\033[K[Success] => " + a + " => " + Out() + "a.pptx\nDone 1 of 2, 0 failed", 0), 0u)
                << printed;
            EXPECT_NE(printed.find("\r\033[K[Success] => " + b + " => " + Out() + "b.pptx\nDone 2 of 2, 0 failed"), std::string::npos)
                << printed;
            EXPECT_NE(printed.find("\r\033[KFound 2, converted 2"), std::string::npos) << "the summary replaces it";
        } else {
            // Output to a file must hold neither progress text nor the carriage returns used for
            // erasing it.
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
    // Taken after the first cycle, which converts a.ppt, so that what follows is the second
    // cycle's output alone.
    const std::string before = Printed();
    // The pause of Daemon=1000 is measured on the fake clock, so this step begins the second cycle
    // without a real wait.
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    const std::string printed = Printed().substr(before.size());
    EXPECT_EQ(printed.find("[Success]"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Found "), std::string::npos) << printed;
    // On shorter text the unsigned size() - 4 below would wrap around and substr would throw. The
    // erasing sequence is four characters long: carriage return, escape, "[" and "K".
    ASSERT_GE(printed.size(), 4u);
    EXPECT_EQ(printed.substr(printed.size() - 4), "\r\033[K") << "the line is cleared for the pause";
    Controller->Stop();
}

} // namespace
