#pragma once
// The main-thread dispatcher over Qt's event loop: calls handed over from other threads run
// on the GUI thread, in the order of the calls, first in, first out together with every other
// posted event. The calls wait in a queue of our own, under a lock of our own, and each
// hand-over posts one queued invocation that runs the front call; so whatever a thread wrote
// before handing a call over is visibly ordered before the call (also for ThreadSanitizer,
// which cannot see the locks inside Qt). Make it on the GUI thread once the QApplication
// exists, and install it with SetMainDispatcher.
#include "platform/ztDispatcher.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class TztQtDispatcher : public QObject, public TztDispatcher {
    Q_OBJECT
public:
    // Runs fn on the GUI thread and waits; at once when called there. An exception thrown by
    // fn is raised again in the calling thread.
    void Synchronize(const std::function<void()>& fn) override;
    void Queue(std::function<void()> fn) override;
    // Processes the GUI thread's events while it waits.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs) override;

private:
    Q_INVOKABLE void RunFront();

    std::mutex lock_;
    std::deque<std::function<void()>> pending_;
};
