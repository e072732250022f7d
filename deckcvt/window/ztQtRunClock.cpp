/*
 * Keeps one waiting call behind a single-shot timer; a new start replaces it and a stop drops it.
 */
#include "deckcvt/window/ztQtRunClock.h"

TztQtRunClock::TztQtRunClock()
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Emptied before the call, since due may store the next one through StartTimer.
        auto due = std::move(due_);
        due_ = nullptr;
        if (due)
            due();
    });
}

std::chrono::steady_clock::time_point TztQtRunClock::Now() const
{
    return std::chrono::steady_clock::now();
}

void TztQtRunClock::StartTimer(std::chrono::milliseconds Delay, std::function<void()> Fn)
{
    due_ = std::move(Fn);
    timer_.start(Delay);
}

void TztQtRunClock::StopTimer()
{
    timer_.stop();
    due_ = nullptr;
}
