// The usage store, the links built from it, and the failure and error reports; a recording
// opener stands in for the desktop.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/window/ztInfo.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const TztInfoSites Sites{"https://slidewright.example", "help@slidewright.example"};
// A new store begins with v=2 and R=1, as building a TztInfo counts one start. That gives c=r1,
// while the v entry of the store stays out of the link. The v shown here is the product version.
const std::string Query = "p=deckcvt&v=2010.2.515.1416&c=r1&i=-1"; // a fresh store, no install id

// Store files hold base64 text. Encoding is kept apart from WriteStore, which writes raw bytes, so
// that tests can also plant damaged files.
std::string Encoded(const std::string& text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// A test works in its own temporary folder, named from the process id and the test name, so test
// processes running side by side do not share a store. App and Project are globals that TztInfo
// depends on, so they are set up before any Make call and freed after the info object.
class InfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("zt_info_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run could carry an old store into this one and change the
        // counts.
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        App = new TztApp((dir / "bin" / "deckcvt").string(), "");
        Project = new TztProject;
        DeckcvtProfileStep();
        storeFile = (dir / "bin" / "deckcvt.ext").string();
    }

    void TearDown() override
    {
        // Freeing the info object may write the store, so this comes while Project and App still
        // exist and before the folder is deleted.
        info.reset();
        delete Project;
        Project = nullptr;
        delete App;
        App = nullptr;
        fs::remove_all(dir);
    }

    // A program folder that does not exist gives the installation number -1.
    TztInfo& Make(const TztInfoSites& sites = Sites, const std::string& installFolder = "/nonexistent/folder")
    {
        // Assigning a new object alone would build it before the old one is destroyed. The old one
        // would then write its store after the new one had read it, and a restart would see
        // outdated counts.
        info.reset();
        info = std::make_unique<TztInfo>(storeFile, installFolder, sites,
                                         [this](const std::string& link) { opened.push_back(link); });
        return *info;
    }

    // Replaces the store file; the store in use goes first, as it writes itself when freed.
    void WriteStore(const std::string& raw)
    {
        info.reset();
        // Deleting first matters because a saved store has no write permission, and opening it for
        // writing could fail. A missing file is no error here.
        fs::remove_all(storeFile);
        std::ofstream(storeFile, std::ios::binary) << raw;
    }

    fs::path dir;
    std::string storeFile;
    std::unique_ptr<TztInfo> info;
    std::vector<std::string> opened;
};

TEST_F(InfoTest, LinksAreBuiltAndOpenedAsWritten)
{
    const std::string root = Sites.SiteRoot;
    // The page is chosen from topic and argument before quotes are stripped: an argument of two
    // quotes still leads to /net/ but yields no a= part. An empty topic without argument gives the
    // bare root, and a named topic keeps its page either way. An empty version drops the whole v=
    // pair instead of leaving it blank.
    struct Case {
        const char* topic;
        std::string argument;
        std::string title;
        std::string version;
        std::string link;
    } cases[] = {
        {.topic = "supports", .argument = "", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = "mailto:help@slidewright.example?subject="
                 "Support required for Slidewright Converter 2010.2.515.1416 - -1"},
        {.topic = "supports", .argument = "", .title = "Tom & Jerry & Co", .version = "2010.2.515.1416",
         .link = "mailto:help@slidewright.example?subject="
                 "Support required for Tom And Jerry & Co 2010.2.515.1416 - -1"},
        {.topic = "download", .argument = "", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "/en/deckcvt/download.htm?" + Query},
        {.topic = "", .argument = "", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "?" + Query},
        {.topic = "", .argument = "ins", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "/net/?a=ins&" + Query},
        {.topic = "", .argument = "uni", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "/net/?a=uni&" + Query},
        {.topic = "download", .argument = "x", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "/en/deckcvt/download.htm?a=x&" + Query},
        {.topic = "", .argument = "say \"hi\"", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "/net/?a=say hi&" + Query},
        {.topic = "", .argument = "ins", .title = "Slidewright Converter", .version = "",
         .link = root + "/net/?a=ins&p=deckcvt&c=r1&i=-1"},
        {.topic = "", .argument = "\"\"", .title = "Slidewright Converter", .version = "2010.2.515.1416",
         .link = root + "/net/?" + Query},
    };
    Make();
    // One info object serves the whole table, so title and version must be read from Project at
    // each call. Neither building nor opening a link counts anything, which is why c=r1 holds in
    // every row.
    for (const Case& c : cases) {
        Project->ProductTitle = c.title;
        Project->ProductVersion = c.version;
        opened.clear();
        EXPECT_EQ(info->BuildLink(c.topic, c.argument), c.link) << c.topic << " " << c.argument;
        EXPECT_TRUE(info->OpenLink(c.topic, c.argument));
        EXPECT_EQ(opened, std::vector<std::string>{c.link});
    }
}

