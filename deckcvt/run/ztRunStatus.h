#pragma once
// One account of a run's progress, read from its batch: the window's status line and the
// terminal's progress and summary lines are both printed from it.
#include <string>
#include <vector>

class TztBatch;

struct TztRunStatus {
    int Found = 0, Converted = 0, Skipped = 0, Failed = 0, Open = 0;
    int WithNotes = 0; // converted files whose rows say what they could not keep
    std::vector<std::string> Quarantined; // rows of files that stopped the office engine twice
    std::vector<std::string> Errors;      // the failed rows' messages, each once (any letter case), in row order
    int Workers = 0;       // workers the run may have for the files found
    int DoneAtStart = 0;   // rows already done when the run started (a paused run goes on)
    double Seconds = 0;    // since the run started
    bool Searching = false; // the search may still find files

    int Done() const { return Converted + Skipped + Failed; }
    // "Done D of F, X failed, 2 workers, R files/min, about T left"
    std::string ProgressText() const;
    // "Found F, converted C (N with notes), skipped S, failed X, in T seconds"
    std::string SummaryText() const;

    // The rows of Rows counted by their state (all zero without a batch); a row's message is read
    // only once its job has ended.
    static TztRunStatus Count(TztBatch* Rows);
};

// "5 s", "2 min 05 s", "1 h 02 min"
std::string DurationText(double Seconds);
