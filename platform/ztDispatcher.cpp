#include "platform/ztDispatcher.h"

#include <atomic>
#include <chrono>
#include <exception>

namespace {
// Made during static initialisation, before main runs, so it belongs to the main thread.
TztLoopDispatcher fallback;
std::atomic<TztDispatcher*> current{&fallback};
} // namespace

TztDispatcher& MainDispatcher() { return *current.load(); }

void SetMainDispatcher(TztDispatcher* dispatcher) { current = dispatcher ? dispatcher : &fallback; }

void TztDispatcher::QueueAndWait(const std::function<void()>& fn)
{
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    std::exception_ptr error;
    Queue([&] {
        std::exception_ptr caught;
        try {
            fn();
        } catch (...) {
            caught = std::current_exception();
        }
        // The main thread lets go of the error before the caller is woken and only moves it, so
        // the caller alone reads and frees it: the exception's reference count lives in the C++
        // runtime, where ThreadSanitizer cannot see it.
        std::lock_guard<std::mutex> guard(lock);
        error = std::move(caught);
        finished = true;
        wake.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [&] { return finished; });
    if (error)
        std::rethrow_exception(std::move(error));
}

TztLoopDispatcher::TztLoopDispatcher() : owner_(std::this_thread::get_id()) {}

void TztLoopDispatcher::Synchronize(const std::function<void()>& fn)
{
    if (std::this_thread::get_id() == owner_) {
        fn();
        return;
    }
    QueueAndWait(fn);
}

void TztLoopDispatcher::Queue(std::function<void()> fn)
{
    // Notified under the lock: once the owner has run fn it may destroy this dispatcher, so
    // nothing here may touch it after the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(fn));
    wake_.notify_all();
}

int TztLoopDispatcher::ProcessPending()
{
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty())
                return count;
            fn = std::move(pending_.front());
            pending_.pop_front();
        }
        fn();
        ++count;
    }
}

bool TztLoopDispatcher::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ProcessPending();
        if (done())
            return true;
        std::unique_lock<std::mutex> lock(mutex_);
        if (pending_.empty() &&
            wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return done();
    }
}