TEST_F(InfoTest, UsageTextFollowsTheStoreOrderAndLeavesOutTheFormat)
{
    // Loading raises R from 4 to 5 for the new start and sets v to 2, both in place, so the order
    // of entries stays. The link then joins R, C and A in lower case as r5c3a12; h and HH remain
    // in the store but are not sent.
    WriteStore(Encoded("R=4\r\nC=3\r\nv=1\r\nA=12\r\nh=7\r\nHH=2\r\n"));
    Make();
    EXPECT_EQ(info->Store(), (std::vector<std::string>{"R=5", "C=3", "v=2", "A=12", "h=7", "HH=2"}));
    EXPECT_EQ(info->BuildLink("", ""), Sites.SiteRoot + "?p=deckcvt&v=2010.2.515.1416&c=r5c3a12&i=-1");
}

TEST_F(InfoTest, InstallIdIsTheProgramFolderTimeOrMinusOne)
{
    Make(Sites, (dir / "bin").string());
    const int32_t id = TztFileUtils::GetFileDosTime((dir / "bin").string(), true, true);
    // Without this check a failed time lookup would also give -1, and the test could not tell a
    // real id from the fallback.
    ASSERT_NE(id, -1);
    EXPECT_EQ(info->InstallId, id);
    EXPECT_NE(info->BuildLink("", "").find("&i=" + std::to_string(id)), std::string::npos);
    // The second object loads the store of the first, so its start count has moved on. For that
    // reason just the i= part of the link is searched.
    Make(Sites, (dir / "missing").string());
    EXPECT_EQ(info->InstallId, -1);
    EXPECT_NE(info->BuildLink("", "").find("&i=-1"), std::string::npos);
}

TEST_F(InfoTest, WithoutSitesLinksAreBuiltButNothingOpens)
{
    Make(TztInfoSites{});
    EXPECT_EQ(info->BuildLink("download", ""), "/en/deckcvt/download.htm?" + Query);
    EXPECT_EQ(info->BuildLink("supports", ""),
              "mailto:?subject=Support required for Slidewright Converter 2010.2.515.1416 - -1");
    for (const char* topic : {"download", "", "supports"}) {
        EXPECT_FALSE(info->CanOpen(topic)) << topic;
        EXPECT_FALSE(info->OpenLink(topic, "ins")) << topic;
    }
    // Counting does not depend on opening: F and E go up although no report reaches the opener.
    info->RunFinished(2, 1, 1, {"Convert Failed!"});
    info->AppException("Unable to create directory");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(info->Value("F"), "1");
    EXPECT_EQ(info->Value("E"), "1");
}

TEST_F(InfoTest, HelpOpensTheManualBesideTheProgramElseTheInstalledOne)
{
    // With no manual on disk HelpFile is empty, yet BuildLink still names the place beside the
    // program. OpenLink therefore has to refuse by itself, without calling the opener.
    Make();
    const std::string beside = (dir / "bin" / "deckcvt.pdf").string();
    const std::string installed = (dir / "share" / "doc" / "slidewright" / "deckcvt.pdf").string();
    EXPECT_EQ(info->HelpFile(), "");
    EXPECT_EQ(info->BuildLink("h", ""), beside);
    EXPECT_FALSE(info->OpenLink("h", ""));
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(info->MissingHelpText().find(installed), std::string::npos) << info->MissingHelpText();

    // The installed copy is created first and opened while it is alone; once both exist, the one
    // beside the program wins. Both appear after Make, so the lookup must run at each call and may
    // not be cached.
    fs::create_directories(fs::path(installed).parent_path());
    std::ofstream(installed) << "%PDF";
    EXPECT_TRUE(info->OpenLink("h", ""));
    std::ofstream(beside) << "%PDF";
    EXPECT_TRUE(info->OpenLink("h", ""));
    EXPECT_EQ(opened, (std::vector<std::string>{installed, beside}));
}

