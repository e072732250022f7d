// The run controller without any window: runs, pauses, stops, shut-down, daemon cycles on a
// clock the test moves, the number of workers and the exit status.
#include "run_fixture.h"
#include "deckcvt/base/ztFileUtils.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Holds the search on every file it matches until released.
class TztHeldMatcher : public TztMatchBase {
public:
    bool IsMatch(const std::string&, const std::string&) override
    {
        std::unique_lock<std::mutex> lock(Lock);
        ++Calls;
        Changed.notify_all();
        Changed.wait(lock, [&] { return !Holding; });
        return true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Holding = false;
        Changed.notify_all();
    }
    bool WaitForCalls(int calls)
    {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, std::chrono::minutes(1), [&] { return Calls >= calls; });
    }
    int CallCount()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Calls;
    }

    std::mutex Lock;
    std::condition_variable Changed;
    bool Holding = true;
    int Calls = 0;
};

// Calls Release once Batch has been asked to stop its search, or after a minute.
std::thread ReleaseWhenTerminated(TztHeldMatcher& Matcher, TztBatch& Batch)
{
    return std::thread([&Matcher, &Batch] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!Batch.Terminated() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        Matcher.Release();
    });
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(RunTest, ConvertDuringADaemonsPauseStartsTheNextRunAtOnceAndKeepsOneChain)
{
    Make("in/a.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=60000\r\nIsOverwrite=skip");
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return Controller->State() == TztRunState::Waiting; }));
    ASSERT_TRUE(Clock.Pending());

    Clock.Advance(std::chrono::milliseconds(1000));
    Gate->SetPasses(0);
    Controller->Convert(); // the user's click during the pause
    EXPECT_EQ(View.RunsStarted, 2);
    EXPECT_FALSE(Clock.Pending()) << "the pause's timer is gone: this run is its next one";
    Controller->Convert(); // a second click while it runs adds nothing
    Controller->StartIfUnattended();
    Clock.Advance(std::chrono::milliseconds(60000));
    EXPECT_EQ(View.RunsStarted, 2);

    Gate->SetPasses(-1);
    ASSERT_TRUE(WaitFor([&] { return Controller->State() == TztRunState::Waiting; }));
    EXPECT_EQ(Clock.Left(), std::chrono::milliseconds(60000)) << "the pause starts from the end of that run";
    Clock.Advance(std::chrono::milliseconds(60000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 3; }));
    EXPECT_EQ(View.RunsStarted, 3);
    EXPECT_EQ(Gate->Conversions[In() + "a.ppt"], 3);
}

TEST_F(RunTest, DaemonCyclesFollowTheClock)
{
    Make("in/a.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000\r\nLogFile=" + Root + "run.log");
    Controller->StartIfUnattended();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == cycle; })) << cycle;
        ASSERT_EQ(Controller->State(), TztRunState::Waiting);
        EXPECT_EQ(View.Pauses.back(), std::chrono::milliseconds(1000));
        Clock.Advance(std::chrono::milliseconds(999));
        EXPECT_EQ(View.RunsStarted, cycle) << "not before the pause is over";
        Clock.Advance(std::chrono::milliseconds(1));
        EXPECT_EQ(View.RunsStarted, cycle + 1);
    }
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 4; }));
    EXPECT_NE(TztFileUtils::ReadFileText(Root + "run.log").find("[Success] => " + In() + "a.ppt"), std::string::npos)
        << "each cycle writes its rows to the log";
    EXPECT_EQ(View.Closes, 0);

    // Stop in the pause: no further run, and nothing pending.
    Controller->Stop();
    EXPECT_EQ(Controller->State(), TztRunState::Idle);
    EXPECT_FALSE(Clock.Pending());
}

// A watched folder's output shows what each cycle did: cycles that only pass over files done
// before (or find none) print nothing.
TEST_F(RunTest, DaemonCyclesWithNothingNewPrintNothing)
{
    const std::string first = Make("in/a.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000\r\nIsOverwrite=skip");
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    EXPECT_NE(Printed().find("Found 1, converted 1"), std::string::npos) << Printed();

    const std::string before = Printed();
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    EXPECT_EQ(Printed(), before) << "a cycle that only skipped";
    std::remove(first.c_str());
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 3; }));
    EXPECT_EQ(Printed(), before) << "a cycle that found nothing";

    const std::string second = Make("in/b.ppt");
    Make("out/c.pptx");
    Make("in/c.ppt"); // its target exists: skipped, and not printed
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 4; }));
    EXPECT_EQ(Printed().substr(before.size()), "[Success] => " + second + " => " + Out() + "b.pptx\n" +
                                                   "Found 2, converted 1, skipped 1, failed 0, in 0.0 seconds\n");
    Controller->Stop();
}

