#pragma once
// The run controller: a run's whole life, without any window. When a run starts it reads the
// option store once into the run's plan (refusing options it cannot read exactly), searches the
// plan's source into a batch, starts the workers on it, pauses and stops them, counts the finish
// notifications of the workers that were started, runs the end-of-run step (summary, log file,
// exit status) and the daemon's repetitions, and shuts everything down before the program frees
// its globals. The window and the console both drive it; everything it shows goes through a
// TztRunView. Only one run, and one daemon timer, exist at any time.
//
// Main thread only, except where the view's calls say otherwise.
#include "deckcvt/base/ztRunPlan.h"
#include "deckcvt/base/ztTypes.h"
#include "deckcvt/run/ztRunClock.h"
#include "deckcvt/run/ztRunStatus.h"
#include "deckcvt/run/ztRunView.h"
#include "deckcvt/run/ztSourceFilter.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TztRunController {
public:
    // Engine makes the workers; empty: the product profile's ConvertorClass.
    TztRunController(TztRunView& View, TztRunClock& Clock, TztConvertorClass Engine = nullptr);
    ~TztRunController(); // shuts down what still runs

    TztRunController(const TztRunController&) = delete;
    TztRunController& operator=(const TztRunController&) = delete;

    // The actions. Search and Convert read the option store into a new plan; the store is never
    // written back.
    void Search();
    void Convert();          // during a daemon's pause: the next run, at once
    void SearchAndConvert();
    void Pause();            // the workers finish their jobs in hand; the rest waits for Convert
    void Stop();             // also ends the search and the daemon's repetitions
    // An empty batch for files added one by one. Both do nothing while a run goes on.
    void NewBatch();
    void AddSourceFile(const std::string& File);
    // A new batch of the current batch's failed rows, in their places: the same source folder,
    // so kept subfolders stay, and the targets the earlier run wrote stay claimed.
    void RetryFailed();
    void StartIfUnattended(); // Convert when the program was started for an unattended run
    // An error that kept an action from completing: shown, and counted against an unattended run.
    void ReportError(const std::string& Text);

    // Closing and the stop signals: ends the search, the workers and the daemon's repetitions,
    // and waits, at most ShutdownWait, for the workers to end (their finish notifications and
    // the end-of-run step run meanwhile). Cause ("SIGTERM", "closing the window") is named
    // when an unattended run is cut short, which then exits with 3. Returns false when workers
    // are still running; the globals must then stay as they are. Once it has returned true,
    // nothing runs and nothing is pending.
    bool Shutdown(const std::string& Cause);

    TztRunState State() const { return state_; }
    bool Running() const { return head_ != nullptr; } // a run's workers have not all ended
    TztBatch* Batch() const { return batch_.get(); }
    // The outcome of the last unattended run: 0 every file converted or passed over; 1 some
    // files failed, or an error kept the run from completing; 2 refused before any file was
    // touched (an option that cannot be read, no Source or Target); 3 cut short. 0 when no
    // unattended run has ended.
    int ExitStatus() const { return exitStatus_; }
    // Set at start-up when the program was started for an unattended run (RunAndClose,
    // PureConsole or Daemon); the plan of each run says it again for that run.
    bool Unattended = false;
    // Whether the current run, or without a plan the program, is unattended.
    bool AutoRun() const { return plan_ ? plan_->AutoRun() : Unattended; }
    // The plan of the current or last run; none before the first or after a refused one.
    std::shared_ptr<const TztRunPlan> Plan() const { return plan_; }
    // The progress of the shown batch now.
    TztRunStatus Status() const;
    // The rows of the shown batch from index From on that a worker has in hand now (handed out,
    // not yet done); HandedOut is set to the hand-out index.
    std::vector<int> JobsInHand(int From, int& HandedOut) const;

    // How long Shutdown waits for the workers; the program sets it from the engine's deadlines.
    std::chrono::milliseconds ShutdownWait{std::chrono::minutes(10)};
    std::FILE* Output = stdout; // the rows and the summary of an unattended run
    std::FILE* Errors = stderr; // remarks about the options
    // Whether Output is a terminal: an unattended run then keeps a progress line below its rows.
    std::function<bool(std::FILE*)> IsTerminal = [](std::FILE* file) { return isatty(fileno(file)) == 1; };
    // The clock that found sources' modification times are compared with (SettleTime).
    std::function<std::chrono::system_clock::time_point()> WallNow = [] { return std::chrono::system_clock::now(); };

private:
    bool ReadPlan();   // false, with the run refused, when the store cannot be read exactly
    bool SearchInto(); // false when the plan has no source and no batch was made
    void MakeTargetFolder();
    // Ends a run that could not start because of its input: nothing was touched (exit 2).
    void Refuse(const std::string& Text);
    void Missing(const std::string& Key);
    void StartWorkers();
    void AbortRun(const std::string& Error);
    void OnFinish();
    void RunEnded(TztBatch* Rows);
    void ShowNotConverted(TztBatch& Rows); // after Stop: the jobs never handed out
    void SetState(TztRunState State);
    void JobDone(TztBatch& Batch, TztNode& Node);
    void PrintSummary(const TztRunStatus& Status);
    void WriteLog(TztBatch* Rows);

    TztRunView& View;
    TztRunClock& Clock;
    const TztConvertorClass Engine;

    TztRunState state_ = TztRunState::Idle;
    // Found files still settling, as the searches of this controller saw them.
    const std::shared_ptr<TztSettleWatch> settleWatch_ = std::make_shared<TztSettleWatch>();
    std::shared_ptr<TztBatch> batch_;    // the current batch
    std::shared_ptr<TztBatch> runBatch_; // the batch the workers of the current run use
    std::atomic<TztBatch*> shownBatch_{nullptr}; // the batch whose rows the view shows
    std::shared_ptr<TztConvertor> head_; // the run's chain, held until its last worker has ended
    std::mutex workersLock_;
    std::shared_ptr<TztConvertor> workers_; // head_ for the search thread, under workersLock_
    int finishes_ = 0;                   // finish notifications of the current run
    bool stopRequested_ = false;
    bool discardQueueAtFinish_ = false;
    bool shuttingDown_ = false;
    std::shared_ptr<const TztRunPlan> plan_;

    // The unattended run's record.
    bool printJobs_ = false;
    bool showProgress_ = false;
    std::mutex outputLock_; // keeps the printed rows in the order they are written
    bool errorInRun_ = false;
    bool refused_ = false;
    bool cutShort_ = false;
    int exitStatus_ = 0;
    std::chrono::steady_clock::time_point runStart_{};
    int doneAtStart_ = 0;
};
