#include "run_fixture.h"

#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/convert/ztDeckcvt.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

void FakeClock::StartTimer(std::chrono::milliseconds Delay, std::function<void()> Fn)
{
    at_ = now_ + Delay;
    due_ = std::move(Fn);
}

std::chrono::milliseconds FakeClock::Left() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(at_ - now_);
}

void FakeClock::Advance(std::chrono::milliseconds By)
{
    now_ += By;
    if (due_ && now_ >= at_) {
        auto due = std::move(due_);
        due_ = nullptr;
        due();
    }
}

void FakeView::RunStateChanged(TztRunState State)
{
    States.push_back(State);
    if (State == TztRunState::Running)
        ++RunsStarted;
}

void FakeView::JobDone(TztBatch&, TztNode& Node)
{
    std::lock_guard<std::mutex> hold(DoneLock);
    Done[Node.FileName] = Node.Message;
}

void FakeEngineGate::SetPasses(int passes)
{
    std::lock_guard<std::mutex> lock(Lock);
    Passes = passes;
    Changed.notify_all();
}

bool FakeEngineGate::WaitUntil(const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::minutes(1), done);
}

namespace {

// Converts by writing a small target under the name the product's rules give it (claims, the
// overwrite rule: a skipped job writes nothing); a source whose name holds "bad" fails, one whose
// name holds "lossy" is converted with a note of what it could not keep. Each
// job first takes a pass from the gate.
class TztGatedConvertor : public TztConvertor {
public:
    TztGatedConvertor(TztBatch& batch, const TztNodeEvent& callback, int count, std::shared_ptr<FakeEngineGate> gate)
        : TztConvertor(batch, callback, count), gate_(std::move(gate))
    {
        std::lock_guard<std::mutex> lock(gate_->Lock);
        ++gate_->Workers;
    }

protected:
    void Convert(TztBatch& batch, TztNode& node) override
    {
        {
            std::unique_lock<std::mutex> lock(gate_->Lock);
            ++gate_->Waiting;
            gate_->Changed.notify_all();
            gate_->Changed.wait(lock, [&] { return gate_->Passes != 0; });
            if (gate_->Passes > 0)
                --gate_->Passes;
            --gate_->Waiting;
            ++gate_->Conversions[node.FileName];
            gate_->Changed.notify_all();
        }
        if (node.FileName.find("bad") != std::string::npos) {
            node.Message = "Convert Failed!";
            node.Status = 2;
            batch.AddError(node.Message);
            return;
        }
        const std::string target = MakeTargetName(batch, node);
        if (target.empty())
            return; // skipped: the target exists
        std::ofstream(target) << "converted";
        if (node.FileName.find("lossy") != std::string::npos)
            node.Notes = {"2 videos were linked beside the target, not embedded."};
        node.Message = target;
        node.Status = 1;
        batch.AddSuccess();
    }

private:
    std::shared_ptr<FakeEngineGate> gate_;
};

} // namespace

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
    output_ = open_memstream(&printed_, &printedSize_);
    MakeController([gate = Gate](TztBatch& batch, const TztNodeEvent& callback, int count) {
        return std::static_pointer_cast<TztConvertor>(std::make_shared<TztGatedConvertor>(batch, callback, count, gate));
    });
}

void RunTest::MakeController(TztConvertorClass Engine)
{
    Controller.reset();
    Controller = std::make_unique<TztRunController>(View, Clock, std::move(Engine));
    Controller->Output = output_;
    Controller->Errors = output_;
    Controller->ShutdownWait = std::chrono::minutes(1);
    // The files a test makes are settled (SettleTime) unless the test moves this clock itself.
    Controller->WallNow = [] { return std::chrono::system_clock::now() + std::chrono::hours(1); };
    View.Controller = Controller.get();
}

void RunTest::TearDown()
{
    Gate->SetPasses(-1);
    Controller.reset();
    SetMainDispatcher(nullptr);
    delete Project;
    Project = nullptr;
    delete App;
    App = nullptr;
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
