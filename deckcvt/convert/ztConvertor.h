#pragma once
// The converter base: a chain of worker threads on one batch, target paths, the
// after-conversion options and one finish notification per worker on the main thread.
#include "deckcvt/batch/ztBatch.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TztConvertor : public TztWorkBase {
public:
    // Builds this worker and, when Count > 1, the rest of the chain through the profile's
    // ConvertorClass. Nothing runs before Start.
    TztConvertor(TztBatch& Batch, const TztNodeEvent& Callback, int Count);

    // Stores TargetDir in the batch and builds ThreadsCount workers of the profile's class.
    // The caller holds the head; WorkerCount of the head is the number of finish notifications.
    static std::shared_ptr<TztConvertor> CreateForBatch(TztBatch& Batch, const std::string& TargetDir,
                                                        const TztNodeEvent& Callback);

    void Start();                                      // head first
    void Stop();                                       // tail back; errors swallowed
    // The handler runs on the main thread once per worker, when that worker has ended.
    void SetFinishHandler(const std::function<void()>& Handler);

    // The job's target path (folders created), or empty when the job is skipped (Status 1).
    std::string MakeTargetName(TztBatch& Batch, TztNode& Node);
    // File times and source deletion; called once the target is complete and in place.
    void AfterConvert(TztBatch& Batch, TztNode& Node, const std::string& Target);
    // Copies the access and modification times; throws std::runtime_error when it cannot.
    static void CopyFileTime(const std::string& Source, const std::string& Dest);

    const int WorkerCount;
    std::shared_ptr<TztConvertor> Next;

protected:
    void ProcessJob() override; // Convert, then Callback
    virtual void Convert(TztBatch& Batch, TztNode& Node);
    virtual std::string AdjustTargetName(const std::string& Name);
    // The extension of Path's file-name part (from its last ".") equals Ext, ignoring case.
    static bool HasExtension(const std::string& Path, const std::string& Ext);
    // Ends the worker's engine before the finish notification; runs on the worker's thread.
    virtual void EndEngine() {}
    void DoTerminate() override; // EndEngine, then the finish notification on the main thread

    TztNodeEvent Callback;

private:
    std::mutex handlerLock_;
    std::function<void()> finishHandler_;
};
