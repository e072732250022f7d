// Files that stop the office engine: tried once more on a fresh host, then quarantined, passed
// over by later daemon cycles without an engine start, listed in the summary and in the list file.
// The engine is the real converter driving a stand-in host that crashes on one file.
#include "run_fixture.h"
#include "deckcvt/base/ztFileUtils.h"

#include "deckcvt/convert/ztQuarantine.h"
#include "platform/ztOfficeHost.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

int Lines(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        if (at == 0 || text[at - 1] == '\n')
            ++n;
    return n;
}

class QuarantineTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        setenv("DECKCVT_OFFICEHOST", ZT_BINARY_DIR "/bin/slow_officehost", 1);
        setenv("DECKCVT_STANDIN_CRASH", "crash", 1);
        setenv("DECKCVT_STANDIN_LOG", (Root + "host.log").c_str(), 1);
        setenv("XDG_CACHE_HOME", (Root + "cache").c_str(), 1);
        RegisterOfficeHostClass();
        MakeController(nullptr);
    }
    void TearDown() override
    {
        RunTest::TearDown();
        for (const char* name : {"DECKCVT_OFFICEHOST", "DECKCVT_STANDIN_CRASH", "DECKCVT_STANDIN_LOG", "XDG_CACHE_HOME"})
            unsetenv(name);
    }

    // The rows of the current batch, by file.
    std::map<std::string, BatchRow> Rows() { return RowsByFile(*Controller->Batch()); }
};

TEST_F(QuarantineTest, AFileThatStopsTheEngineTwiceIsQuarantinedAndPassedOverLater)
{
    const std::string crash = Make("in/crash.ppt"), good = Make("in/good.ppt");
    const std::string list = Root + "quarantine.txt";
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000\r\nIsOverwrite=skip\r\nQuarantineFile=" +
            list);
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));

    auto rows = Rows();
    EXPECT_EQ(rows[crash].Outcome(), std::make_pair(2, std::string(TztQuarantine::SkippedText)));
    EXPECT_EQ(rows[good].Status, 1);
    EXPECT_EQ(Lines(TztFileUtils::ReadFileText(Root + "host.log"), "open " + crash), 2) << "tried once more on a fresh host";
    EXPECT_EQ(TztFileUtils::ReadFileText(list), crash + "\n");
    EXPECT_NE(Printed().find("Quarantined (they stopped the office engine twice):\n  " + crash + "\n"),
              std::string::npos)
        << Printed();

    const std::string hostLog = TztFileUtils::ReadFileText(Root + "host.log");
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    rows = Rows();
    EXPECT_EQ(rows[crash].Outcome(), std::make_pair(2, std::string(TztQuarantine::SkippedText)));
    EXPECT_EQ(TztFileUtils::ReadFileText(Root + "host.log"), hostLog) << "no engine started for the quarantined file";
    EXPECT_EQ(TztFileUtils::ReadFileText(list), crash + "\n") << "listed once";
    Controller->Stop();

    // A later run reads the list.
    TztQuarantine later;
    later.UseFile(list);
    EXPECT_TRUE(later.Holds(crash));
    EXPECT_FALSE(later.Holds(good));
}

// A file that needs more memory than a host may use is no crash: its row says so, it is tried
// on a fresh host but never quarantined, and a raised limit converts it.
TEST_F(QuarantineTest, AFileThatNeedsMoreMemoryIsNotQuarantinedAndARaisedLimitConvertsIt)
{
    setenv("DECKCVT_STANDIN_BIG", "big", 1);
    setenv("DECKCVT_STANDIN_BIG_MIB", "500", 1);
    setenv("DECKCVT_ENGINE_MEMORY", "100", 1);
    const std::string big = Make("in/big.ppt");
    const std::string list = Root + "quarantine.txt";
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=1000\r\nIsOverwrite=skip\r\nQuarantineFile=" +
            list);
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    EXPECT_EQ(Rows()[big].Outcome(),
              std::make_pair(2, std::string("The presentation needs more memory than the office engine may use (100 MiB).")));
    EXPECT_EQ(Lines(TztFileUtils::ReadFileText(Root + "host.log"), "open " + big), 2) << "tried once more on a fresh host";
    EXPECT_FALSE(std::ifstream(list).good()) << "nothing quarantined";
    EXPECT_EQ(Printed().find("Quarantined"), std::string::npos) << Printed();

    setenv("DECKCVT_ENGINE_MEMORY", "1000", 1);
    Clock.Advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 2; }));
    EXPECT_EQ(Rows()[big].Outcome(), std::make_pair(1, Out() + "big.pptx"));
    Controller->Stop();
    for (const char* name : {"DECKCVT_STANDIN_BIG", "DECKCVT_STANDIN_BIG_MIB", "DECKCVT_ENGINE_MEMORY"})
        unsetenv(name);
}

TEST_F(QuarantineTest, AFileThatStopsTheEngineOnceIsConvertedOnTheSecondTry)
{
    // The stand-in crashes on its first start only: the file is converted on the fresh host.
    setenv("DECKCVT_STANDIN_CRASH_ONCE", (Root + "crashed").c_str(), 1);
    const std::string crash = Make("in/crash.ppt");
    Options("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=True");
    Controller->StartIfUnattended();
    ASSERT_TRUE(WaitFor([&] { return View.RunsEnded == 1; }));
    unsetenv("DECKCVT_STANDIN_CRASH_ONCE");
    EXPECT_EQ(Rows()[crash].Outcome(), std::make_pair(1, Out() + "crash.pptx"));
    EXPECT_EQ(Lines(TztFileUtils::ReadFileText(Root + "host.log"), "open " + crash), 2);
    EXPECT_EQ(Printed().find("Quarantined"), std::string::npos);
}

} // namespace
