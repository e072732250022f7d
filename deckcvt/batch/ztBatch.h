#pragma once
// The batch: numbered jobs found by a search on the batch's own thread or added one by one,
// handed out to workers in order, each exactly once; plus the worker base class.
#include "deckcvt/base/ztRunPlan.h"
#include "deckcvt/base/ztTypes.h"
#include "deckcvt/base/ztWebAddress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Wildcard mask to a search pattern: "*" any run, "?" zero or one character, every other
// character literal (characters with a meaning of their own in the pattern syntax are escaped),
// anchored at the end only.
std::string MaskToRegex(const std::string& Mask);

// Answers whether a full path matches a pattern; the base lets everything through.
class TztMatchBase {
public:
    virtual ~TztMatchBase() = default;
    virtual bool IsMatch(const std::string& FileName, const std::string& Pattern);
};

// The installed matcher, or none (every name matches). Installing is safe while searches run.
TztMatchBase* InstalledMatcher();
void InstallMatcher(TztMatchBase* matcher);

// Owner files are left out of searches while this is on: names beginning with "~$", this
// program's temporary targets and list of marks, and the office engine's lock (".~lock.NAME#")
// and temporary ("lu*.tmp") files. A search with wildcards in its mask always leaves out the
// results this program wrote that nobody has changed since (IsOwnResult).
extern bool SkipOwnerFiles;

// One job.
struct TztNode {
    TztNode(const std::string& fileName, int32_t index)
        : Index(index), FileName(ShownAddress(fileName)), Address(IsWebAddress(fileName) ? fileName : std::string())
    {
    }
    std::atomic<int32_t> Status{0}; // 0 pending, 1 succeeded, 2 failed
    const int32_t Index;
    // The source as rows and the log show it: a web address without its user name and password.
    const std::string FileName;
    // A web source's whole address, the one fetched; empty for a local file.
    const std::string Address;
    std::string Message;            // written only by the worker holding the job
    // Sentences saying what a converted file could not keep of its source; written only by the
    // worker holding the job. The job still counts as converted.
    std::vector<std::string> Notes;

    // Succeeded without a target: passed over because its target exists.
    bool Skipped() const { return Status == 1 && Message.empty(); }
    // The result as a row and a log line show it: the message, then the notes after "; ".
    std::string ResultText() const;
};

class TztBatch {
public:
    TztBatch();
    ~TztBatch(); // asks the search to stop and waits for it

    void StartSearch(const std::string& SourceDir, const std::string& TargetDir, const std::string& Mask,
                     bool Recursive);
    void AddFile(const std::string& FileName);
    // For a retry of Earlier's failed rows: the same source folder, so that kept subfolders stay,
    // and Earlier's claims, so that no target it wrote is written over.
    void KeepPlacesOf(TztBatch& Earlier);
    void Add(const std::string& FileName);
    // A job that failed before it could start (a folder that cannot be searched): it is counted
    // as failed at once, and a worker passes it on as it is.
    void AddFailure(const std::string& FileName, const std::string& Text);
    bool Matches(const std::string& FileName) const;
    TztNode* NextNode(); // waits while the list is drained and input may still come
    int Count();

    void AddSuccess();
    void AddError(const std::string& Text);

    // The run's claim table: no two jobs write one target, and no job writes over a source.
    // Who holds Target: the source of the job that claimed it, Target itself when it is a
    // source of the run (queued already, or an existing file that the search queues or would
    // queue), else the empty text. Hold the job list's lock from this question to the claim.
    std::string TargetHolder(const std::string& Target);
    void ClaimTarget(const std::string& Target, const std::string& Source);

    // The job list under the batch's (re-entrant) lock.
    std::vector<std::unique_ptr<TztNode>>& LockNodes();
    void UnlockNodes();

    void Terminate();        // asks the search thread to stop
    bool Terminated() const;
    void WaitFor();          // waits until the search thread has ended

