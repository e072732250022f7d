#include "convert_fixture.h"

#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "fixtures/presentation_files.h"
#include "fixtures/web_server.h"
#include "fixtures/vba_project.h"
#include "fixtures/run_plan.h"

#include <filesystem>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <set>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// How a stand-in tool behaves: absent, writing the target, writing nothing, or writing a short
// text and exiting 3.
enum class Tool { Missing, Writes, WritesNothing, WritesText };

class DeckcvtTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        registration = std::make_unique<FakeEngineRegistration>(engine);
    }
    void TearDown() override
    {
        registration.reset();
        ConvertTest::TearDown();
    }

    void UsePack(Tool pack)
    {
        MocnvPath = pack == Tool::Missing ? std::string() : Root + "pack/Moc0.exe";
        if (pack != Tool::Missing)
            WriteTool(pack);
    }
    void UsePpt2x(Tool ppt2x)
    {
        if (ppt2x == Tool::Missing)
            fs::remove(Root + "ppt2x/ppt2x");
        else
            WriteTool(ppt2x, Root + "ppt2x/ppt2x", "from ppt2x");
    }
    void WriteTool(Tool tool, const std::string& path = std::string(), const std::string& mark = "from moc")
    {
        const std::string& at = path.empty() ? MocnvPath : path;
        if (tool == Tool::WritesText)
            ConvertTest::WriteTool(at, "Error: unsupported format.\n", 3, true);
        else
            ConvertTest::WriteTool(at, tool == Tool::Writes ? mark : "");
    }

    // Converts the given sources (file-list jobs) into Root + "out/"; returns the jobs.
    std::vector<TztNode*> Convert(TztBatch& batch, const std::vector<std::string>& sources)
    {
        for (size_t i = 0; i + 1 < sources.size(); ++i)
            batch.Add(sources[i]);
        batch.AddFile(sources.back());
        Run(batch, Root + "out/");
        std::vector<TztNode*> nodes;
        for (auto& node : batch.LockNodes())
            nodes.push_back(node.get());
        batch.UnlockNodes();
        return nodes;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::unique_ptr<FakeEngineRegistration> registration;
};

struct EngineCase {
    std::string name;
    std::string source; // under in/
    bool macro = false;
    std::string version;
    bool registered = true;
    std::string createError, openError, saveError;
    Tool pack = Tool::Missing;
    Tool ppt2x = Tool::Missing;
    // Expected
    std::string target;  // under out/
    int status;
    std::string message; // "<target>" for the target path
    std::string content; // of the target afterwards; "older" when it was kept
    int format = 0;      // of the one SaveAs; 0 when none was called
};

