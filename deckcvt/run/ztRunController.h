#pragma once
// The run controller: a run's whole life, without any window. It searches the source named in
// the option store into a batch, starts the workers on it, pauses and stops them, counts the
// finish notifications of the workers that were started, runs the end-of-run step (summary,
// log file, exit status) and the daemon's repetitions, and shuts everything down before the
// program frees its globals. The window and the unattended start both drive it; everything it
// shows goes through a TztRunView. Only one run, and one daemon timer, exist at any time.
//
// Main thread only, except where the view's calls say otherwise.
#include "deckcvt/base/ztTypes.h"
#include "deckcvt/run/ztRunClock.h"
#include "deckcvt/run/ztRunView.h"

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

    // The actions. Source, Subdir and Target are read from the option store; Convert writes
    // the cleaned-up Target back (and to the bound controls).
    void Search();
    void Convert();          // during a daemon's pause: the next run, at once
    void SearchAndConvert();
    void Pause();            // the workers finish their jobs in hand; the rest waits for Convert
    void Stop();             // also ends the search and the daemon's repetitions
    // An empty batch for files added one by one. Both do nothing while a run goes on.
    void NewBatch();
    void AddSourceFile(const std::string& File);
    void StartIfUnattended(); // Convert when the options ask for an unattended run
    // An error that kept an action from completing: shown, and counted against an unattended run.
    void ReportError(const std::string& Text);

    // Closing and the stop signals: ends the search, the workers and the daemon's repetitions,
    // and waits, at most ShutdownWait, for the workers to end (their finish notifications and
    // the end-of-run step run meanwhile). Cause ("SIGTERM", "closing the window") is named
    // when an unattended run is cut short, which then exits with 1. Returns false when workers
    // are still running; the globals must then stay as they are. Once it has returned true,
    // nothing runs and nothing is pending.
    bool Shutdown(const std::string& Cause);

    TztRunState State() const { return state_; }
    bool Running() const { return head_ != nullptr; } // a run's workers have not all ended
    TztBatch* Batch() const { return batch_.get(); }
    // 1 after an unattended run with a failed row, an error that kept it from running, or a
    // cut-short end; else 0.
    int ExitStatus() const { return lastRunFailed_ ? 1 : 0; }

    // How long Shutdown waits for the workers; the program sets it from the engine's deadlines.
    std::chrono::milliseconds ShutdownWait{std::chrono::minutes(10)};
    std::FILE* Output = stdout; // the rows and the summary of an unattended run
    std::FILE* Errors = stderr; // remarks about the options
    // Whether Output is a terminal: an unattended run then keeps a progress line below its rows.
    std::function<bool(std::FILE*)> IsTerminal = [](std::FILE* file) { return isatty(fileno(file)) == 1; };
    // The clock that found sources' modification times are compared with (SettleTime).
    std::function<std::chrono::system_clock::time_point()> WallNow = [] { return std::chrono::system_clock::now(); };

    // The rows of a batch counted by their state (all zero without a batch).
    struct TztTally {
        int Found = 0, Converted = 0, Skipped = 0, Failed = 0, Open = 0;
        int WithNotes = 0; // converted files whose rows say what they could not keep
        std::vector<std::string> Quarantined; // rows of files that stopped the office engine twice
    };
    static TztTally Tally(TztBatch* Rows);
    // " (N with notes)" after the converted count, or nothing when no converted file has notes.
    static std::string WithNotesText(const TztTally& Tally);

private:
    bool SearchInto(); // false when the source is empty and no batch was made
    // True, with the run ended and the reason reported, when the option Key names a Windows
    // path (a drive letter or a network share), which no folder of this machine has.
    bool RefuseWindowsPath(const char* Key);
    std::string CleanUpTarget();
    void StartWorkers();
    void AbortRun(const std::string& Error);
    void OnFinish();
    void RunEnded(TztBatch* Rows);
    void ShowNotConverted(TztBatch& Rows); // after Stop: the jobs never handed out
    void SetState(TztRunState State);
    void JobDone(TztBatch& Batch, TztNode& Node);
    void PrintSummary(const TztTally& Tally);

    TztRunView& View;
    TztRunClock& Clock;
    const TztConvertorClass Engine;

    TztRunState state_ = TztRunState::Idle;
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
    int warnedThreads_ = 0;              // the ThreadsCount last reported as too large

    // The unattended run's record.
    bool printJobs_ = false;
    bool showProgress_ = false;
    std::mutex outputLock_; // guards the printed rows and the two counts below
    int done_ = 0;          // rows finished in this run, for the progress line
    int failed_ = 0;
    bool errorInRun_ = false;
    bool cutShort_ = false;
    bool lastRunFailed_ = false;
    std::chrono::steady_clock::time_point runStart_{};
};
