#pragma once
// The run controller's clock: the time now, and one timer whose call runs on the main thread.
#include <chrono>
#include <functional>

class TztRunClock {
public:
    virtual ~TztRunClock() = default;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
    // Runs Fn on the main thread, from its event loop (never inside this call), once Delay has
    // passed. Replaces the timer set before: there is never more than one.
    virtual void StartTimer(std::chrono::milliseconds Delay, std::function<void()> Fn) = 0;
    virtual void StopTimer() = 0; // the pending call, if any, will not run
};
