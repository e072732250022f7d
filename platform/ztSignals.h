#pragma once
// The program's answer to signals, for as long as one object of this class lives.
//
// A closed output and the user signals end nothing: SIGPIPE, SIGUSR1 and SIGUSR2 are ignored, so
// a write to a closed pipe fails with EPIPE instead. SIGINT, SIGTERM and SIGHUP ask the program to
// stop: a thread of this object's own (never signal context) hands the first of them to Stop,
// which runs on the main thread through the main dispatcher. Stop signals arriving before Stop
// has begun belong to the same request, and so does the same signal sent again by the same
// process within SameSenderTime of the first (`timeout` sends its signal twice at once: to the
// program and to its process group, and Stop may have begun in between); any other second one
// goes to Again on that thread at once, which is meant to end the program. So does a third one in
// any case: a main thread too busy to begin stopping does not keep the program from ending.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class TztStopSignals {
public:
    using THandler = std::function<void(int Signal)>;
    static constexpr std::chrono::milliseconds DefaultSameSenderTime{1000};
    TztStopSignals(THandler Stop, THandler Again,
                   std::chrono::milliseconds SameSenderTime = DefaultSameSenderTime);
    ~TztStopSignals(); // every signal as it was before; the thread has ended
    TztStopSignals(const TztStopSignals&) = delete;
    TztStopSignals& operator=(const TztStopSignals&) = delete;

    // "SIGTERM" and so on.
    static std::string Name(int Signal);

private:
    void Watch(int Input);

    THandler stop_;
    THandler again_;
    std::chrono::milliseconds sameSenderTime_;
    // How many stop signals had been caught when Stop began (the largest unsigned until it has);
    // shared with the call queued for it.
    std::shared_ptr<std::atomic<unsigned>> takenUp_;
    int input_ = -1;
    std::thread watcher_;
};
