#pragma once
// The converter base: a chain of worker threads on one batch, target paths, the
// after-conversion options and one finish notification per worker on the main thread.
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztTargetFile.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

class TztConvertor : public TztWorkBase {
public:
    // One worker; Count is the number of workers from this one to the end of the chain.
    // Nothing runs before Start.
    TztConvertor(TztBatch& Batch, const TztNodeEvent& Callback, int Count);

    // The most workers a run may have; a larger ThreadsCount is taken as this.
    static constexpr int MaxWorkers = 64;
    // The number of workers ThreadsCount asks for: at least 1, at most MaxWorkers.
    static int WorkersFor(int ThreadsCount);

    // Stores TargetDir in the batch and makes the head of a chain of WorkersFor(ThreadsCount)
    // workers made by Factory (the profile's ConvertorClass when empty). The further workers
    // are made and started only when there is a job for them (see Start).
    static std::shared_ptr<TztConvertor> CreateForBatch(TztBatch& Batch, const std::string& TargetDir,
                                                        const TztNodeEvent& Callback,
                                                        TztConvertorClass Factory = nullptr);

    // Starts the head, once. Further workers are made and started one at a time, when the
    // head starts, when a worker takes a job and when the batch's owner reports a new job
    // (StartWaitingWorker): worker k starts only while a job waits and the batch holds more
    // than k jobs, so a run never starts more workers than it has files.
    void Start();
    // Any thread: starts the next worker of the chain when a job waits for it (see Start).
    void StartWaitingWorker();
    // Asks every started worker to stop after its job in hand (tail first); no further worker
    // starts afterwards. Errors are swallowed.
    void Stop();
    // The handler runs on the main thread once per started worker, when that worker has ended.
    void SetFinishHandler(const std::function<void()>& Handler);
    // Workers of this chain started so far; with the finish notifications received it tells
    // whether the run is over (equal: every started worker has ended and none can start).
    int StartedCount() const;
    // The next worker of the chain once it has been made, else none.
    std::shared_ptr<TztConvertor> NextWorker() const;

    // The job's target path (folders created, the path claimed for the job in the batch), or
    // empty when the job is skipped (Status 1). A target that another job of the run claimed, or
    // that is a source of the run, is never taken: the job gets the rename rule's name, or fails
    // when that is taken too. The rename rule's name is "-ID-NAME", and where IsOverwrite=False
    // finds a file there, the next free one of "-ID-2-NAME", "-ID-3-NAME"...; IsOverwrite=False
    // passes a job over (Status 1) when one of those files is still this program's result of the
    // unchanged source (ConvertedBefore), so repeated runs do not add a copy each. Throws
    // std::runtime_error with the reason when the folder cannot be made, the name is over the
    // system's limits, or no name is left. SourceName, when given, is the file name the target is
    // made from instead of the job's own (a fetched web source's).
    std::string MakeTargetName(TztBatch& Batch, TztNode& Node, const std::string& SourceName = std::string());
    // Opens the job's source and notes what it is (device, inode, size, modification time) and
    // the permission bits a new target gets from it; throws std::runtime_error when it cannot be
    // read. URL sources are passed over.
    void OpenSource(const TztNode& Node, const std::string& Target);
    // Puts the job's finished file in place (TztTargetFile::Commit) and returns its path. When
    // another program wrote the target meanwhile, that file is kept: with IsOverwrite=skip the
    // result is the empty text (the job is passed over), else the file takes the next free name of
    // the rename rule. Throws std::runtime_error with a sentence when it cannot.
    std::string PlaceTarget(TztBatch& Batch, const TztNode& Node, TztTargetFile& File);
    // Throws std::runtime_error with a sentence when the job's source is no longer the file that
    // was opened (replaced, written or removed). URL sources are passed over.
    void CheckSourceUnchanged(const TztNode& Node) const;
    // Permission bits of a new target, file times, the mark of this program's result
    // (MarkOwnResult) and source deletion; called once the target is complete and in place.
    // Returns the job's result text: Target, followed by a remark when DeleteSource kept the source (it cannot be deleted, or the file in place is no longer the
    // converted one). Throws std::runtime_error, keeping the source, when DeleteSource is on and
    // the source is no longer the file that was opened.
    std::string AfterConvert(TztBatch& Batch, TztNode& Node, const std::string& Target);

    const int WorkerCount;

protected:
    void ProcessJob() override; // Convert, then Callback
    virtual void Convert(TztBatch& Batch, TztNode& Node);
    virtual std::string AdjustTargetName(const std::string& Name);
    // The extension of Path's file-name part (from its last ".") equals Ext, ignoring case.
    static bool HasExtension(const std::string& Path, const std::string& Ext);
    // Ends the worker's engine before the finish notification; runs on the worker's thread.
    virtual void EndEngine() {}
    void DoTerminate() override; // EndEngine, then the finish notification on the main thread
    void JobTaken() override;    // starts the next worker when a further job waits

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
        std::string existingTarget; // the target, when a file was there as the job began
    };
    bool SourceUnchanged(const std::string& FileName) const;
    // The rename rule's name number Number (1, 2, ...) for Path: "-ID-NAME", "-ID-2-NAME"...
    static std::string RenamedName(const std::string& Path, int Number);
    // The first of the rename rule's names for Path that no job of the run holds and, with Free,
    // no file takes. Throws std::runtime_error (naming Why and the holder) when the first name is
    // held by the run, and when every name is taken.
    std::string RenamedTarget(TztBatch& Batch, const std::string& Path, const std::string& Why, bool Free);
    static constexpr int MaxRenamed = 1000;
    // Whether Base, or one of the rename rule's names for it that exist (up to the first free
    // one), is this program's unchanged result of Source as it is now.
    static bool ConvertedBefore(const std::string& Base, const std::string& Source);

    TztSourceState source_;
    std::string baseTarget_; // the job's target by the naming rules, before any renaming
    struct TztChain; // what the workers of one run share
    std::shared_ptr<TztChain> chain_;
    std::shared_ptr<TztConvertor> next_; // under the chain's lock
};