TEST_F(RunTest, AWindowsPathEndsTheRunWithASentenceAndMakesNoFolder)
{
    Make("in/a.ppt");
    const struct {
        std::string source, target, key;
    } cases[] = {
        {"C:\\Slides\\*.ppt?", Out(), "Source"},
        {"\\\\server\\share\\*.ppt", Out(), "Source"},
        {In() + "*.ppt", "C:\\Out\\", "Target"},
        {In() + "*.ppt", "d:\\", "Target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        View.Errors.clear();
        const int ended = View.RunsEnded;
        Options("Source=" + c.source + "\r\nTarget=" + c.target + "\r\nRunAndClose=True");
        Controller->StartIfUnattended();
        ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == ended + 1; }));
        ASSERT_EQ(View.Errors.size(), 1u);
        EXPECT_EQ(View.Errors[0].rfind(c.key + "=", 0), 0u) << View.Errors[0];
        EXPECT_NE(View.Errors[0].find("is a Windows path"), std::string::npos) << View.Errors[0];
        EXPECT_EQ(Controller->ExitStatus(), 2);
        EXPECT_FALSE(std::filesystem::exists(c.target)) << "no folder named after the Windows path";
    }
    EXPECT_TRUE(Gate->Conversions.empty());
}

TEST_F(RunTest, PauseLeavesTheRestForTheNextConvert)
{
    for (const char* name : {"in/a.ppt", "in/b.ppt", "in/c.ppt", "in/d.ppt"})
        Make(name);
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out());
    Gate->SetPasses(1);
    Controller->Convert();
    ASSERT_TRUE(Gate->WaitUntil([&] { return Gate->Conversions.size() == 1 && Gate->Waiting == 1; }));
    Controller->Pause();
    EXPECT_EQ(Controller->State(), TztRunState::Stopping);
    Gate->SetPasses(-1);
    ASSERT_TRUE(WaitFor([&] { return !Controller->Running(); }));
    EXPECT_EQ(Gate->Conversions.size(), 2u) << "the job in hand ends, no further one starts";
    ASSERT_NE(Controller->Batch(), nullptr) << "a paused run keeps its batch";

    Controller->Convert();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    EXPECT_EQ(Gate->Conversions.size(), 4u);
    for (const auto& [file, count] : Gate->Conversions)
        EXPECT_EQ(count, 1) << file;
}

// After Stop, the jobs never handed out say why they were not converted; the finished ones
// keep their outcome. While the run goes on, nothing replaces its batch.
TEST_F(RunTest, StopTellsTheUntouchedJobsAndKeepsTheBatchUntilTheRunEnds)
{
    for (const char* name : {"in/a.ppt", "in/b.ppt", "in/c.ppt"})
        Make(name);
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out());
    Gate->SetPasses(1);
    Controller->Convert();
    ASSERT_TRUE(Gate->WaitUntil([&] { return Gate->Conversions.size() == 1 && Gate->Waiting == 1; }));
    TztBatch* running = Controller->Batch();
    ASSERT_TRUE(WaitFor([&] { return running->InputComplete(); })); // c is queued, not yet taken
    Controller->NewBatch();
    Controller->AddSourceFile(Make("later/x.ppt"));
    EXPECT_EQ(Controller->Batch(), running);
    EXPECT_EQ(View.Batches, 1);
    Controller->Stop();
    Gate->SetPasses(-1);
    ASSERT_TRUE(WaitFor([&] { return !Controller->Running(); }));
    const std::map<std::string, std::string> expected = {
        {In() + "a.ppt", Out() + "a.pptx"},
        {In() + "b.ppt", Out() + "b.pptx"},
        {In() + "c.ppt", "Not converted: the run was stopped"}};
    EXPECT_EQ(View.Done, expected);
    EXPECT_EQ(Gate->Conversions.count(Root + "later/x.ppt"), 0u);
}

// A web address has no folder of its own: without a Target nothing runs, the user is told
// why, and no folder named after the address appears.
TEST_F(RunTest, WebAddressWithoutATargetIsRefusedWithAReason)
{
    const std::string address = "http://me:s3cret@127.0.0.1:9/decks/a.ppt";
    Options("Source=" + address);
    Controller->Convert();
    EXPECT_EQ(View.Errors, std::vector<std::string>{"The source \"http://127.0.0.1:9/decks/a.ppt\" is a web address: "
                                                     "name a Target folder for its result."});
    EXPECT_FALSE(Controller->Running());
    EXPECT_FALSE(fs::exists("http:"));
    EXPECT_EQ(Project->OptionValue("Target"), "");
}

