#include "deckcvt/run/ztRunController.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztAbandon.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/convert/ztQuarantine.h"
#include "deckcvt/convert/ztTargetFile.h"
#include "deckcvt/run/ztSourceFilter.h"
#include "platform/ztDispatcher.h"
#include "platform/ztOfficeHost.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Back to the start of the terminal's line, which is cleared.
const char* const ClearLine = "\r\033[K";

} // namespace

TztRunController::TztRunController(TztRunView& View, TztRunClock& Clock, TztConvertorClass Engine)
    : View(View), Clock(Clock), Engine(std::move(Engine))
{
}

TztRunController::~TztRunController()
{
    // Workers and the search call back into this object and its view: let them end first.
    if (Running() || batch_)
        Shutdown(std::string());
    Clock.StopTimer();
}

// ---- Actions ------------------------------------------------------------------------------

void TztRunController::Search()
{
    if (!shuttingDown_ && !Running() && ReadPlan())
        SearchInto();
}

bool TztRunController::ReadPlan()
{
    try {
        plan_ = std::make_shared<const TztRunPlan>(TztRunPlan::FromStore());
        return true;
    } catch (const EOptionError& error) {
        plan_.reset();
        Refuse(error.what());
        return false;
    }
}

void TztRunController::Refuse(const std::string& Text)
{
    refused_ = true;
    ReportError(Text);
    RunEnded(nullptr);
}

void TztRunController::Missing(const std::string& Key)
{
    View.MissingInput(Key);
    if (!AutoRun()) {
        RunEnded(nullptr);
        return;
    }
    Refuse(Key == "Source" ? "No Source is given: name a folder, a file or a web address to convert (see --help)."
                           : "No Target is given: name the folder the converted files go to (see --help).");
}

bool TztRunController::SearchInto()
{
    using Kind = TztRunPlan::TztSourceKind;
    if (plan_->SourceKind == Kind::None) {
        Missing("Source");
        return false;
    }
    NewBatch();
    if (!batch_)
        return false;
    switch (plan_->SourceKind) {
    case Kind::Web:
        AddSourceFile(plan_->Source);
        break;
    case Kind::File:
        // A name without wildcards is that one file: a typo is a failed row, not an empty run.
        batch_->AddFile(plan_->SourceDir + plan_->Mask);
        break;
    default: {
        auto filter = std::make_shared<TztSourceFilter>(plan_->Shard, plan_->SettleTime, plan_->SourceDir,
                                                        plan_->KeepTargetSubdirs);
        filter->Now = WallNow;
        filter->Watch = settleWatch_;
        filter->SearchTime = Clock.Now();
        settleWatch_->StartSearch();
        batch_->Admit = [filter](const std::string& file) { return filter->Admits(file); };
        batch_->StartSearch(plan_->SourceDir, plan_->Target, plan_->Mask, plan_->Subdir);
    }
    }
    return true;
}

void TztRunController::NewBatch()
{
    if (shuttingDown_ || Running())
        return; // a run's batch stays until the run has ended
    shownBatch_ = nullptr;
    batch_.reset(); // a search still running is stopped and waited for
    batch_ = std::make_shared<TztBatch>();
    View.BatchCreated();
    shownBatch_ = batch_.get();
    batch_->OnNodeAdded = [this](TztBatch& batch, TztNode& node) {
        if (&batch == shownBatch_.load())
            View.JobAdded(batch, node);
        std::shared_ptr<TztConvertor> workers;
        {
            std::lock_guard<std::mutex> lock(workersLock_);
            workers = workers_;
        }
        if (workers && &workers->Batch == &batch)
            workers->StartWaitingWorker(); // a job for a further worker, if the run may have one
    };
}

void TztRunController::AddSourceFile(const std::string& File)
{
    if (Running())
        return;
    if (!batch_)
        NewBatch();
    if (!batch_)
        return;
    batch_->AddFile(File);
}

