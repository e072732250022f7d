#pragma once
// The run controller's clock over Qt's event loop: one single-shot timer on the GUI thread.
#include "deckcvt/run/ztRunClock.h"

#include <QTimer>

class TztQtRunClock : public TztRunClock {
public:
    TztQtRunClock();
    std::chrono::steady_clock::time_point Now() const override;
    void StartTimer(std::chrono::milliseconds Delay, std::function<void()> Fn) override;
    void StopTimer() override;

private:
    QTimer timer_;
    std::function<void()> due_;
};
