/*
 * Implements the converter tests' surroundings: a fake office engine, shell scripts standing in
 * for tools, and a fixture that sets up the application, project and temporary folder. A
 * registered factory makes servers, which make applications, which open presentations; all hold
 * the same FakeEngine, so a test sets behaviour and reads calls in one place. Run plans a batch,
 * starts the worker chain and pumps the dispatcher until the finish notifications are in and the
 * workers have ended.
 */
#include "convert_fixture.h"

#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "fixtures/presentation_files.h"
#include "fixtures/run_plan.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

void FakeEngine::Record(const std::string& call)
{
    // The mutex is not recursive, so callers must not hold Lock when they record.
    std::lock_guard<std::mutex> lock(Lock);
    Calls.push_back(call);
}

std::vector<std::string> FakeEngine::TakeCalls()
{
    std::lock_guard<std::mutex> lock(Lock);
    // The list is left empty, so the next call returns only what was recorded since.
    return std::exchange(Calls, {});
}

int FakeEngine::Count(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(Lock);
    int n = 0;
    // Only a match at position 0 counts. "SaveAs 1" would also count "SaveAs 11 ...", so a format
    // needs its trailing space in the prefix.
    for (const auto& call : Calls)
        n += call.rfind(prefix, 0) == 0;
    return n;
}

namespace {

class FakePresentation : public TztOlePresentation {
public:
    FakePresentation(std::shared_ptr<FakeEngine> engine, std::string source)
        : engine_(std::move(engine)), source_(std::move(source))
    {
    }
    int32_t SlideCount() override { return engine_->Slides(source_); }
    void SaveAs(const std::string& FileName, int32_t Format) override
    {
        engine_->Record("SaveAs " + std::to_string(Format) + " " + FileName);
        // Read before OnSave runs, so a hook that changes or deletes the source does not alter the
        // mark.
        const std::string content = "from " + ConvertTest::Written(source_); // what was opened
        if (engine_->OnSave)
            engine_->OnSave(source_);
        // The partial file is written first, so callers meet a failed save that has left something
        // behind.
        if (!engine_->SaveError.empty()) {
            std::ofstream(FileName) << "partial";
            throw EOleError(engine_->SaveError);
        }
        // SaveBytes wins over EchoSource, which wins over SaveOutput.
        std::ofstream(FileName, std::ios::binary)
            << (!engine_->SaveBytes.empty() ? engine_->SaveBytes
                                            : WrittenPresentation(Format, engine_->EchoSource ? content : engine_->SaveOutput));
    }
    void Close() override { engine_->Record("Close"); }

private:
    std::shared_ptr<FakeEngine> engine_;
    std::string source_;
};

class FakeApplication : public TztOleApplication {
public:
    explicit FakeApplication(std::shared_ptr<FakeEngine> engine) : engine_(std::move(engine)) {}
    std::string Version() override { return engine_->VersionText; }
    void SetVisible(bool) override {}
    void SetWindowState(int32_t) override {}
    std::shared_ptr<TztOlePresentation> Open(const std::string& FileName) override
    {
        engine_->Record("Open " + FileName);
        {
            // Holds early opens until enough have arrived. With OpensTogether 2, the first call
            // waits at Opens 1 and the second raises it to 2 and wakes it. Opens does not fall, so
            // later calls pass at once, as do all with the default 0. The time limit keeps a
            // missing partner from hanging the test.
            std::unique_lock<std::mutex> lock(engine_->Lock);
            ++engine_->Opens;
            engine_->OpenArrived.notify_all();
            engine_->OpenArrived.wait_for(lock, std::chrono::seconds(30),
                                          [&] { return engine_->Opens >= engine_->OpensTogether; });
        }
        // Thrown after the wait, so a failing open still counts as an arrival for the others.
        if (!engine_->OpenError.empty())
            throw EOleError(engine_->OpenError);
        return std::make_shared<FakePresentation>(engine_, FileName);
    }
    void Quit() override { engine_->Record("Quit"); }

private:
    std::shared_ptr<FakeEngine> engine_;
};

class FakeServer : public TztOleServer {
public:
    explicit FakeServer(std::shared_ptr<FakeEngine> engine) : engine_(std::move(engine))
    {
        std::lock_guard<std::mutex> lock(engine_->Lock);
        ++engine_->Servers;
    }
    std::shared_ptr<TztOleApplication> CreateApplication() override
    {
        // A refused creation is not counted in Applications, though its server is already in
        // Servers.
        if (!engine_->CreateError.empty())
            throw EOleError(engine_->CreateError);
        {
            std::lock_guard<std::mutex> lock(engine_->Lock);
            ++engine_->Applications;
        }
        return std::make_shared<FakeApplication>(engine_);
    }

private:
    std::shared_ptr<FakeEngine> engine_;
};

} // namespace