TEST_F(InfoTest, FailureReportCarriesTheRunsDistinctErrors)
{
    TztBatch twoInOne; // the queue keeps each error once, whatever its letter case
    twoInOne.AddError("Convert Failed!");
    twoInOne.AddError("CONVERT FAILED!");
    // The failed count decides whether a report is opened, so errors passed with a count of 0 open
    // nothing. In the report a question mark becomes %3F, and quotes are dropped: the entry x,y
    // comes out bare, although CommaText would put it in quotes.
    struct Case {
        int32_t failed;
        std::vector<std::string> errors;
        std::string report; // empty: nothing opened
    } cases[] = {
        {0, {}, ""},
        {0, {"left from an earlier run"}, ""},
        {2, twoInOne.Errors(), "Convert Failed!"},
        {1, {"Cannot open a?b"}, "Cannot open a%3Fb"},
        {2, {"x,y", "plain"}, "x,y,plain"},
        {1, {"say \"hi\""}, "say hi"},
    };
    Make();
    for (const Case& c : cases) {
        opened.clear();
        info->RunFinished(3, 3 - c.failed, c.failed, c.errors);
        // Only the start of the link is compared, up to p=deckcvt, because the counts after it
        // grow from case to case.
        const std::vector<std::string> expected =
            c.report.empty() ? std::vector<std::string>{}
                             : std::vector<std::string>{Sites.SiteRoot + "/net/?a=err&e=" + c.report + "&p=deckcvt"};
        ASSERT_EQ(opened.size(), expected.size()) << c.report;
        if (!expected.empty())
            EXPECT_EQ(opened[0].substr(0, expected[0].size()), expected[0]);
    }
    // Six runs of 3 files make 18. The failures are 0+0+2+1+2+1 = 6, which leaves 12 successes.
    EXPECT_EQ(info->Value("A"), "18");
    EXPECT_EQ(info->Value("S"), "12");
    EXPECT_EQ(info->Value("F"), "6");
}

TEST_F(InfoTest, CommaTextQuotesAsUsual)
{
    // A space, tab, comma or quote inside an entry puts the entry in quotes, and an inner quote is
    // doubled: q"x becomes "q""x". Other entries stay bare, and an empty list gives empty text.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"q\"x"}, "\"q\"\"x\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"x,y"}, "\"x,y\""},
    };
    for (const auto& [entries, text] : cases)
        EXPECT_EQ(TztInfo::CommaText(entries), text);
}

TEST_F(InfoTest, ErrorHandlerCountsAndReportsTheMessage)
{
    Make();
    info->AppException("Unable to create directory");
    EXPECT_EQ(info->Value("E"), "1");
    ASSERT_EQ(opened.size(), 1u);
    // The e1 in the counts shows that the error is counted before the link is built, so the report
    // includes itself.
    EXPECT_EQ(opened[0], Sites.SiteRoot + "/net/?a=err&e=Unable to create directory&p=deckcvt&v=2010.2.515.1416&c=r1e1&i=-1");
}

// ---- The store ----------------------------------------------------------------------------