TEST_F(DeckcvtTest, EveryPathThroughEngineAndToolsEndsAsExpected)
{
    const std::string open = "Cannot open the presentation: the file is damaged";
    const std::string save = "Cannot save the presentation: disk full";
    const std::string start = "The office engine could not start";
    const std::string cnv2x = "Cnv2x Failed! Did you install .NET 2.0?";
    const EngineCase cases[] = {
        {.name = "pptx to ppt", .source = "a.pptx", .version = "16.0", .target = "a.ppt",
         .status = 1, .message = "<target>", .content = "engine", .format = 1},
        {.name = "ppt to pptx", .source = "a.ppt", .version = "16.0", .target = "a.pptx",
         .status = 1, .message = "<target>", .content = "engine", .format = 24},
        {.name = "ppt to pptm", .source = "a.PPT", .macro = true, .version = "120",
         .target = "a.pptm", .status = 1, .message = "<target>", .content = "engine", .format = 25},
        {.name = "old engine, ppt target, no pack", .source = "a.pptx", .version = "11.0",
         .ppt2x = Tool::Writes, .target = "a.ppt", .status = 2, .content = "older"},
        {.name = "old engine, pptx target, ppt2x", .source = "a.ppt", .version = "11.0",
         .ppt2x = Tool::Writes, .target = "a.pptx", .status = 1, .message = "<target>", .content = "from ppt2x"},
        {.name = "no engine class, pack converts", .source = "a.pptx", .version = "16.0", .registered = false,
         .pack = Tool::Writes, .target = "a.ppt", .status = 1, .message = "<target>", .content = "from moc"},
        {.name = "no engine class, nothing else", .source = "a.pptx", .version = "16.0", .registered = false,
         .ppt2x = Tool::Writes, .target = "a.ppt", .status = 2,
         .message = "Class not registered: " + std::string(PowerPointClassId), .content = "older"},
        {.name = "engine cannot start, ppt target", .source = "a.pptx", .version = "16.0",
         .createError = start, .pack = Tool::WritesNothing, .ppt2x = Tool::Writes, .target = "a.ppt", .status = 2,
         .message = start, .content = "older"},
        {.name = "open fails, ppt target", .source = "a.pptx", .version = "16.0",
         .openError = open, .pack = Tool::WritesNothing, .target = "a.ppt", .status = 2, .message = open,
         .content = "older"},
        {.name = "open fails, pack converts", .source = "a.pptx", .version = "16.0",
         .openError = open, .pack = Tool::Writes, .target = "a.ppt", .status = 1, .message = "<target>",
         .content = "from moc"},
        {.name = "save fails, tools fail", .source = "a.ppt", .version = "16.0",
         .saveError = save, .pack = Tool::WritesNothing, .ppt2x = Tool::WritesNothing, .target = "a.pptx",
         .status = 2, .message = cnv2x, .content = "older", .format = 24},
        {.name = "save fails, pack fails, no ppt2x", .source = "a.ppt", .version = "16.0",
         .saveError = save, .pack = Tool::WritesNothing, .target = "a.pptx", .status = 2, .message = save,
         .content = "older", .format = 24},
        {.name = "save fails, ppt2x converts", .source = "a.ppt", .macro = true, .version = "16.0",
         .saveError = save, .ppt2x = Tool::Writes, .target = "a.pptm", .status = 1,
         .message = "<target>", .content = "from ppt2x", .format = 25},
        {.name = "ppt2x writes a text", .source = "a.ppt", .version = "16.0", .saveError = save,
         .ppt2x = Tool::WritesText, .target = "a.pptx", .status = 2,
         .message = "ppt2x wrote a damaged file: it is not a complete Open XML package.", .content = "older",
         .format = 24},
        {.name = "pack writes a text, ppt target", .source = "a.pptx", .version = "16.0",
         .openError = open, .pack = Tool::WritesText, .target = "a.ppt", .status = 2, .message = open,
         .content = "older"},
        {.name = "pack writes a text, ppt2x converts", .source = "a.ppt", .version = "16.0",
         .openError = open, .pack = Tool::WritesText, .ppt2x = Tool::Writes, .target = "a.pptx", .status = 1,
         .message = "<target>", .content = "from ppt2x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->VersionText = c.version;
        engine->CreateError = c.createError;
        engine->OpenError = c.openError;
        engine->SaveError = c.saveError;
        engine->TakeCalls();
        if (!c.registered)
            registration.reset();
        else if (!registration)
            registration = std::make_unique<FakeEngineRegistration>(engine);
        UsePack(c.pack);
        UsePpt2x(c.ppt2x);
        Project->SetOptionValue("MacroEnabled", c.macro ? "True" : "False");
        const std::string target = File("out/" + c.target, "older");

        TztBatch batch;
        const auto nodes = Convert(batch, {File("in/" + c.source)});

        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0]->Status, c.status);
        EXPECT_EQ(nodes[0]->Message, c.message == "<target>" ? target : c.message);
        EXPECT_EQ(Written(target), c.content);
        EXPECT_EQ(batch.SucceededCount(), c.status == 1 ? 1 : 0);
        EXPECT_EQ(batch.Errors(), c.status == 1 ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_TRUE(Leftovers().empty());

        const auto calls = engine->TakeCalls();
        int saves = 0;
        for (const auto& call : calls)
            if (call.rfind("SaveAs ", 0) == 0) {
                ++saves;
                EXPECT_EQ(call.substr(0, call.find(' ', 7)), "SaveAs " + std::to_string(c.format));
                const fs::path temp = call.substr(call.find(' ', 7) + 1);
                EXPECT_EQ(temp.parent_path(), fs::path(target).parent_path());
                EXPECT_EQ(temp.extension(), fs::path(target).extension());
                EXPECT_NE(temp, fs::path(target)) << "the engine writes a temporary file";
            }
        EXPECT_EQ(saves, c.format ? 1 : 0);
        const bool opened = std::count(calls.begin(), calls.end(), "Open " + Root + "in/" + c.source) == 1;
        const bool versionPasses = c.version != "11.0" && c.registered && c.createError.empty();
        EXPECT_EQ(opened, versionPasses);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Close"), versionPasses && c.openError.empty() ? 1 : 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Quit"), versionPasses || c.version == "11.0" ? 1 : 0);
    }
}