void TztRunController::MakeTargetFolder()
{
    const std::string& target = plan_->Target;
    // A missing target that is the source's own folder is not made: the search then reports
    // the missing source folder instead of finding nothing in a folder made for it.
    if (IsFolder(target) || (plan_->SourceKind != TztRunPlan::TztSourceKind::Web && target == plan_->SourceDir))
        return;
    std::error_code error;
    if (!std::filesystem::create_directories(target, error) && !IsFolder(target))
        throw std::runtime_error("Unable to create directory \"" + target + "\": " +
                                 (error ? error.message() : std::string("it is not a folder")));
}

void TztRunController::Convert()
{
    if (shuttingDown_ || Running())
        return; // one run at a time
    // A daemon's pause ends here: this run is its next one, and no other is pending.
    Clock.StopTimer();
    errorInRun_ = false;
    refused_ = false;
    cutShort_ = false;
    if (!ReadPlan())
        return;
    const bool terminal = IsTerminal(Output);
    printJobs_ = plan_->AutoRun();
    showProgress_ = printJobs_ && terminal;
    runStart_ = Clock.Now();

    // Refused before the target folder is made: a refused run leaves nothing behind.
    if (plan_->SourceKind == TztRunPlan::TztSourceKind::None && (!batch_ || batch_->Exhausted())) {
        Missing("Source");
        return;
    }
    if (plan_->Target.empty()) {
        if (plan_->SourceKind == TztRunPlan::TztSourceKind::Web) {
            Refuse("The source \"" + ShownAddress(plan_->Source) + "\" is a web address: name a Target folder for its "
                   "result.");
            return;
        }
        Missing("Target");
        return;
    }
    try {
        MakeTargetFolder();
        Quarantine().UseFile(plan_->QuarantineFile);
        if ((!batch_ || batch_->Exhausted()) && !SearchInto())
            return;
        StartWorkers();
    } catch (const std::exception& error) {
        AbortRun(error.what());
    }
}

void TztRunController::RetryFailed()
{
    if (shuttingDown_ || Running() || !batch_)
        return;
    std::vector<std::string> failed;
    for (const auto& node : batch_->LockNodes())
        if (node->Status == 2)
            failed.push_back(node->Address.empty() ? node->FileName : node->Address); // a login shown nowhere
    batch_->UnlockNodes();
    if (failed.empty())
        return;
    const std::shared_ptr<TztBatch> earlier = batch_;
    NewBatch();
    batch_->KeepPlacesOf(*earlier);
    for (const std::string& file : failed)
        batch_->AddFile(file);
    Convert();
}

void TztRunController::StartWorkers()
{
    runBatch_ = batch_;
    runBatch_->SetPlan(plan_);
    doneAtStart_ = Status().Done();
    // The office hosts share the machine's memory among the workers the plan allows, however
    // many have started so far.
    PlanOfficeHosts(TztConvertor::WorkersFor(plan_->ThreadsCount));
    try {
        head_ = TztConvertor::CreateForBatch(
            *runBatch_, plan_->Target, [this](TztBatch& batch, TztNode& node) { JobDone(batch, node); }, Engine);
    } catch (...) {
        runBatch_.reset();
        throw;
    }
    finishes_ = 0;
    head_->SetFinishHandler([this] { OnFinish(); });
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        workers_ = head_;
    }
    stopRequested_ = false;
    discardQueueAtFinish_ = false;
    SetState(TztRunState::Running);
    head_->Start();
    View.WorkersStarted();
}

void TztRunController::AbortRun(const std::string& Error)
{
    SetState(TztRunState::Idle);
    ReportError(Error);
    RunEnded(nullptr);
}

void TztRunController::SearchAndConvert()
{
    if (shuttingDown_ || Running())
        return;
    // The search reads the options as they are now, as the run that follows does.
    if (ReadPlan() && SearchInto())
        Convert();
}

