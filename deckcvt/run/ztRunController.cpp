#include "deckcvt/run/ztRunController.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/convert/ztQuarantine.h"
#include "deckcvt/convert/ztTargetFile.h"
#include "deckcvt/run/ztProgressLine.h"
#include "deckcvt/run/ztSourceFilter.h"
#include "platform/ztDispatcher.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithoutTrailingDelim(std::string path)
{
    if (!path.empty() && path.back() == Project->PathDelim)
        path.pop_back();
    return path;
}

bool IsExistingFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A source beginning with "http" is one job, fetched from the web.
bool IsWebAddress(const std::string& source)
{
    return source.rfind("http", 0) == 0;
}

bool IsExistingFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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
    if (!shuttingDown_ && !Running())
        SearchInto();
}

bool TztRunController::SearchInto()
{
    const std::string source = Project->OptionValue("Source");
    if (source.empty()) {
        View.MissingInput("Source");
        RunEnded(nullptr);
        return false;
    }
    if (RefuseWindowsPath("Source"))
        return false;
    TztShard shard;
    try {
        shard = TztShard::Parse(Project->OptionValue("Shard"));
    } catch (const std::exception& error) {
        ReportError(error.what());
        RunEnded(nullptr);
        return false;
    }
    NewBatch();
    if (!batch_)
        return false;
    if (IsWebAddress(source)) {
        AddSourceFile(source);
        return true;
    }
    auto filter = std::make_shared<TztSourceFilter>(shard, std::chrono::milliseconds(Project->SettleTime()),
                                                    ExtractFilePath(source), Project->KeepTargetSubdirs());
    filter->Now = WallNow;
    batch_->Admit = [filter](const std::string& file) { return filter->Admits(file); };
    batch_->StartSearch(ExtractFilePath(source), Project->OptionValue("Target"), ExtractFileName(source),
                            Project->Subdir());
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
    if (Project->TargetFromSource && Project->OptionValue("Target").empty() && !IsWebAddress(File)) {
        Project->SetOptionValue("Target", ExtractFilePath(File));
        Project->PushToControls();
    }
    batch_->AddFile(File);
}

std::string TztRunController::CleanUpTarget()
{
    std::string target = Project->OptionValue("Target");
    for (;;) {
        const std::string bare = WithoutTrailingDelim(target);
        if (target.find_first_of("?*") == std::string::npos && !IsExistingFile(bare))
            break;
        target = ExtractFilePath(bare);
    }
    // A missing target that is the source's own folder is not made: the search then reports
    // the missing source folder instead of finding nothing in a folder made for it.
    const std::string source = Project->OptionValue("Source");
    const bool sourceFolder = !IsWebAddress(source) && target == ExtractFilePath(source);
    if (!IsExistingFolder(target) && !sourceFolder) {
        std::error_code error;
        if (target.empty() || (!std::filesystem::create_directories(target, error) && !IsExistingFolder(target)))
            throw std::runtime_error("Unable to create directory \"" + target + "\": " +
                                     (error ? error.message() : std::string("no target folder is named")));
    }
    if (target.back() != Project->PathDelim)
        target += Project->PathDelim;
    return target;
}

void TztRunController::Convert()
{
    if (shuttingDown_ || Running())
        return; // one run at a time
    // A daemon's pause ends here: this run is its next one, and no other is pending.
    Clock.StopTimer();
    const bool terminal = IsTerminal(Output);
    printJobs_ = Project->AutoRun() && (terminal || Project->OptionValue("LogFile").empty());
    showProgress_ = printJobs_ && terminal;
    {
        std::lock_guard<std::mutex> lock(outputLock_);
        done_ = 0;
        failed_ = 0;
    }
    errorInRun_ = false;
    cutShort_ = false;
    runStart_ = Clock.Now();

    if (Project->OptionValue("Target").empty()) {
        const std::string source = Project->OptionValue("Source");
        if (IsWebAddress(source))
            ReportError("The source \"" + source + "\" is a web address: name a Target folder for its result.");
        View.MissingInput("Target");
        RunEnded(nullptr);
        return;
    }
    // Before the target folder is made: a refused run leaves nothing behind.
    if (RefuseWindowsPath("Source") || RefuseWindowsPath("Target"))
        return;
    try {
        const std::string target = CleanUpTarget();
        if (target != Project->OptionValue("Target")) {
            Project->SetOptionValue("Target", target);
            Project->PushToControls();
        }
        Quarantine().UseFile(Project->OptionValue("QuarantineFile"));
        if (!batch_ && !SearchInto())
            return;
        if (batch_->Exhausted() && !SearchInto())
            return;
        StartWorkers();
    } catch (const std::exception& error) {
        AbortRun(error.what());
    }
}

bool TztRunController::RefuseWindowsPath(const char* Key)
{
    // A project written on Windows ("C:\Slides\*.ppt?"): taken as it stands, the run would
    // search nothing and make a folder called "C:\Out\" in the working folder.
    const std::string path = Project->OptionValue(Key);
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       path[2] == '\\';
    if (!drive && path.rfind("\\\\", 0) != 0)
        return false;
    ReportError(std::string(Key) + "=" + path +
                " is a Windows path, which names no folder of this machine: give a folder such as /home/you/slides/.");
    RunEnded(nullptr);
    return true;
}