TEST_F(DeckcvtTest, DamagedFileFromTheEngineFailsTheJobAndIsNeverPutInPlace)
{
    struct Case {
        std::string name, source;
        bool macro;
        std::string bytes, target;
    };
    const std::string pptx = WrittenPresentation(24, "new");
    const std::string pptm = WrittenPresentation(25, "new");
    const std::vector<Case> cases = {
        {"cut off", "a.ppt", false, pptx.substr(0, pptx.size() - 10), "a.pptx"},
        {"wrong type for a macro-enabled target", "b.ppt", true, OpenXmlPresentation("application/xml"), "b.pptm"},
        {"macro-enabled target cut off", "d.ppt", true, pptm.substr(0, pptm.size() - 10), "d.pptm"},
        {"no presentation at all", "c.pptx", false, "engine", "c.ppt"},
    };
    UsePack(Tool::Missing);
    UsePpt2x(Tool::Missing);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project->SetOptionValue("MacroEnabled", c.macro ? "True" : "False");
        engine->SaveBytes = c.bytes;
        const std::string target = File("out/" + c.target, "older");
        TztBatch batch;
        const auto nodes = Convert(batch, {File("in/" + c.source)});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0]->Status, 2);
        EXPECT_EQ(nodes[0]->Message.rfind("The office engine wrote a damaged file: ", 0), 0u) << nodes[0]->Message;
        EXPECT_EQ(Read(target), "older");
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(DeckcvtTest, VerifyComparesTheSlideCountsOfSourceAndWrittenFile)
{
    UsePack(Tool::Missing);
    UsePpt2x(Tool::Missing);
    // The stand-in drops a slide: every file it wrote itself has 2 slides, the sources 3.
    engine->Slides = [&](const std::string& file) { return file.rfind(Root + "out/", 0) == 0 ? 2 : 3; };
    struct Case {
        std::string verify;
        int status;
        std::string message; // "<target>" for the target path
        int opens;
    };
    const std::vector<Case> cases = {
        {"True", 2, "The written file has 2 slides, the source 3.", 2},
        {"False", 1, "<target>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verify);
        Project->SetOptionValue("Verify", c.verify);
        const std::string target = File("out/a.pptx", "older");
        engine->TakeCalls();
        TztBatch batch;
        const auto nodes = Convert(batch, {File("in/a.ppt")});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0]->Status, c.status);
        EXPECT_EQ(nodes[0]->Message, c.message == "<target>" ? target : c.message);
        EXPECT_EQ(engine->Count("Open "), c.opens);
        EXPECT_EQ(Written(target), c.status == 1 ? "engine" : "older");
        EXPECT_TRUE(Leftovers().empty());
    }
    // Equal counts pass.
    engine->Slides = [](const std::string&) { return 3; };
    Project->SetOptionValue("Verify", "True");
    TztBatch batch;
    EXPECT_EQ(Convert(batch, {File("in/b.ppt")})[0]->Status, 1);

    // A tool's file is verified the same way: the engine's save fails, and ppt2x drops a slide.
    engine->Slides = [&](const std::string& file) { return file.rfind(Root + "out/", 0) == 0 ? 2 : 3; };
    engine->SaveError = "Cannot save the presentation: disk full";
    UsePpt2x(Tool::Writes);
    const std::string target = File("out/c.pptx", "older");
    TztBatch toolBatch;
    const auto nodes = Convert(toolBatch, {File("in/c.ppt")});
    EXPECT_EQ(nodes[0]->Message, "The written file has 2 slides, the source 3.");
    EXPECT_EQ(Written(target), "older");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(DeckcvtTest, SkippedJobNeverReachesTheEngine)
{
    Project->SetOptionValue("IsOverwrite", "skip");
    File("out/a.ppt", "older");
    TztBatch batch;
    const auto nodes = Convert(batch, {File("in/a.pptx")});
    EXPECT_EQ(nodes[0]->Status, 1);
    EXPECT_EQ(nodes[0]->Message, "");
    EXPECT_EQ(engine->Applications, 0);
    EXPECT_EQ(batch.SucceededCount(), 0);
    EXPECT_EQ(Written(Root + "out/a.ppt"), "older");
}

