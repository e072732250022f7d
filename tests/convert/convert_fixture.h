#pragma once
// Shared pieces of the converter tests: App in a temporary folder, Project with the product's
// profile, a loop dispatcher on the test thread, stand-in tools and a fake office engine.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/convert/ztConvertor.h"
#include "platform/ztAutomation.h"
#include "fixtures/batch_rows.h"
#include "platform/ztDispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the fake office engine does and what it saw. Shared by every server it makes.
struct FakeEngine {
    // Behaviour
    std::string VersionText = "16.0";
    std::string CreateError;   // CreateApplication throws this when set
    std::string OpenError;     // Open throws this when set
    std::string SaveError;     // SaveAs writes a partial file, then throws this, when set
    std::string SaveOutput = "engine"; // the mark of the presentation SaveAs writes
    std::string SaveBytes;             // SaveAs writes exactly these bytes instead, when set
    int OpensTogether = 0;     // the first Opens wait until this many are in progress at once
    bool EchoSource = false;   // the mark is "from " and the opened file's content instead
    std::function<void(const std::string& Source)> OnSave; // runs inside SaveAs, before writing
    std::function<int32_t(const std::string& File)> Slides = [](const std::string&) { return 3; }; // of an opened file


    // Record
    std::mutex Lock;
    std::condition_variable OpenArrived;
    int Opens = 0;
    std::vector<std::string> Calls; // "Open <file>", "SaveAs <format> <file>", "Close", "Quit"
    int Servers = 0;
    int Applications = 0;

    void Record(const std::string& call);
    std::vector<std::string> TakeCalls();
    int Count(const std::string& prefix);
};

// Registers the fake under PowerPoint's class while it lives.
class FakeEngineRegistration {
public:
    explicit FakeEngineRegistration(std::shared_ptr<FakeEngine> engine);
    ~FakeEngineRegistration();
};

class ConvertTest : public ::testing::Test {
public:
    static std::string Read(const std::string& path);
    // The mark of a presentation the fake engine wrote; any other file's whole text.
    static std::string Written(const std::string& path);

protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a file (missing folders too) under Root and returns its full path.
    std::string File(const std::string& relative, const std::string& content = "source") const;
    // Hidden temporary files left anywhere under Root.
    std::vector<std::string> Leftovers() const;
    // A stand-in tool: appends its arguments, one a line, to path + ".args", writes into its last
    // argument, unless output is empty, a presentation of that file's extension marked output
    // (with raw, output itself), and exits with exitCode.
    static void WriteTool(const std::string& path, const std::string& output, int exitCode = 0, bool raw = false);
    static std::vector<std::string> ToolArgs(const std::string& toolPath);

    // Runs the chain on the batch until every finish notification has come; returns how many came.
    int Run(TztBatch& batch, const std::string& targetDir, const TztNodeEvent& callback = [](TztBatch&, TztNode&) {});

    std::string Root; // ends with "/"
    TztLoopDispatcher Dispatcher;
};

// Waits until every worker of the chain has ended.
bool ChainFinished(const std::shared_ptr<TztConvertor>& head);