void TztRunController::StartWorkers()
{
    const int asked = Project->ThreadsCount();
    if (asked > TztConvertor::MaxWorkers && asked != warnedThreads_) {
        warnedThreads_ = asked;
        std::fprintf(Errors, "%s: ThreadsCount=%d is more than a run may have; it runs %d workers at most.\n",
                     Project->ProductId.c_str(), asked, TztConvertor::MaxWorkers);
    }
    runBatch_ = batch_;
    try {
        head_ = TztConvertor::CreateForBatch(
            *runBatch_, Project->OptionValue("Target"), [this](TztBatch& batch, TztNode& node) { JobDone(batch, node); },
            Engine);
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
    if (SearchInto())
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
    if (Project->AutoRun())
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
    std::string text =
        Node.Skipped() && Project->Daemon() >= 1 ? "" : LogLine(Node.Status, Node.FileName, Node.ResultText()) + "\n";
    std::lock_guard<std::mutex> lock(outputLock_); // rows and counts in the order they are written
    if (showProgress_) {
        // The progress line stays last: each file's line replaces it, and it is written again below.
        ++done_;
        failed_ += Node.Status == 2 ? 1 : 0;
        text = ClearLine + text +
               ProgressLine(done_, Batch.Count(), failed_, std::chrono::duration<double>(Clock.Now() - runStart_).count(),
                            !Batch.InputComplete());
    }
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
        View.WorkersEnded(*rows);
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

TztRunController::TztTally TztRunController::Tally(TztBatch* Rows)
{
    TztTally tally;
    if (!Rows)
        return tally;
    const auto& nodes = Rows->LockNodes();
    // A message is read only once its job has ended: until then its worker writes it.
    for (const auto& node : nodes) {
        const int status = node->Status;
        if (status == 2) {
            ++tally.Failed;
            if (node->Message == TztQuarantine::SkippedText)
                tally.Quarantined.push_back(node->FileName);
        } else if (status != 1) {
            ++tally.Open;
        } else if (node->Skipped()) {
            ++tally.Skipped;
        } else {
            ++tally.Converted;
            tally.WithNotes += node->Notes.empty() ? 0 : 1;
        }
    }
    tally.Found = static_cast<int>(nodes.size());
    Rows->UnlockNodes();
    return tally;
}

void TztRunController::RunEnded(TztBatch* Rows)
{
    View.RunEnded();
    if (!Project->AutoRun())
        return;
    const TztTally tally = Tally(Rows);
    if (cutShort_ && tally.Open > 0)
        ReportError(std::to_string(tally.Open) + (tally.Open == 1 ? " file was" : " files were") +
                    " left unconverted.");
    lastRunFailed_ = errorInRun_ || tally.Failed > 0 || cutShort_;
    // A daemon's cycle that found nothing new has nothing to say: a watched folder stays quiet
    // between arrivals instead of printing a line every cycle.
    if (printJobs_ && (tally.Found > tally.Skipped || Project->Daemon() < 1))
        PrintSummary(tally);
    else if (showProgress_)
        std::fputs(ClearLine, Output); // no progress line is left standing through the pause
    const std::string logFile = Project->OptionValue("LogFile");
    if (!logFile.empty()) {
        try {
            View.SaveLog(logFile);
        } catch (const std::exception& error) {
            // Nobody is there to see the window: report, count it, and carry on.
            lastRunFailed_ = true;
            View.ShowRunError(error.what());
        }
    }
    if (shuttingDown_)
        return;
    if (Project->Daemon() < 1) {
        View.CloseProgram();
        return;
    }
    if (stopRequested_)
        return;
    const std::chrono::milliseconds pause(Project->Daemon());
    SetState(TztRunState::Waiting);
    Clock.StartTimer(pause, [this] { StartIfUnattended(); });
    View.NextRunIn(pause);
}

std::string TztRunController::WithNotesText(const TztTally& Tally)
{
    return Tally.WithNotes == 0 ? std::string() : " (" + std::to_string(Tally.WithNotes) + " with notes)";
}

void TztRunController::PrintSummary(const TztTally& Tally)
{
    if (showProgress_)
        std::fputs(ClearLine, Output);
    const double seconds = std::chrono::duration<double>(Clock.Now() - runStart_).count();
    std::fprintf(Output, "Found %d, converted %d%s, skipped %d, failed %d, in %.1f seconds\n", Tally.Found,
                 Tally.Converted, WithNotesText(Tally).c_str(), Tally.Skipped, Tally.Failed,
                 runStart_ == decltype(runStart_)() ? 0.0 : seconds);
    if (!Tally.Quarantined.empty())
        std::fprintf(Output, "Quarantined (they stopped the office engine twice):\n");
    for (const std::string& file : Tally.Quarantined)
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
    if ((Running() || searching) && !Cause.empty() && !cutShort_ && Project->AutoRun()) {
        cutShort_ = true;
        lastRunFailed_ = true;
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
        // The jobs still in hand are abandoned: their temporary targets go now, and none of
        // them is put in place afterwards.
        TztTargetFile::RemoveLiveTemporaries();
        return false;
    }
    if (batch_)
        batch_->WaitFor(); // the search has been asked to stop: it ends after the file in hand
    shuttingDown_ = false;
    return true;
}