TEST_F(DeckcvtTest, EachWorkerHasItsServerAndAFreshReferencePerJob)
{
    Project->SetOptionValue("ThreadsCount", "3");
    engine->OpensTogether = 3; // every worker holds a job at the same time
    std::mutex countsLock;
    std::vector<std::string> counts;
    TztPowerPointOle::AddUsageCount = [&](const std::string& counter, int32_t value, int32_t step) {
        std::lock_guard<std::mutex> lock(countsLock);
        counts.push_back(counter + "=" + std::to_string(value) + "+" + std::to_string(step));
    };
    TztBatch batch;
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(File("in/" + std::to_string(i) + ".ppt"));
    const auto nodes = Convert(batch, sources);
    EXPECT_EQ(engine->Servers, 3);
    EXPECT_EQ(engine->Applications, 6);
    EXPECT_EQ(engine->Count("Quit"), 3);
    TztPowerPointOle::AddUsageCount = nullptr;
    EXPECT_EQ(counts, std::vector<std::string>(6, "W=16+1"));
    EXPECT_EQ(batch.SucceededCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Written(Root + "out/" + std::to_string(i) + ".pptx"), "engine");
}

TEST_F(DeckcvtTest, EngineQuitsBeforeTheFinishNotification)
{
    TztBatch batch;
    batch.AddFile(File("in/a.ppt"));
    PlanFromStore(batch);
    auto head = TztConvertor::CreateForBatch(batch, Root + "out/", [](TztBatch&, TztNode&) {});
    int quitsSeen = -1;
    head->SetFinishHandler([&] { quitsSeen = engine->Count("Quit"); });
    head->Start();
    ASSERT_TRUE(Dispatcher.WaitFor([&] { return quitsSeen >= 0; }, 60000));
    ASSERT_TRUE(ChainFinished(head));
    EXPECT_EQ(quitsSeen, 1);
}

TEST_F(DeckcvtTest, AfterConvertOptionsApplyToConvertedFilesOnly)
{
    struct AfterCase {
        bool keepTime, deleteSource, fails;
    };
    const AfterCase cases[] = {
        {true, false, false}, {false, true, false}, {true, true, true}, {false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("keep=" + std::to_string(c.keepTime) + " delete=" + std::to_string(c.deleteSource) +
                     " fails=" + std::to_string(c.fails));
        Project->SetOptionValue("KeepFileTime", c.keepTime ? "1" : "0");
        Project->SetOptionValue("DeleteSource", c.deleteSource ? "1" : "0");
        engine->OpenError = c.fails ? "Cannot open the presentation" : "";
        const std::string source = File("in/a.pptx");
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), old, 0), 0);
        fs::remove(Root + "out/a.ppt");

        TztBatch batch;
        const auto nodes = Convert(batch, {source});
        EXPECT_EQ(nodes[0]->Status, c.fails ? 2 : 1);
        EXPECT_EQ(fs::exists(source), c.fails || !c.deleteSource);
        if (!c.fails) {
            struct stat st {};
            ASSERT_EQ(stat((Root + "out/a.ppt").c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec == 1000000000, c.keepTime);
        }
    }
}

