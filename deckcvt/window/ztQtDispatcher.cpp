/*
 * Moves calls from other threads onto the thread this object lives on. Synchronize adds a promise
 * to a queued call, and Queue pairs each stored call with one posted RunFront. That thread must be
 * processing events, or a waiting caller is not released.
 */
#include "deckcvt/window/ztQtDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <exception>
#include <future>

void TztQtDispatcher::Synchronize(const std::function<void()>& fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Capturing by reference holds because this frame stays in finished.get() until the call has
    // set its outcome.
    Queue([&] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void TztQtDispatcher::Queue(std::function<void()> fn)
{
    // Queued and posted under one lock, so the calls and their invocations keep one order.
    std::lock_guard<std::mutex> lock(lock_);
    pending_.push_back(std::move(fn));
    QMetaObject::invokeMethod(this, "RunFront", Qt::QueuedConnection);
}

void TztQtDispatcher::RunFront()
{
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (pending_.empty())
            return;
        fn = std::move(pending_.front());
        pending_.pop_front();
    }
    // Called after the lock is released, so fn may itself call Queue.
    fn();
}

bool TztQtDispatcher::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}
