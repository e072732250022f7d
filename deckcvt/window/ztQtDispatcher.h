#pragma once
// The main-thread dispatcher over Qt's event loop: calls handed over from other threads run
// on the GUI thread, queued ones in the order of the calls (first in, first out together with
// every other posted event). Install with SetMainDispatcher once the QApplication exists.
#include "platform/ztDispatcher.h"

class TztQtDispatcher : public TztDispatcher {
public:
    // Runs fn on the GUI thread and waits; at once when called there. An exception thrown by
    // fn is raised again in the calling thread.
    void Synchronize(const std::function<void()>& fn) override;
    void Queue(std::function<void()> fn) override;
    // Processes the GUI thread's events while it waits.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs) override;
};