TEST(DeckcvtVersion, VersionTextBecomesTheMajorVersion)
{
    const std::pair<std::string, int32_t> cases[] = {
        {"12.0", 12}, {"120", 12}, {"16", 16}, {"11.0", 11}, {"16.0", 16}, {"20", 20}, {" 14.0 ", 14},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(TztPowerPointOle::ParseVersion(text), version) << text;
    for (const std::string text : {"", "abc", "16.0.1"})
        EXPECT_THROW(TztPowerPointOle::ParseVersion(text), std::invalid_argument) << text;
}

// A web address is fetched into a hidden file in the target folder and converted from there by
// the format its bytes show, whatever its address says; the fetched file is gone afterwards.
// Different addresses never share a target, and no row, message or file name holds the
// password of an address. An address that cannot be fetched never reaches the engine.
TEST_F(DeckcvtTest, WebSourceIsFetchedConvertedByItsBytesAndItsCopyRemoved)
{
    engine->EchoSource = true;
    fs::create_directories(Root + "out");
    struct WebCase {
        std::string path;   // on the server
        int sourceFormat;   // of the bytes the server sends
        int savedFormat;    // the engine is asked for
        std::string ext;    // of the target
    };
    const WebCase cases[] = {
        {"/decks/deck.pptx?download=1", 24, 1, ".ppt"},
        {"/get?id=5", 1, 24, ".pptx"},
        {"/get?id=6", 1, 24, ".pptx"},
        {"/talk.ppt", 24, 1, ".ppt"}, // an Open XML package behind a ".ppt" name
    };
    std::set<std::string> targets;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TztTestWebServer server("200 OK", WrittenPresentation(c.sourceFormat, "web " + c.path));
        const std::string address = "http://reader:s3cret@127.0.0.1:" + std::to_string(server.Port()) + c.path;
        TztBatch batch;
        const auto nodes = Convert(batch, {address});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0]->FileName, server.Address(c.path));
        EXPECT_EQ(nodes[0]->Status, 1) << nodes[0]->Message;
        const std::string target = nodes[0]->Message;
        EXPECT_EQ(fs::path(target).extension(), c.ext);
        EXPECT_EQ(target.rfind(Root + "out/__127.0.0.1_" + std::to_string(server.Port()) + "_", 0), 0u) << target;
        EXPECT_EQ(Written(target), "from web " + c.path);
        EXPECT_EQ(engine->Count("SaveAs " + std::to_string(c.savedFormat) + " "), 1);
        EXPECT_NE(server.Requests().at(0).find("Authorization: Basic cmVhZGVyOnMzY3JldA=="), std::string::npos);
        targets.insert(target);
        engine->TakeCalls();
    }
    EXPECT_EQ(targets.size(), std::size(cases)) << "every address has a target of its own";
    for (const auto& entry : fs::recursive_directory_iterator(Root))
        EXPECT_EQ(entry.path().string().find("s3cret"), std::string::npos) << entry.path();
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});

    const struct {
        std::string status, body, message;
    } failures[] = {
        {"404 Not Found", "gone", "Cannot fetch \"ADDRESS\": the web server answered with the error 404."},
        {"200 OK", "<html>Sign in first</html>",
         "Cannot convert \"ADDRESS\": the web server sent no presentation (neither a PowerPoint 97-2003 file nor "
         "an Open XML presentation)."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.status);
        TztTestWebServer server(c.status, c.body);
        TztBatch batch;
        const auto nodes = Convert(batch, {"http://reader:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/x.ppt"});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0]->Status, 2);
        std::string message = c.message;
        message.replace(message.find("ADDRESS"), 7, server.Address("/x.ppt"));
        EXPECT_EQ(nodes[0]->Message, message);
    }
    EXPECT_EQ(engine->Count("Open"), 0);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A tool's conversion holds no lock over the batch: another worker converts and reports its file