TEST_F(RunTest, StopDuringTheSearchEndsTheSearchAndTheRun)
{
    for (int i = 0; i < 20; ++i)
        Make("in/" + std::to_string(i) + ".ppt");
    TztHeldMatcher matcher;
    InstallMatcher(&matcher);
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out());
    Controller->Convert();
    ASSERT_TRUE(matcher.WaitForCalls(1));
    EXPECT_TRUE(Controller->Running());
    Controller->Stop();
    matcher.Release();
    ASSERT_TRUE(WaitFor([&] { return !Controller->Running(); }));
    InstallMatcher(nullptr);
    EXPECT_EQ(matcher.CallCount(), 1) << "the search stopped after the file in hand";
    EXPECT_LE(Gate->Conversions.size(), 1u);
    EXPECT_EQ(Controller->Batch(), nullptr) << "a stopped run drops its batch";
}

TEST_F(RunTest, ShutdownStopsARunOrASearchAndWaitsForThem)
{
    for (int i = 0; i < 5; ++i)
        Make("in/" + std::to_string(i) + ".ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out());

    // During a run: the job in hand ends, the others are not started.
    Gate->SetPasses(0);
    Controller->Convert();
    ASSERT_TRUE(Gate->WaitUntil([&] { return Gate->Waiting == 1; }));
    OpenGateOnceStopped();
    EXPECT_TRUE(Controller->Shutdown(std::string()));
    EXPECT_FALSE(Controller->Running());
    EXPECT_EQ(Gate->Conversions.size(), 1u);

    // During a search of its own: the search thread has ended when Shutdown returns.
    TztHeldMatcher matcher;
    InstallMatcher(&matcher);
    Controller->Search();
    ASSERT_TRUE(matcher.WaitForCalls(1));
    std::thread releaseSearch = ReleaseWhenTerminated(matcher, *Controller->Batch());
    EXPECT_TRUE(Controller->Shutdown(std::string()));
    releaseSearch.join();
    ASSERT_NE(Controller->Batch(), nullptr);
    EXPECT_TRUE(Controller->Batch()->InputComplete());
    InstallMatcher(nullptr);
    EXPECT_EQ(matcher.CallCount(), 1);
}

TEST_F(RunTest, AStopSignalEndsAnUnattendedRunWithItsLogSummaryAndStatusThree)
{
    for (int i = 0; i < 4; ++i)
        Make("in/" + std::to_string(i) + ".ppt");
    const std::string log = Root + "run.log";
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=true\r\nLogFile=" + log);
    Gate->SetPasses(0);
    Controller->StartIfUnattended();
    ASSERT_TRUE(Gate->WaitUntil([&] { return Gate->Waiting == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Controller->Batch()->InputComplete(); }));
    OpenGateOnceStopped();
    EXPECT_TRUE(Controller->Shutdown("SIGTERM"));
    EXPECT_EQ(Controller->ExitStatus(), 3);
    EXPECT_EQ(View.Closes, 0) << "the program is ending already";
    EXPECT_EQ(View.Errors, (std::vector<std::string>{"The run was stopped by SIGTERM before it had ended.",
                                                     "3 files were left unconverted."}));
    const std::string text = TztFileUtils::ReadFileText(log);
    EXPECT_EQ(Count(text, "[Success] => "), 1) << text;
    EXPECT_EQ(Count(text, "[Running] => "), 3) << text;
    EXPECT_EQ(Count(Printed(), "[Success] => "), 1) << "a log file does not silence the per-file lines: " << Printed();
}

TEST_F(RunTest, ThreadsCountDecidesTheWorkersUpToTheFiles)
{
    const struct {
        std::string threads;
        int started;
    } cases[] = {{"1", 1}, {"2", 2}, {"64", 3}};
    for (int i = 0; i < 3; ++i)
        Make("in/" + std::to_string(i) + ".ppt");
    for (const auto& c : cases) {
        SCOPED_TRACE("ThreadsCount=" + c.threads);
        Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nThreadsCount=" + c.threads);
        Gate->Workers = 0;
        Gate->SetPasses(0);
        Controller->Search(); // a fresh batch each time
        Controller->Convert();
        ASSERT_TRUE(Gate->WaitUntil([&] { return Gate->Waiting == c.started; }));
        EXPECT_TRUE(Controller->Running()) << "the run counts as running while its workers convert";
        Gate->SetPasses(-1);
        ASSERT_TRUE(WaitFor([&] { return !Controller->Running(); }));
        EXPECT_EQ(Gate->Workers, c.started) << "workers beyond the files are never made";
    }
}

TEST_F(RunTest, ExitStatusFollowsTheRowsOfTheLastRun)
{
    const struct {
        std::vector<std::string> files;
        std::string target;
        int status;
        std::string summary;
        std::string line = ""; // a job's log line the run prints, when given
    } cases[] = {
        {.files = {"in/a.ppt", "in/b.ppt"}, .target = "out/", .status = 0,
         .summary = "Found 2, converted 2, skipped 0, failed 0"},
        {.files = {"in/a.ppt", "in/bad.ppt"}, .target = "out/", .status = 1,
         .summary = "Found 2, converted 1, skipped 0, failed 1"},
        {.files = {"in/a.ppt", "in/lossy.ppt"}, .target = "out/", .status = 0,
         .summary = "Found 2, converted 2 (1 with notes), skipped 0, failed 0",
         .line = "lossy.ppt => " + Out() + "lossy.pptx; 2 videos were linked beside the target, not embedded.\n"},
        {.target = "out/", .status = 0, .summary = "Found 0, converted 0, skipped 0, failed 0"},
        {.files = {"in/a.ppt"}, .target = "in/a.ppt/below/", .status = 2,
         .summary = ""}, // refused: no summary, and nothing is made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        fs::remove_all(In());
        fs::create_directories(In());
        for (const std::string& file : c.files)
            Make(file);
        Options("Source=" + In() + "*.ppt\r\nTarget=" + Root + c.target + "\r\nRunAndClose=true");
        const int ended = View.RunsEnded;
        const std::string printedBefore = Printed();
        Controller->StartIfUnattended();
        ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == ended + 1; }));
        EXPECT_EQ(Controller->ExitStatus(), c.status);
        EXPECT_EQ(View.Closes, ended + 1);
        const std::string printed = Printed().substr(printedBefore.size());
        EXPECT_EQ(Count(printed, "Found "), c.summary.empty() ? 0 : 1) << printed;
        EXPECT_NE(printed.find(c.summary), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
    }
}