void TztRunController::Pause()
{
    if (!Running())
        return;
    SetState(TztRunState::Stopping);
    head_->Stop();
    discardQueueAtFinish_ = false;
}

void TztRunController::Stop()
{
    stopRequested_ = true;
    Clock.StopTimer();
    if (!Running()) {
        if (state_ == TztRunState::Waiting)
            SetState(TztRunState::Idle);
        return;
    }
    SetState(TztRunState::Stopping);
    runBatch_->Terminate();
    head_->Stop();
    discardQueueAtFinish_ = true;
}

void TztRunController::StartIfUnattended()
{
    if (!Unattended)
        Unattended = AsksForUnattendedRun(Project->Lines());
    if (Unattended)
        Convert();
}

void TztRunController::ReportError(const std::string& Text)
{
    errorInRun_ = true;
    View.ShowRunError(Text);
}

// ---- Workers ------------------------------------------------------------------------------

void TztRunController::JobDone(TztBatch& Batch, TztNode& Node)
{
    if (&Batch != shownBatch_.load())
        return;
    View.JobDone(Batch, Node);
    if (!printJobs_)
        return;
    // A daemon passes over the files of its earlier cycles again and again: the summary counts
    // them, and their lines would bury what is new.
    const auto plan = Batch.Plan();
    std::string text =
        Node.Skipped() && plan->Daemon.count() > 0 ? "" : LogLine(Node.Status, Node.FileName, Node.ResultText()) + "\n";
    std::lock_guard<std::mutex> lock(outputLock_); // rows in the order they are written
    if (showProgress_) {
        // The progress line stays last: each file's line replaces it, and it is written again below.
        text = ClearLine + text + Status().ProgressText();
    }
    if (std::ferror(Output))
        return; // a closed output (EPIPE) is written to no more
    std::fputs(text.c_str(), Output);
    std::fflush(Output);
}

void TztRunController::OnFinish()
{
    // Every started worker sends one notification, and a worker starts further ones only
    // while it runs: once all started workers have reported, none is left and none can start.
    if (!head_ || ++finishes_ < head_->StartedCount())
        return;
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        workers_.reset();
    }
    head_.reset();
    const std::shared_ptr<TztBatch> rows = std::move(runBatch_);
    if (rows) {
        if (stopRequested_)
            ShowNotConverted(*rows);
        View.WorkersEnded(Status());
    }
    if (discardQueueAtFinish_ && batch_ == rows) {
        shownBatch_ = nullptr;
        batch_.reset();
    }
    discardQueueAtFinish_ = false;
    SetState(TztRunState::Idle);
    RunEnded(rows.get());
}

// ---- End of a run -------------------------------------------------------------------------

void TztRunController::ShowNotConverted(TztBatch& Rows)
{
    // No worker is left, so the jobs never handed out are this thread's to write.
    for (const auto& node : Rows.LockNodes()) {
        if (node->Status == 0) {
            node->Message = "Not converted: the run was stopped";
            View.JobDone(Rows, *node);
        }
    }
    Rows.UnlockNodes();
}

std::vector<int> TztRunController::JobsInHand(int From, int& HandedOut) const
{
    std::vector<int> inHand;
    TztBatch* batch = shownBatch_.load();
    HandedOut = batch ? batch->NextIndex() : 0;
    if (!batch)
        return inHand;
    // Jobs are handed out in index order: those below the hand-out index that still wait are
    // in a worker's hands.
    for (const auto& node : batch->LockNodes())
        if (node->Index >= From && node->Index < HandedOut && node->Status == 0)
            inHand.push_back(node->Index);
    batch->UnlockNodes();
    return inHand;
}

TztRunStatus TztRunController::Status() const
{
    TztRunStatus status = TztRunStatus::Count(shownBatch_.load());
    if (plan_)
        status.Workers = std::min(TztConvertor::WorkersFor(plan_->ThreadsCount), std::max(status.Found, 1));
    status.DoneAtStart = doneAtStart_;
    if (runStart_ != decltype(runStart_)())
        status.Seconds = std::chrono::duration<double>(Clock.Now() - runStart_).count();
    return status;
}