// meanwhile, and that report is what lets the tool finish (it gives up after 20 seconds).
TEST_F(DeckcvtTest, AToolThatRunsHoldsUpNoOtherWorker)
{
    const std::string release = Root + "release";
    File("pack/converted.pptx", WrittenPresentation(24, "from moc"));
    MocnvPath = File("pack/Moc0.exe", "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\nn=0\n"
                                      "while [ ! -e '" + release + "' ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\n"
                                      "[ -e '" + release + "' ] && cat '" + Root + "pack/converted.pptx' > \"$last\"\n");
    fs::permissions(MocnvPath, fs::perms::owner_all);
    engine->OnSave = [](const std::string& source) {
        if (source.find("slow") != std::string::npos)
            throw EOleError("Cannot save the presentation: the engine gave up");
    };
    Project->SetOptionValue("ThreadsCount", "2");
    TztBatch batch;
    batch.Add(File("in/slow.ppt"));
    batch.AddFile(File("in/quick.ppt"));
    Run(batch, Root + "out/", [&](TztBatch&, TztNode& node) {
        if (node.FileName == Root + "in/quick.ppt" && node.Status == 1)
            std::ofstream(release) << "done";
    });
    std::map<std::string, std::pair<int, std::string>> rows;
    for (auto& node : batch.LockNodes())
        rows[node->FileName] = {node->Status, node->Message};
    batch.UnlockNodes();
    EXPECT_EQ(rows[Root + "in/quick.ppt"], std::make_pair(1, Root + "out/quick.pptx"));
    EXPECT_EQ(rows[Root + "in/slow.ppt"], std::make_pair(1, Root + "out/slow.pptx"));
    EXPECT_EQ(Written(Root + "out/slow.pptx"), "from moc");
}

// Only "http://" and "https://" begin a web address: a local file whose name begins with "http"
// is converted as the file it is.
TEST_F(DeckcvtTest, LocalFileNamedLikeAnAddressIsConvertedAsAFile)
{
    File("in/HTTP2 overview.ppt", "local deck");
    File("in/http:x.ppt", "colon deck");
    engine->EchoSource = true;
    const fs::path before = fs::current_path();
    fs::current_path(Root + "in");
    TztBatch batch;
    const auto nodes = Convert(batch, {"HTTP2 overview.ppt", "http:x.ppt"});
    fs::current_path(before);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->Message, Root + "out/HTTP2 overview.pptx");
    EXPECT_EQ(Written(Root + "out/HTTP2 overview.pptx"), "from local deck");
    EXPECT_EQ(nodes[1]->Message, Root + "out/http:x.pptx");
    EXPECT_EQ(Written(Root + "out/http:x.pptx"), "from colon deck");
}

TEST_F(DeckcvtTest, ProfileStepMakesThisProduct)
{
    EXPECT_EQ(Project->SourceMask, "*.ppt?");
    EXPECT_EQ(Project->SourceFilter, "PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx");
    EXPECT_EQ(Project->TargetExt, ".ppt");
    EXPECT_EQ(Project->OpenXmlExt, ".pptx");
    EXPECT_EQ(Project->MacroExt, ".pptm");
    EXPECT_EQ(Project->ProductId, "deckcvt");
    EXPECT_EQ(Project->ProjectExt, ".batch-deckcvt");
    EXPECT_EQ(Project->ProjectFilter, "Slidewright Project|*.batch-deckcvt");
    EXPECT_EQ(Project->ProductTitle, "Slidewright Converter");
    EXPECT_EQ(Project->ProductVersion, "2010.2.515.1416");
    EXPECT_TRUE(SkipOwnerFiles);
    TztBatch batch;
    PlanFromStore(batch);
    const auto worker = Project->ConvertorClass(batch, [](TztBatch&, TztNode&) {}, 1);
    EXPECT_NE(dynamic_cast<TztDeckcvt*>(worker.get()), nullptr);
}

} // namespace