TEST_F(InfoTest, AddCountSetsOrAddsAndWritesOnlyChanges)
{
    // A positive number replaces the stored value and delta is ignored; with zero or a negative
    // number, delta is added to what is stored, so 4 with -3 and 2 gives 6. Stored text that is
    // not a number counts as 0. W=x with delta 0 is still written, since the text changes from x
    // to 0.
    struct Case {
        const char* stored; // the entry before, "" for none
        int32_t number;
        int32_t delta;
        const char* value;
        bool written;
    } cases[] = {
        {.stored = "", .number = 12, .delta = 0, .value = "12", .written = true},
        {.stored = "W=12", .number = 12, .delta = 0, .value = "12", .written = false},
        {.stored = "W=11", .number = 12, .delta = 1, .value = "12", .written = true},
        {.stored = "", .number = 0, .delta = 1, .value = "1", .written = true},
        {.stored = "W=4", .number = 0, .delta = 1, .value = "5", .written = true},
        {.stored = "W=4", .number = 0, .delta = 0, .value = "4", .written = false},
        {.stored = "W=x", .number = 0, .delta = 1, .value = "1", .written = true},
        {.stored = "W=x", .number = 0, .delta = 0, .value = "0", .written = true},
        {.stored = "W=4", .number = -3, .delta = 2, .value = "6", .written = true},
    };
    for (const Case& c : cases) {
        WriteStore(Encoded(std::string(c.stored) + "\r\n"));
        Make();
        // Loading counts a start and may write the file. Removing it here means that a file found
        // afterwards was written by AddCount. The check has to come before the object is freed, as
        // that writes too.
        fs::remove(storeFile);
        info->AddCount("W", c.number, c.delta);
        EXPECT_EQ(info->Value("W"), c.value) << c.stored << " " << c.number << " " << c.delta;
        EXPECT_EQ(fs::exists(storeFile), c.written) << c.stored << " " << c.number << " " << c.delta;
    }
}

TEST_F(InfoTest, StoreSurvivesARestartEncodedAndWithoutWritePermission)
{
    Make().AddCount("C", 0, 3);
    // The number 16 wins over the delta 1, so W becomes 16 and not 17.
    info->AddCount("W", 16, 1);
    info.reset();
    const std::string raw = TztFileUtils::ReadFileText(storeFile);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(raw)).toStdString(), "v=2\r\nR=1\r\nC=3\r\nW=16\r\n");
    EXPECT_EQ(fs::status(storeFile).permissions() &
                  (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    // The new object must load a file without write permission and go on from it: R moves from 1
    // to 2 while the order stays.
    Make();
    EXPECT_EQ(info->Store(), (std::vector<std::string>{"v=2", "R=2", "C=3", "W=16"}));
}

TEST_F(InfoTest, UnreadableOrUndecodableStoreStartsEmpty)
{
    // The second case is valid base64 with one stray character. A lenient decoder would skip it
    // and continue at R=10; the store rejects the whole text instead and starts at R=1. The third
    // puts a folder where the file belongs.
    const std::function<void()> damage[] = {
        [this] { WriteStore("@@ not base64 @@"); },
        [this] { WriteStore(Encoded("R=9") + "!"); },
        [this] {
            // This call frees the info object first; otherwise it could write the file again after
            // the removal and block the folder.
            WriteStore("");
            fs::remove(storeFile);
            fs::create_directories(storeFile);
        },
    };
    for (const auto& make : damage) {
        make();
        Make();
        EXPECT_EQ(info->Store(), (std::vector<std::string>{"v=2", "R=1"}));
    }
}

TEST_F(InfoTest, UnwritableStoreKeepsCountingInMemory)
{
    // A plain file in the place of the parent folder makes writing fail even for a user whom
    // permissions do not stop.
    std::ofstream((dir / "blocker").string()) << "a file where a folder should be";
    storeFile = (dir / "blocker" / "deckcvt.ext").string();
    Make();
    EXPECT_FALSE(info->SaveStore());
    info->RunStarted();
    info->RunFinished(4, 3, 1, {"Convert Failed!"});
    EXPECT_EQ(info->Store(), (std::vector<std::string>{"v=2", "R=1", "C=1", "A=4", "S=3", "F=1"}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(InfoTest, CountsFromSeveralThreadsAreNotLost)
{
    Make();
    std::vector<std::thread> threads;
    // 4 threads adding 50 each must give 200. AddCount reads, adds and stores, so two calls
    // overlapping without a lock would lose a count.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i)
                info->AddCount("C", 0, 1);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(info->Value("C"), "200");
}

} // namespace
