// The stop signals' rule, with the main thread played by the test: the first signal is handed
// to the main thread, signals caught before it has begun stopping are part of the same request
// however late the watching thread reads them, a signal after that (or a third one in any case)
// ends the program; the user signals and a closed pipe end nothing.
#include "platform/ztDispatcher.h"
#include "platform/ztSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class StopSignalsTest : public ::testing::Test {
protected:
    // The handlers' calls in order, as "stop SIGTERM" or "again SIGINT".
    TztStopSignals::THandler Recorder(const std::string& what)
    {
        return [this, what](int signal) {
            std::lock_guard<std::mutex> lock(lock_);
            calls_.push_back(what + " " + TztStopSignals::Name(signal));
            changed_.notify_all();
        };
    }
    // Waits (at most a minute) until `count` calls were made on the watching thread; the calls.
    std::vector<std::string> AwaitCalls(size_t count)
    {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait_for(lock, std::chrono::minutes(1), [&] { return calls_.size() >= count; });
        return calls_;
    }
    // Runs what the main thread was handed until `count` calls were made; the calls.
    std::vector<std::string> RunMainThreadUntil(size_t count)
    {
        MainDispatcher().WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(lock_);
                return calls_.size() >= count;
            },
            60000);
        std::lock_guard<std::mutex> lock(lock_);
        return calls_;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// The main dispatcher while it lives: the thread that hands over a call waits in Queue until the
// test lets it go, so the test decides what happens in between.
class THeldDispatcher : public TztDispatcher {
public:
    THeldDispatcher() { SetMainDispatcher(this); }
    ~THeldDispatcher() override
    {
        Release();
        SetMainDispatcher(nullptr);
    }
    void Synchronize(const std::function<void()>& fn) override { fn(); }
    void Queue(std::function<void()> fn) override
    {
        std::unique_lock<std::mutex> lock(lock_);
        handed_ = std::move(fn);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool WaitFor(const std::function<bool()>& done, int) override { return done(); }

    // Waits (at most a minute) until a call was handed over; the call.
    std::function<void()> Take()
    {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait_for(lock, std::chrono::minutes(1), [this] { return handed_ != nullptr; });
        std::function<void()> fn = std::move(handed_);
        handed_ = nullptr;
        return fn;
    }
    // Lets the thread waiting in Queue go on.
    void Release()
    {
        std::lock_guard<std::mutex> lock(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> handed_;
    bool released_ = false;
};

TEST_F(StopSignalsTest, SecondSignalEndsOnlyOnceTheFirstIsTakenUp)
{
    TztStopSignals signals(Recorder("stop"), Recorder("again"));
    // `timeout`'s pair, before the main thread has looked: one request.
    raise(SIGTERM);
    raise(SIGTERM);
    EXPECT_EQ(RunMainThreadUntil(1), std::vector<std::string>{"stop SIGTERM"});
    raise(SIGINT);
    EXPECT_EQ(AwaitCalls(2), (std::vector<std::string>{"stop SIGTERM", "again SIGINT"}));
}

TEST_F(StopSignalsTest, SecondSignalCaughtBeforeStopBeginsIsPartOfTheRequestWhenReadAfter)
{
    TztStopSignals signals(Recorder("stop"), Recorder("again"));
    THeldDispatcher dispatcher; // ended first: the watching thread is let go before it is joined
    raise(SIGTERM);
    const std::function<void()> stop = dispatcher.Take();
    ASSERT_TRUE(stop);
    raise(SIGTERM); // caught now, read by the watching thread only once Stop has begun
    stop();
    dispatcher.Release();
    raise(SIGINT);
    EXPECT_EQ(AwaitCalls(2), (std::vector<std::string>{"stop SIGTERM", "again SIGINT"}));
}

TEST_F(StopSignalsTest, TheSameSignalSentAgainSoonByTheSameProcessIsTheSameRequest)
{
    // Stop has begun before the second signal arrives (`timeout`'s pair can fall either side of
    // it); a last SIGHUP, always the end, shows whether the second one was taken as a request.
    const auto fromOtherProcess = [](int signal) {
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            kill(parent, signal);
            _exit(0);
        }
        waitpid(child, nullptr, 0);
    };
    const struct {
        const char* name;
        std::chrono::milliseconds sameSenderTime;
        std::function<void()> second;
        std::vector<std::string> calls;
    } cases[] = {
        {.name = "same signal, same process, soon",
         .sameSenderTime = std::chrono::hours(1),
         .second = [] { raise(SIGTERM); },
         .calls = {"stop SIGTERM", "again SIGHUP"}},
        {.name = "same signal, same process, later",
         .sameSenderTime = std::chrono::milliseconds(0),
         .second = [] { raise(SIGTERM); },
         .calls = {"stop SIGTERM", "again SIGTERM", "again SIGHUP"}},
        {.name = "another signal",
         .sameSenderTime = std::chrono::hours(1),
         .second = [] { raise(SIGINT); },
         .calls = {"stop SIGTERM", "again SIGINT", "again SIGHUP"}},
        {.name = "same signal, another process",
         .sameSenderTime = std::chrono::hours(1),
         .second = [&] { fromOtherProcess(SIGTERM); },
         .calls = {"stop SIGTERM", "again SIGTERM", "again SIGHUP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        TztStopSignals signals(Recorder("stop"), Recorder("again"), c.sameSenderTime);
        raise(SIGTERM);
        ASSERT_EQ(RunMainThreadUntil(1), std::vector<std::string>{"stop SIGTERM"});
        c.second();
        raise(SIGHUP);
        EXPECT_EQ(AwaitCalls(c.calls.size()), c.calls);
    }
}

TEST_F(StopSignalsTest, ThirdSignalEndsWhileTheMainThreadIsBusy)
{
    TztStopSignals signals(Recorder("stop"), Recorder("again"));
    raise(SIGHUP);
    raise(SIGHUP);
    raise(SIGTERM);
    EXPECT_EQ(AwaitCalls(1), std::vector<std::string>{"again SIGTERM"});
    EXPECT_EQ(RunMainThreadUntil(2), (std::vector<std::string>{"again SIGTERM", "stop SIGHUP"}));
}

TEST_F(StopSignalsTest, UserSignalsAndAClosedPipeEndNothing)
{
    {
        TztStopSignals signals(Recorder("stop"), Recorder("again"));
        raise(SIGUSR1);
        raise(SIGUSR2);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        EXPECT_EQ(write(ends[1], "x", 1), -1);
        EXPECT_EQ(errno, EPIPE);
        close(ends[1]);
    }
    EXPECT_TRUE(calls_.empty());
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the signals are as they were before";
}

} // namespace
