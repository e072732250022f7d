#pragma once
// What the run controller shows or asks of whoever presents its runs (the main window).
#include <chrono>
#include <string>

class TztBatch;
struct TztNode;
struct TztRunStatus;

enum class TztRunState {
    Idle,     // no run: Search and Convert may start one
    Running,  // the workers of a run are converting
    Stopping, // Pause or Stop was asked; the workers finish their jobs in hand
    Waiting,  // a daemon's pause: the next run starts when it is over, or at once on Convert
};

class TztRunView {
public:
    virtual ~TztRunView() = default;
    // Main thread unless said otherwise.
    virtual void RunStateChanged(TztRunState State) = 0;
    virtual void BatchCreated() = 0;                            // a new batch: its rows start empty
    virtual void JobAdded(TztBatch& Batch, TztNode& Node) = 0;  // any thread
    virtual void JobDone(TztBatch& Batch, TztNode& Node) = 0;   // a worker's thread
    virtual void MissingInput(const std::string& Key) = 0;      // "Source" or "Target" is empty
    virtual void ShowRunError(const std::string& Text) = 0;
    virtual void WorkersStarted() {}                            // a run's workers have started
    virtual void WorkersEnded(const TztRunStatus&) {}           // its last worker has ended
    virtual void RunEnded() = 0;                                // the end-of-run step begins
    virtual void NextRunIn(std::chrono::milliseconds Delay) = 0; // a daemon's pause begins
    // The unattended run is over: end the program once the current call has returned.
    virtual void CloseProgram() = 0;
};
