#pragma once
// Shared pieces of the run controller's tests: a view that records what it is told, and a
// controller over it, the fake clock and the gated fake engine, with App and Project in a
// temporary folder.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/run/ztRunController.h"
#include "fixtures/batch_rows.h"
#include "fixtures/fake_clock.h"
#include "fixtures/gated_engine.h"
#include "platform/ztDispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    std::function<void(TztRunState)> OnState; // runs at each change of state, after it is recorded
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
    // Opens the gate from the first of the main thread's handed-over calls after the controller
    // has asked the workers to stop (Shutdown runs them while it waits): the jobs in hand end,
    // no other starts.
    void OpenGateOnceStopped();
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