FakeEngineRegistration::FakeEngineRegistration(std::shared_ptr<FakeEngine> engine)
{
    // The factory holds its own reference, so the engine outlives the test's pointer for as long
    // as the class is registered.
    RegisterOleClass(PowerPointClassId, [engine] { return std::make_unique<FakeServer>(engine); });
}

FakeEngineRegistration::~FakeEngineRegistration()
{
    UnregisterOleClass(PowerPointClassId);
}

void ConvertTest::SetUp()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp then replaces the X characters in
    // place.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-convert-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern + "/";
    App = new TztApp(Root + "deckcvt", "");
    Project = new TztProject();
    DeckcvtProfileStep();
    SetMainDispatcher(&Dispatcher);
    // This path is global; clearing it here and in TearDown keeps one test's tool out of the next.
    MocnvPath.clear();
}

void ConvertTest::TearDown()
{
    // Detached before the objects go, and before the fixture's Dispatcher member is destroyed.
    SetMainDispatcher(nullptr);
    delete Project;
    Project = nullptr;
    delete App;
    App = nullptr;
    MocnvPath.clear();
    std::error_code ignored;
    // A test may have taken rights from Root, which would block the removal. Errors are ignored so
    // that cleanup does not throw.
    fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Root, ignored);
}

std::string ConvertTest::File(const std::string& relative, const std::string& content) const
{
    const fs::path full = Root + relative;
    fs::create_directories(full.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is returned.
    std::ofstream(full) << content;
    return full.string();
}

std::string ConvertTest::Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ConvertTest::Written(const std::string& path)
{
    return MarkOf(Read(path));
}

std::vector<std::string> ConvertTest::Leftovers() const
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(Root))
        if (entry.path().filename().string().rfind(".~", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

void ConvertTest::WriteTool(const std::string& path, const std::string& output, int exitCode, bool raw)
{
    fs::create_directories(fs::path(path).parent_path());
    {
        // The inner block closes the script before it can be run; Linux refuses to execute a file
        // still open for writing.
        std::ofstream script(path);
        // The loop logs each argument and leaves the last one in "last", the output file. Path and
        // output are placed between single quotes, so neither may contain one.
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << path << ".args'; last=$a; done\n";
        if (!output.empty() && raw)
            script << "printf '%s' '" << output << "' > \"$last\"\n";
        if (!output.empty() && !raw) {
            // The presentations are made here: a shell script cannot write their bytes. A tool has
            // no macros to keep, so its ".pptm" is a plain presentation.
            for (const auto& [format, ext] : {std::pair{1, ".ppt"}, {24, ".pptx"}, {24, ".pptm"}})
                std::ofstream(path + ext, std::ios::binary) << WrittenPresentation(format, output);
            // Picks the prepared file by the output's extension: for "/out/a.pptm" it copies the
            // tool's path plus ".pptm". Other extensions get the ".ppt" one.
            script << "case \"$last\" in *.pptx) ext=.pptx;; *.pptm) ext=.pptm;; *) ext=.ppt;; esac\n"
                   << "cat '" << path << "'\"$ext\" > \"$last\"\n";
        }
        script << "exit " << exitCode << "\n";
    }
    chmod(path.c_str(), 0755);
}

std::vector<std::string> ConvertTest::ToolArgs(const std::string& toolPath)
{
    std::vector<std::string> args;
    // Lines pile up over repeated runs of a tool. A tool that has not run has no such file, which
    // gives an empty list.
    std::ifstream in(toolPath + ".args");
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    return args;
}

bool ChainFinished(const std::shared_ptr<TztConvertor>& head)
{
    // The deadline is shared by the whole chain.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (auto worker = head; worker; worker = worker->NextWorker())
        while (!worker->Finished()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    return true;
}

int ConvertTest::Run(TztBatch& batch, const std::string& targetDir, const TztNodeEvent& callback)
{
    PlanFromStore(batch);
    auto head = TztConvertor::CreateForBatch(batch, targetDir, callback);
    int notifications = 0;
    // The handler refers to a local variable, so Run has to wait for the notifications before it
    // returns.
    head->SetFinishHandler([&] { ++notifications; });
    head->Start();
    // StartedCount is read again at each check, so workers started later are waited for too.
    EXPECT_TRUE(Dispatcher.WaitFor([&] { return notifications == head->StartedCount(); }, 60000));
    // A notification does not prove that its worker has ended, so the chain is waited for as well.
    EXPECT_TRUE(ChainFinished(head));
    return notifications;
}