TEST_F(DeckcvtTest, WhatTheEngineCouldNotKeepIsNotedOnAConvertedJob)
{
    UsePack(Tool::Missing);
    UsePpt2x(Tool::Missing);
    Project->SetOptionValue("MacroEnabled", "False");
    engine->SaveBytes = WrittenPresentation(24, "new");
    TztBatch batch;
    const auto nodes = Convert(batch, {File("in/macros.ppt", PptWithVba(VbaProjectBytes(SampleModules()))),
                                       File("in/plain.ppt", PptWithVba(""))});
    ASSERT_EQ(nodes.size(), 2u);
    const std::string note = "The macros were not kept: a .pptx file cannot hold them (the option MacroEnabled makes a .pptm).";
    EXPECT_EQ(nodes[0]->Status, 1);
    EXPECT_EQ(nodes[0]->Message, Root + "out/macros.pptx"); // the target, as before
    EXPECT_EQ(nodes[0]->Notes, std::vector<std::string>{note});
    EXPECT_EQ(nodes[0]->ResultText(), Root + "out/macros.pptx; " + note);
    EXPECT_EQ(nodes[1]->Status, 1);
    EXPECT_TRUE(nodes[1]->Notes.empty());
    EXPECT_EQ(nodes[1]->ResultText(), Root + "out/plain.pptx");
    EXPECT_EQ(batch.SucceededCount(), 2);
}

TEST_F(DeckcvtTest, MediaOfAPptxGoBesideTheFinalTargetAndAJobThatCannotCopyThemKeepsItsSource)
{
    UsePack(Tool::Missing);
    UsePpt2x(Tool::Missing);
    Project->SetOptionValue("DeleteSource", "1");
    // What the engine writes for any source: the project's ten-slide deck, without media.
    engine->SaveBytes = Read(ZT_SOURCE_DIR "/tests/fixtures/decks/transitions.ppt");
    const std::string deck = Read(ZT_SOURCE_DIR "/tests/fixtures/decks/media.pptx"); // a WAV, an AVI
    const struct {
        const char* name;
        bool blocked; // a file holds the media folder's name
        int status;
        std::string result; // "<target>" for the target path
    } cases[] = {
        {"copied", false, 1, "<target>; 1 video was linked beside the target (in \"talk_media/\"), not embedded."},
        {"media folder taken by a file", true, 2,
         "The sounds and videos of \"talk.ppt\" cannot be copied into \"<out>talk_media/\": something other than a "
         "folder has its name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root + "out");
        if (c.blocked)
            File("out/talk_media", "a file");
        const std::string source = File("in/talk.pptx", deck);
        TztBatch batch;
        const auto nodes = Convert(batch, {source});
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0]->Status, c.status);
        std::string result = c.result;
        for (const auto& [mark, text] : {std::pair<std::string, std::string>{"<target>", Root + "out/talk.ppt"},
                                         {"<out>", Root + "out/"}})
            if (result.find(mark) != std::string::npos)
                result.replace(result.find(mark), mark.size(), text);
        EXPECT_EQ(nodes[0]->ResultText(), result);
        EXPECT_EQ(fs::exists(source), c.status != 1) << "the source is deleted only once its media are beside the target";
        EXPECT_EQ(fs::exists(Root + "out/talk_media/clip.avi"), c.status == 1);
        EXPECT_EQ(fs::exists(Root + "out/talk.ppt"), c.status == 1);
        EXPECT_TRUE(Leftovers().empty());
    }
}
