#pragma once
// A converter that drives the presentation application through automation: each worker has
// its own automation server and asks it for a fresh application reference on every job.
#include "deckcvt/convert/ztConvertor.h"
#include "platform/ztAutomation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TztPowerPointOle : public TztConvertor {
public:
    // Creates the worker's automation server; a failure is kept and raised by StartApp.
    TztPowerPointOle(TztBatch& Batch, const TztNodeEvent& Callback, int Count);

    // The application's major version from its version text ("12.0" and "120" give 12);
    // throws std::invalid_argument when the text is not a number.
    static int32_t ParseVersion(const std::string& Text);

    // Records the engine's version in the usage store as AddCount("W", version, 1); set by the
    // usage store's owner at start-up, unset: nothing is recorded. Runs on worker threads.
    static inline std::function<void(const std::string& Counter, int32_t Value, int32_t Step)> AddUsageCount;

protected:
    // A fresh application reference; creation errors propagate, preparation errors do not.
    void StartApp();
    void OpenPresentation(const std::string& FileName);
    void ClosePresentation(); // errors swallowed
    void EndEngine() override; // asks the application to quit and lets the server go

    std::shared_ptr<TztOleApplication> PptApp;
    std::shared_ptr<TztOlePresentation> Presentation;
    int32_t PptVersion = 0;

private:
    std::unique_ptr<TztOleServer> server_;
    std::string serverError_;
};
