#pragma once
// Shared pieces of the run controller's tests: a clock the test moves by hand, a view that
// records what it is told, an engine whose jobs wait for passes the test hands out, and a
// controller over them with App and Project in a temporary folder.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/run/ztRunController.h"
#include "platform/ztDispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeClock : public TztRunClock {
public:
    std::chrono::steady_clock::time_point Now() const override { return now_; }
    void StartTimer(std::chrono::milliseconds Delay, std::function<void()> Fn) override;
    void StopTimer() override { due_ = nullptr; }
    bool Pending() const { return due_ != nullptr; }
    std::chrono::milliseconds Left() const;
    // Moves the time on and runs the timer's call when it falls due.
    void Advance(std::chrono::milliseconds By);

private:
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point at_{};
    std::function<void()> due_;
};

class FakeView : public TztRunView {
public:
    void RunStateChanged(TztRunState State) override;
    void BatchCreated() override { ++Batches; }
    void JobAdded(TztBatch&, TztNode&) override {}
    void JobDone(TztBatch&, TztNode& Node) override;
    void MissingInput(const std::string& Key) override { Missing.push_back(Key); }
    void ShowRunError(const std::string& Text) override { Errors.push_back(Text); }
    void RunEnded() override { ++RunsEnded; }
    void NextRunIn(std::chrono::milliseconds Delay) override { Pauses.push_back(Delay); }
    void CloseProgram() override { ++Closes; }

    TztRunController* Controller = nullptr; // the log lists its current batch's rows
    std::vector<TztRunState> States;
    int RunsStarted = 0; // changes to Running
    int Batches = 0;
    int RunsEnded = 0;
    int Closes = 0;
    std::vector<std::string> Missing, Errors;
    std::vector<std::chrono::milliseconds> Pauses;
    std::mutex DoneLock;
    std::map<std::string, std::string> Done; // the last result shown per source file
};

// What the test engine's workers share: passes that let jobs start, and what they did.
struct FakeEngineGate {
    std::mutex Lock;
    std::condition_variable Changed;
    int Passes = -1; // jobs that may still start; negative: no limit
    int Waiting = 0; // jobs waiting for a pass
    std::map<std::string, int> Conversions; // by source file
    int Workers = 0;                        // workers made

    void SetPasses(int passes);
    bool WaitUntil(const std::function<bool()>& done);
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Make(const std::string& relative);
    std::string In() const { return Root + "in/"; }
    std::string Out() const { return Root + "out/"; }
    // Sets the option store from Key=Value lines.
    void Options(const std::string& lines);
    // Runs the main thread's handed-over calls until done() or a minute has passed.
    bool WaitFor(const std::function<bool()>& done);
    std::string Printed(); // what the controller printed so far
    // Replaces the controller by one whose workers Engine makes (empty: the product's converter).
    void MakeController(TztConvertorClass Engine);

    std::string Root;
    TztLoopDispatcher Dispatcher;
    FakeClock Clock;
    FakeView View;
    std::shared_ptr<FakeEngineGate> Gate = std::make_shared<FakeEngineGate>();
    std::unique_ptr<TztRunController> Controller;

private:
    char* printed_ = nullptr;
    size_t printedSize_ = 0;
    std::FILE* output_ = nullptr;
};
