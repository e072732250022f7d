#pragma once
// The program's answer to signals, for as long as one object of this class lives.
//
// A closed output and the user signals end nothing: SIGPIPE, SIGUSR1 and SIGUSR2 are ignored, so
// a write to a closed pipe fails with EPIPE instead. SIGINT, SIGTERM and SIGHUP ask the program to
// stop. A thread of this object's own (never signal context) hands the first of them to Stop; the
// program calls TakenUp once it has begun to stop, and stop signals arriving before that belong to
// the same request (`timeout` sends its signal twice at once: to the program and to its process
// group). A stop signal after TakenUp goes to Again, which is meant to end the program at once.
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TztStopSignals {
public:
    using THandler = std::function<void(int Signal)>;
    TztStopSignals(THandler Stop, THandler Again);
    ~TztStopSignals(); // every signal as it was before; the thread has ended
    TztStopSignals(const TztStopSignals&) = delete;
    TztStopSignals& operator=(const TztStopSignals&) = delete;

    void TakenUp(); // any thread

    // "SIGTERM" and so on.
    static std::string Name(int Signal);

private:
    void Watch(int Input);

    THandler stop_;
    THandler again_;
    std::mutex lock_;
    bool takenUp_ = false;
    int input_ = -1;
    std::thread watcher_;
};
