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
};

// The dispatcher in use; a TztLoopDispatcher bound to the first caller's thread when none was set.
TztDispatcher& MainDispatcher();
void SetMainDispatcher(TztDispatcher* dispatcher);

// A dispatcher for programs without an event loop (tests, the benchmark command): the owning
// thread runs what others handed over by calling ProcessPending or WaitFor.
class TztLoopDispatcher : public TztDispatcher {
public:
    TztLoopDispatcher();
    void Synchronize(const std::function<void()>& fn) override;
    void Queue(std::function<void()> fn) override;
    // Runs everything handed over so far; returns the number of calls run.
    int ProcessPending();
    // Processes handed-over calls until done() is true or timeoutMs passed; returns done().
    bool WaitFor(const std::function<bool()>& done, int timeoutMs);

private:
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
};
