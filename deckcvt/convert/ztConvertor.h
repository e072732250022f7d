#pragma once
// The converter base: a chain of worker threads on one batch, target paths, the
// after-conversion options and one finish notification per worker on the main thread.
#include "deckcvt/batch/ztBatch.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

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

    // The job's target path (folders created, the path claimed for the job in the batch), or
    // empty when the job is skipped (Status 1). A target that another job of the run claimed, or
    // that is a source of the run, is never taken: the job gets the rename rule's name, or fails
    // when that is taken too. Throws std::runtime_error with the reason when the folder cannot
    // be made, the name is over the system's limits, or no name is left.
    std::string MakeTargetName(TztBatch& Batch, TztNode& Node);
    // Opens the job's source and notes what it is (device, inode, size, modification time) and
    // the permission bits a new target gets from it; throws std::runtime_error when it cannot be
    // read. URL sources are passed over.
    void OpenSource(const TztNode& Node, const std::string& Target);
    // Permission bits of a new target, file times and source deletion; called once the target is
    // complete and in place. Throws std::runtime_error, keeping the source, when DeleteSource is
    // on and the source is no longer the file that was opened.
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
    // The source of the job in hand as it was opened.
    struct TztSourceState {
        bool local = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        mode_t mode = 0666;
        bool targetExisted = false;
    };
    bool SourceUnchanged(const std::string& FileName) const;
    std::string RenamedTarget(TztBatch& Batch, const std::string& Path, const std::string& Why);

    TztSourceState source_;
    std::mutex handlerLock_;
    std::function<void()> finishHandler_;
};