    bool InputComplete() const { return inputComplete_; }
    bool Exhausted() const { return exhausted_; }
    int32_t NextIndex();
    int32_t SucceededCount();
    int32_t FailedCount();
    std::vector<std::string> Errors();
    std::string SourceDir() const;
    std::string TargetDir() const;
    void SetTargetDir(const std::string& TargetDir);
    std::string Mask() const;
    bool Recursive() const;
    // The plan of the run that converts this batch's jobs; set before its workers start, read by
    // them. Without one, the options' defaults.
    std::shared_ptr<const TztRunPlan> Plan() const;
    void SetPlan(std::shared_ptr<const TztRunPlan> Plan);

    TztNodeEvent OnNodeAdded; // set before the search starts
    // Set before the search starts: a file the search finds that Admit refuses gets no job
    // (it is not this run's share, or it is still being written). Runs on the search thread.
    std::function<bool(const std::string& FileName)> Admit;

private:
    using TztFolderIds = std::set<std::pair<uint64_t, uint64_t>>; // (device, inode) of entered folders
    struct TztSearchSettings {
        std::string dir, realDir, mask;
        bool recursive;
    };
    TztSearchSettings SearchSettings() const;
    void Execute();
    void Search(const std::string& Dir, const std::string& RealDir, const std::string& Mask, bool Recursive,
                TztFolderIds& Entered);
    void AddJob(const std::string& FileName, const std::string& Physical);
    bool IsTargetFolder(const std::string& Dir) const;
    bool WouldBeFound(const std::string& Physical);

    mutable std::recursive_mutex nodesLock_;
    std::vector<std::unique_ptr<TztNode>> nodes_;
    std::vector<std::string> errors_;
    int32_t nextIndex_ = 0;
    int32_t succeededCount_ = 0;
    int32_t failedCount_ = 0;
    std::set<std::string> sources_;             // physical paths of the queued sources
    std::map<std::string, std::string> claims_; // physical target path -> the source that claimed it

    mutable std::mutex settingsLock_;
    std::string sourceDir_, targetDir_, mask_;
    std::string realSourceDir_; // physical path of the searched folder once a search started
    bool recursive_ = false;
    std::shared_ptr<const TztRunPlan> plan_ = std::make_shared<const TztRunPlan>();

    std::atomic<bool> inputComplete_{false};
    std::atomic<bool> exhausted_{false};
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

// A worker thread taking jobs from a batch until none is left or it is asked to stop.
// Workers are held by shared pointers; a running worker holds one to itself, so it stays
// valid while its loop runs and frees itself when the loop has ended and nobody else holds it.
class TztWorkBase : public std::enable_shared_from_this<TztWorkBase> {
public:
    TztWorkBase(TztBatch& Batch, const TztNodeEvent& Callback, int Count);
    virtual ~TztWorkBase();

    // Starts the thread, once; the worker must already be held by a shared pointer. The thread
    // is detached: it keeps the worker alive until the loop and DoTerminate are done, then lets
    // go, so the last holder (possibly the worker's own thread) frees it.
    void Resume();
    void Terminate();        // asks the loop to stop after the job in hand
    bool Terminated() const;
    bool Finished() const;   // the loop has ended and DoTerminate has returned

    TztBatch& Batch;
    TztNode* Current = nullptr; // the job in hand; used by the worker's own thread

protected:
    virtual void ProcessJob() {}
    // Runs on the worker's thread each time it has taken a job, before ProcessJob.
    virtual void JobTaken() {}
    // Runs on the worker's thread after the loop, whatever ended it.
    virtual void DoTerminate() {}

private:
    void Execute();

    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
};

// Holds a batch's job-list lock for a scope.
class TztNodesLock {
public:
    explicit TztNodesLock(TztBatch& batch) : batch_(batch) { batch_.LockNodes(); }
    ~TztNodesLock() { batch_.UnlockNodes(); }
    TztNodesLock(const TztNodesLock&) = delete;
    TztNodesLock& operator=(const TztNodesLock&) = delete;

private:
    TztBatch& batch_;
};
