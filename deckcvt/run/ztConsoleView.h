#pragma once
// The view of an unattended run without a window: the controller prints the rows, the progress
// line and the summary itself; this view says what went wrong on the error stream and ends the
// program when the run is over.
#include "deckcvt/run/ztRunView.h"

#include <cstdio>
#include <functional>
#include <string>

class TztConsoleView : public TztRunView {
public:
    // Quit ends the program's event loop once the current call has returned.
    TztConsoleView(std::string ProductId, std::function<void()> Quit, std::FILE* Errors = stderr);

    void RunStateChanged(TztRunState) override {}
    void BatchCreated() override {}
    void JobAdded(TztBatch&, TztNode&) override {}
    void JobDone(TztBatch&, TztNode&) override {}
    void MissingInput(const std::string&) override {} // the controller refuses the run with a sentence
    void ShowRunError(const std::string& Text) override;
    void RunEnded() override {}
    void NextRunIn(std::chrono::milliseconds) override {}
    void CloseProgram() override;

private:
    const std::string productId_;
    const std::function<void()> quit_;
    std::FILE* const errors_;
};
