// Real-world presentations through the whole converter: the batch, two workers of the product's
// converter and their office hosts. Good files convert both ways into valid presentations, bad
// files fail with a readable sentence while the rest of the run goes on, and files of other
// presentation kinds are not picked by the default mask.
#include "fixtures/run_plan.h"
#include "engine_fixture.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/convert/ztPptDocument.h"
#include "deckcvt/convert/ztVbaProject.h"
#include "fixtures/vba_project.h"
#include "platform/ztDispatcher.h"
#include "platform/ztOfficeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Corpus = ZT_SOURCE_DIR "/../shared/corpus";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The sorted names of a corpus folder's files whose extension is one of exts (all when empty).
std::vector<std::string> CorpusFiles(const std::string& folder, const std::vector<std::string>& exts = {})
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Corpus / folder)) {
        const std::string ext = Lower(entry.path().extension().string());
        if (entry.is_regular_file() && (exts.empty() || std::find(exts.begin(), exts.end(), ext) != exts.end()))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What is wrong with a written target, or empty when it is a valid presentation of its kind.
std::string TargetFault(const std::string& target)
{
    const std::string ext = Lower(fs::path(target).extension().string());
    if (ext == ".ppt")
        return IsPowerPoint97File(target) ? "" : "not a compound file with a \"PowerPoint Document\" stream";
    const std::string expected = ext == ".pptm" ? PptmMainType : PptxMainType;
    const std::string found = MainContentType(target);
    return found == expected ? "" : "main part has content type \"" + found + "\"";
}

// What is wrong with a failed job's text, or empty when it is a readable sentence.
std::string MessageFault(const std::string& message)
{
    if (message.empty())
        return "empty message";
    for (const unsigned char c : message)
        if (c < 0x20 || c == 0x7F)
            return "control character in \"" + message + "\"";
    if (message == "loadComponentFromURL returned an empty reference")
        return "bare engine text";
    if (!std::isupper(static_cast<unsigned char>(message.front())) || message.find_last_of(".!?") != message.size() - 1)
        return "not a sentence: \"" + message + "\"";
    return {};
}

class CorpusTest : public ::testing::Test {
protected:
    // The hosts' profiles live in the build folder, shared with the other engine tests, so they
    // are created once and reused by every later run instead of once per test process.
    static void SetUpTestSuite()
    {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        SavedCacheHome = previous ? previous : "";
        HadCacheHome = previous != nullptr;
        setenv("XDG_CACHE_HOME", EngineCacheHome, 1);
    }

    static void TearDownTestSuite()
    {
        if (HadCacheHome)
            setenv("XDG_CACHE_HOME", SavedCacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    void SetUp() override
    {
        if (!fs::is_directory(Corpus))
            GTEST_SKIP() << "no corpus at " << Corpus << "; the corpus tests need it";
        ASSERT_FALSE(Temp.Path().empty());
        App = new TztApp(Temp.Path() + "/deckcvt", "");
        Project = new TztProject();
        DeckcvtProfileStep();
        RegisterOfficeHostClass();
        Project->SetOptionValue("ThreadsCount", "2");
        SetMainDispatcher(&Dispatcher);
    }

    void TearDown() override
    {
        SetMainDispatcher(nullptr);
        delete Project;
        Project = nullptr;
        delete App;
        App = nullptr;
    }

    // Copies the named files of a corpus folder into a new folder under Temp; returns its path
    // with a trailing "/".
    std::string CopyIn(const std::string& folder, const std::vector<std::string>& names, const std::string& into)
    {
        const fs::path dir = fs::path(Temp.Path()) / into;
        fs::create_directories(dir);
        for (const auto& name : names)
            fs::copy_file(Corpus / folder / name, dir / name, fs::copy_options::overwrite_existing);
        return dir.string() + "/";
    }

    std::string Out() const { return Temp.Path() + "/out/"; }

    // Converts the batch's jobs into Out() with the product's converter chain and waits for
    // every worker to end.
    void Run(TztBatch& batch)
    {
        PlanFromStore(batch);
        auto head = TztConvertor::CreateForBatch(batch, Out(), [](TztBatch&, TztNode&) {});
        int finished = 0;
        head->SetFinishHandler([&] { ++finished; });
        head->Start();
        const bool ended = Dispatcher.WaitFor(
            [&] {
                if (finished < head->StartedCount())
                    return false;
                for (auto worker = head; worker; worker = worker->NextWorker())
                    if (!worker->Finished())
                        return false;
                return true;
            },
            10 * 60 * 1000);
        ASSERT_TRUE(ended) << "the run did not end";
    }

    // Every job of the batch, after a run.
    static std::vector<TztNode*> Jobs(TztBatch& batch)
    {
        std::vector<TztNode*> jobs;
        for (const auto& node : batch.LockNodes())
            jobs.push_back(node.get());
        batch.UnlockNodes();
        return jobs;
    }

    // Checks that the job converted its file into Out() under target's name.
    void ExpectConverted(const TztNode& job, const std::string& target)
    {
        SCOPED_TRACE(job.FileName);
        const std::string path = Out() + target;
        if (job.Status != 1 || job.Message != path) {
            ADD_FAILURE() << "not converted (status " << job.Status << "): " << job.Message;
            return;
        }
        const std::string fault = TargetFault(path);
        EXPECT_TRUE(fault.empty()) << target << ": " << fault;
    }

    static std::string TargetOf(const std::string& source)
    {
        const std::string ext = Lower(fs::path(source).extension().string());
        return fs::path(source).stem().string() + (ext == ".ppt" ? ".pptx" : ".ppt");
    }

    EngineTempDir Temp;
    TztLoopDispatcher Dispatcher;

    static inline std::string SavedCacheHome;
    static inline bool HadCacheHome = false;
};

TEST_F(CorpusTest, GoodFilesConvertBothWaysIntoValidPresentations)
{
    const std::vector<std::string> names = CorpusFiles("good", {".ppt", ".pptx", ".pptm"});
    ASSERT_FALSE(names.empty());
    TztBatch batch;
    batch.StartSearch(CopyIn("good", names, "good"), Out(), Project->SourceMask, false);
    Run(batch);

    const std::vector<TztNode*> jobs = Jobs(batch);
    ASSERT_EQ(jobs.size(), names.size());
    for (const TztNode* job : jobs)
        ExpectConverted(*job, TargetOf(fs::path(job->FileName).filename().string()));
    EXPECT_EQ(batch.SucceededCount(), static_cast<int32_t>(names.size()));
    EXPECT_EQ(batch.FailedCount(), 0);
}

TEST_F(CorpusTest, PptBecomesMacroEnabledWhenAsked)
{
    Project->SetOptionValue("MacroEnabled", "True");
    TztBatch batch;
    batch.AddFile(CopyIn("good", {"SimpleMacro.ppt"}, "macro") + "SimpleMacro.ppt");
    Run(batch);

    const std::vector<TztNode*> jobs = Jobs(batch);
    ASSERT_EQ(jobs.size(), 1u);
    ExpectConverted(*jobs[0], "SimpleMacro.pptm");
}

TEST_F(CorpusTest, MacrosAreKeptBothWaysInEveryFileThatHasThem)
{
    // The files with a VBA project, each with its modules' sources.
    std::vector<std::string> names;
    std::vector<std::map<std::string, std::string>> modules;
    for (const std::string& name : CorpusFiles("good", {".ppt", ".pptm"})) {
        const std::string path = (Corpus / "good" / name).string();
        std::string project;
        try {
            project = Lower(fs::path(name).extension().string()) == ".ppt" ? TztPptDocument(path).VbaProject()
                                                                            : MacrosOf(path).project;
        } catch (const std::runtime_error&) {
            continue; // records the engine reads its own way
        }
        if (project.empty())
            continue;
        names.push_back(name);
        modules.push_back(TztVbaProject(project).Modules());
    }
    ASSERT_FALSE(names.empty());
    Project->SetOptionValue("MacroEnabled", "True");
    TztBatch batch;
    batch.StartSearch(CopyIn("good", names, "macros"), Out(), Project->SourceMask, false);
    Run(batch);

    const std::vector<TztNode*> jobs = Jobs(batch);
    ASSERT_EQ(jobs.size(), names.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string target = fs::path(names[i]).stem().string() +
                                   (Lower(fs::path(names[i]).extension().string()) == ".ppt" ? ".pptm" : ".ppt");
        ExpectConverted(*jobs[i], target);
        EXPECT_TRUE(jobs[i]->Notes.empty()) << jobs[i]->ResultText();
        const std::string written = Out() + target;
        const std::string project = fs::path(target).extension() == ".ppt" ? TztPptDocument(written).VbaProject()
                                                                            : MacrosOf(written).project;
        const TztVbaProject kept(project);
        EXPECT_TRUE(kept.Valid()) << kept.Problem();
        EXPECT_EQ(kept.Modules(), modules[i]);
    }
}

TEST_F(CorpusTest, BadFilesFailWithReadableMessagesAndTheRunGoesOn)
{
    const std::vector<std::string> bad = CorpusFiles("bad");
    ASSERT_FALSE(bad.empty());
    const std::string good = "with_textbox.ppt";
    const std::string in = CopyIn("bad", bad, "bad");
    CopyIn("good", {good}, "bad");
    // The good file comes last, so it is handed out after the failures.
    TztBatch batch;
    for (const auto& name : bad)
        batch.Add(in + name);
    batch.AddFile(in + good);
    Run(batch);

    const std::vector<TztNode*> jobs = Jobs(batch);
    ASSERT_EQ(jobs.size(), bad.size() + 1);
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        EXPECT_EQ(jobs[i]->Status, 2) << "message: " << jobs[i]->Message;
        const std::string fault = MessageFault(jobs[i]->Message);
        EXPECT_TRUE(fault.empty()) << fault;
        EXPECT_FALSE(fs::exists(Out() + TargetOf(bad[i]))) << "a failed job left a target";
    }
    ExpectConverted(*jobs.back(), TargetOf(good));
    EXPECT_EQ(batch.FailedCount(), static_cast<int32_t>(bad.size()));
    EXPECT_EQ(batch.SucceededCount(), 1);
}

TEST_F(CorpusTest, DefaultMaskLeavesOtherPresentationKindsOut)
{
    const std::vector<std::string> other = CorpusFiles("other");
    ASSERT_FALSE(other.empty());
    const std::string in = CopyIn("other", other, "other");
    // One file the mask does select, so an empty queue cannot come from a search that saw nothing.
    CopyIn("good", {"SampleShow.pptx"}, "other");
    TztBatch batch;
    batch.StartSearch(in, Out(), Project->SourceMask, false);
    batch.WaitFor();

    const std::vector<TztNode*> jobs = Jobs(batch);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->FileName, in + "SampleShow.pptx");
}

} // namespace