void TztRunController::RunEnded(TztBatch* Rows)
{
    View.RunEnded();
    if (!AutoRun())
        return;
    TztRunStatus status = Status();
    if (Rows != shownBatch_.load())
        status = TztRunStatus::Count(Rows);
    if (cutShort_ && status.Open > 0)
        ReportError(std::to_string(status.Open) + (status.Open == 1 ? " file was" : " files were") +
                    " left unconverted.");
    // A daemon's cycle that found nothing new has nothing to say: a watched folder stays quiet
    // between arrivals instead of printing a line every cycle.
    const bool daemon = plan_ && plan_->Daemon.count() > 0;
    if (printJobs_ && !refused_ && (status.Found > status.Skipped || !daemon))
        PrintSummary(status);
    else if (showProgress_)
        std::fputs(ClearLine, Output); // no progress line is left standing through the pause
    if (!refused_)
        WriteLog(Rows ? Rows : batch_.get());
    exitStatus_ = refused_ ? 2 : cutShort_ ? 3 : (errorInRun_ || status.Failed > 0) ? 1 : 0;
    if (shuttingDown_)
        return;
    if (!daemon) {
        View.CloseProgram();
        return;
    }
    if (stopRequested_)
        return;
    const std::chrono::milliseconds pause = plan_->Daemon;
    SetState(TztRunState::Waiting);
    Clock.StartTimer(pause, [this] { StartIfUnattended(); });
    View.NextRunIn(pause);
}

void TztRunController::WriteLog(TztBatch* Rows)
{
    if (!plan_ || plan_->LogFile.empty())
        return;
    try {
        std::string text;
        if (Rows) {
            for (const auto& node : Rows->LockNodes())
                text += LogLine(node->Status, node->FileName, node->ResultText()) + "\r\n";
            Rows->UnlockNodes();
        }
        TztFileUtils::ReplaceFileText(plan_->LogFile, text);
    } catch (const std::exception& error) {
        // Nobody is there to see a window: report, count it, and carry on.
        ReportError(error.what());
    }
}

void TztRunController::PrintSummary(const TztRunStatus& Status)
{
    if (std::ferror(Output))
        return;
    if (showProgress_)
        std::fputs(ClearLine, Output);
    std::fprintf(Output, "%s\n", Status.SummaryText().c_str());
    if (!Status.Quarantined.empty())
        std::fprintf(Output, "Quarantined (they stopped the office engine twice):\n");
    for (const std::string& file : Status.Quarantined)
        std::fprintf(Output, "  %s\n", file.c_str());
    std::fflush(Output);
}

void TztRunController::SetState(TztRunState State)
{
    state_ = State;
    View.RunStateChanged(State);
}

// ---- Shut-down ----------------------------------------------------------------------------

bool TztRunController::Shutdown(const std::string& Cause)
{
    // New actions are refused while the wait runs the main thread's calls.
    shuttingDown_ = true;
    stopRequested_ = true;
    Clock.StopTimer();
    const bool searching = batch_ && !batch_->InputComplete();
    if ((Running() || searching) && !Cause.empty() && !cutShort_ && AutoRun()) {
        cutShort_ = true;
        ReportError("The run was stopped by " + Cause + " before it had ended.");
    }
    if (batch_)
        batch_->Terminate();
    if (Running()) {
        SetState(TztRunState::Stopping);
        runBatch_->Terminate();
        head_->Stop();
    }
    const int waitMs = static_cast<int>(ShutdownWait.count());
    if (!MainDispatcher().WaitFor([this] { return !Running(); }, waitMs)) {
        AbandonJobsInHand();
        return false;
    }
    if (batch_)
        batch_->WaitFor(); // the search has been asked to stop: it ends after the file in hand
    shuttingDown_ = false;
    return true;
}