TEST_F(RunTest, AnInteractiveRunPrintsNothingAndKeepsStatusZero)
{
    Make("in/bad.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out());
    Controller->Convert();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(Controller->ExitStatus(), 0);
    EXPECT_EQ(View.Closes, 0);
}

} // namespace

namespace {

// Search and Convert reads the options as they are when it is pressed, on its first use too.
TEST_F(RunTest, SearchAndConvertReadsTheOptionsOfTheMoment)
{
    Make("in/a.ppt");
    Make("other/b.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out());
    Controller->SearchAndConvert();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    Options("Source=" + Root + "other/*.ppt\r\nTarget=" + Out());
    Controller->SearchAndConvert();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    EXPECT_EQ(Gate->Conversions.count(In() + "a.ppt"), 1u);
    EXPECT_EQ(Gate->Conversions.count(Root + "other/b.ppt"), 1u);
}

// Convert Failed Again asks for a failed web source with its login, which the row never shows.
TEST_F(RunTest, RetryingAFailedWebSourceKeepsItsLogin)
{
    const std::string address = "http://me:s3cret@127.0.0.1:9/bad.ppt";
    Options("Source=" + address + "\r\nTarget=" + Out());
    Controller->Convert();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    Controller->RetryFailed();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    TztBatch* retried = Controller->Batch();
    ASSERT_NE(retried, nullptr);
    ASSERT_EQ(retried->Count(), 1);
    const TztNode& row = *retried->LockNodes().front();
    const std::string asked = row.Address, shown = row.FileName;
    retried->UnlockNodes();
    EXPECT_EQ(asked, address);
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
}

TEST_F(RunTest, NamesAreBytesFromTheOptionsToTheDisk)
{
    const std::string folder = Root + "d\xe9" "cks/"; // not valid UTF-8
    fs::create_directories(folder);
    std::ofstream(folder + "caf\xe9.ppt") << "deck";
    const std::string target = Root + "out-\xe9/";
    Options("Source=" + folder + "*.ppt\r\nTarget=" + target + "\r\nRunAndClose=true");
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    EXPECT_EQ(Controller->ExitStatus(), 0);
    EXPECT_TRUE(fs::exists(target + "caf\xe9.pptx"));
    EXPECT_EQ(Gate->Conversions.count(folder + "caf\xe9.ppt"), 1u);
}

} // namespace
