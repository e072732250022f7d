/*
 * Sets up a run controller inside the test process, with its view, clock and engine replaced by
 * fakes and its printing caught in memory. Tests set options, start the controller and pump its
 * handed-over calls with WaitFor, then check what View recorded and what Printed returns. App,
 * Project and the main dispatcher are global, so they are set before the controller is made and
 * taken down after it is gone.
 */
#include "run_fixture.h"

#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/convert/ztDeckcvt.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

void FakeView::RunStateChanged(TztRunState State)
{
    States.push_back(State);
    if (State == TztRunState::Running)
        ++RunsStarted;
    if (OnState)
        OnState(State);
}

void FakeView::JobDone(TztBatch&, TztNode& Node)
{
    // A later result for the same source file replaces the earlier one.
    std::lock_guard<std::mutex> hold(DoneLock);
    Done[Node.FileName] = Node.Message;
}

void RunTest::SetUp()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zt-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern + "/";
    fs::create_directories(In());
    App = new TztApp(Root + "deckcvt", "");
    Project = new TztProject();
    DeckcvtProfileStep();
    SetMainDispatcher(&Dispatcher);
    // The stream updates the buffer pointer and size only when flushed or closed, which is why
    // Printed flushes before it reads them.
    output_ = open_memstream(&printed_, &printedSize_);
    MakeController(GatedEngine(Gate));
}

void RunTest::MakeController(TztConvertorClass Engine)
{
    // Without this reset the assignment below would build the new controller while the old one
    // still exists.
    Controller.reset();
    Controller = std::make_unique<TztRunController>(View, Clock, std::move(Engine));
    Controller->Output = output_;
    Controller->Errors = output_;
    Controller->ShutdownWait = std::chrono::minutes(1);
    // The files a test makes are settled (SettleTime) unless the test moves this clock itself.
    Controller->WallNow = [] { return std::chrono::system_clock::now() + std::chrono::hours(1); };
    View.Controller = Controller.get();
}

void RunTest::OpenGateOnceStopped()
{
    View.OnState = [this](TztRunState State) {
        if (State == TztRunState::Stopping)
            Dispatcher.Queue([gate = Gate] { gate->SetPasses(-1); });
    };
}

void RunTest::TearDown()
{
    // The gate opens first so that jobs held at it can end while the controller is destroyed.
    Gate->SetPasses(-1);
    Controller.reset();
    SetMainDispatcher(nullptr);
    delete Project;
    Project = nullptr;
    delete App;
    App = nullptr;
    // Closed only now, as the controller prints to it; the buffer stays valid after the close and
    // must be freed separately.
    std::fclose(output_);
    std::free(printed_);
    std::error_code ignored;
    fs::remove_all(Root, ignored);
}

std::string RunTest::Make(const std::string& relative)
{
    const fs::path path = Root + relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "deck";
    return path.string();
}

void RunTest::Options(const std::string& lines)
{
    Project->SetText(lines);
}

bool RunTest::WaitFor(const std::function<bool()>& done)
{
    return Dispatcher.WaitFor(done, 60000);
}

std::string RunTest::Printed()
{
    std::fflush(output_);
    return std::string(printed_, printedSize_);
}
