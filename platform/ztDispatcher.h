#pragma once
// Hands work to the program's main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TztDispatcher {
public:
    virtual ~TztDispatcher() = default;
    // Runs fn on the main thread and waits until it has returned. Runs it at once when called
    // on the main thread.
    virtual void Synchronize(const std::function<void()>& fn) = 0;
    // Runs fn on the main thread later, in the order of the calls; does not wait.
    virtual void Queue(std::function<void()> fn) = 0;
    // Main thread only: runs what other threads hand over until done() is true or timeoutMs
    // have passed; returns done().
    virtual bool WaitFor(const std::function<bool()>& done, int timeoutMs) = 0;
};

// The dispatcher in use. Until one is set, a TztLoopDispatcher made at program start on the
// main thread, which that thread runs with ProcessPending or WaitFor.
TztDispatcher& MainDispatcher();
void SetMainDispatcher(TztDispatcher* dispatcher); // nullptr: back to that fallback

// A dispatcher for programs without an event loop (tests, the benchmark command): the owning
// thread runs what others handed over by calling ProcessPending or WaitFor.
class TztLoopDispatcher : public TztDispatcher {
public:
    TztLoopDispatcher();
    void Synchronize(const std::function<void()>& fn) override;
    void Queue(std::function<void()> fn) override;
    // Runs everything handed over so far; returns the number of calls run.
    int ProcessPending();
    bool WaitFor(const std::function<bool()>& done, int timeoutMs) override;

private:
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
};
