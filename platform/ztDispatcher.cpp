#include "platform/ztDispatcher.h"

#include <atomic>
#include <chrono>
#include <future>

namespace {
// Made during static initialisation, before main runs, so it belongs to the main thread.
TztLoopDispatcher fallback;
std::atomic<TztDispatcher*> current{&fallback};
} // namespace

TztDispatcher& MainDispatcher() { return *current.load(); }

void SetMainDispatcher(TztDispatcher* dispatcher) { current = dispatcher ? dispatcher : &fallback; }

TztLoopDispatcher::TztLoopDispatcher() : owner_(std::this_thread::get_id()) {}

void TztLoopDispatcher::Synchronize(const std::function<void()>& fn)
{
    if (std::this_thread::get_id() == owner_) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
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

void TztLoopDispatcher::Queue(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(fn));
    }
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
