/*
 * Checks that a call synchronized from a worker runs on the main thread when no dispatcher has
 * been set.
 */
#include "platform/ztDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(DispatcherTest, WithoutADispatcherSetAWorkersCallRunsOnTheMainThread)
{
    SetMainDispatcher(nullptr);
    std::atomic<bool> asked{false};
    std::atomic<std::thread::id> ranOn{};
    // The worker is the first to reach the dispatcher.
    std::thread worker([&] {
        TztDispatcher& dispatcher = MainDispatcher();
        asked = true;
        dispatcher.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    });
    // Holds the main thread back until the worker has made the first MainDispatcher call;
    // otherwise either thread could be first.
    while (!asked)
        std::this_thread::yield();
    auto* loop = dynamic_cast<TztLoopDispatcher*>(&MainDispatcher());
    ASSERT_NE(loop, nullptr);
    // A default thread id means that the call has not run yet.
    EXPECT_TRUE(loop->WaitFor([&] { return ranOn.load() != std::thread::id(); }, 60000));
    worker.join();
    EXPECT_EQ(ranOn.load(), std::this_thread::get_id());
}

} // namespace
