/*
 * Converts a batch's jobs on a chain of worker threads and decides where each result goes and what
 * becomes of its source. Start runs the head; each job taken may then bring in one more worker,
 * made by the factory the chain shares. For one job the calls build on each other: MakeTargetName
 * picks and claims a path and keeps the base name, OpenSource notes the source, PlaceTarget falls
 * back on the base name, and AfterConvert compares against the noted source before it deletes
 * anything. That per-job state lives in the worker, so it holds for one job at a time.
 */
#include "deckcvt/convert/ztConvertor.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/base/ztResultMark.h"
#include "platform/ztDispatcher.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Something other than a folder is there (a file, or a link to one).
bool FileExists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link that leads nowhere also counts as a taken name.
    return lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

constexpr size_t MaxNameBytes = NAME_MAX;
// PATH_MAX counts the closing null byte, so the longest usable path is one byte shorter.
constexpr size_t MaxPathBytes = PATH_MAX - 1;

// Creates the target's folder with its missing parents; throws naming the folder, the target
// and the system's reason.
void CreateTargetFolder(const std::string& folder, const std::string& target)
{
    if (folder.empty() || IsFolder(folder))
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder itself is the test, not the error code: another worker may have made it in the
    // meantime. When no error was reported and there is still no folder, ENOTDIR serves as the
    // reason.
    if (!IsFolder(folder))
        throw std::runtime_error("CreateDir Failed: " + folder + " (for \"" + target + "\"): " +
                                 (error ? error.message() : std::string(std::strerror(ENOTDIR))));
}

void CheckTargetLength(const std::string& target)
{
    // Both limits count bytes, not characters: where NAME_MAX is 255, a name of 100 three-byte
    // characters is already too long.
    if (target.size() > MaxPathBytes || ExtractFileName(target).size() > MaxNameBytes)
        throw std::runtime_error("Cannot write \"" + target + "\" in the folder \"" + ExtractFilePath(target) +
                                 "\": " + std::strerror(ENAMETOOLONG));
}

// Who holds a target, as a clause of a sentence.
std::string Holding(const std::string& target, const std::string& holder)
{
    return holder == target ? "\"" + target + "\" is a source of this run"
                            : "\"" + target + "\" is the target of \"" + holder + "\" in this run";
}

} // namespace

// Each worker owns the chain and the worker after it. Tail is weak because an owning pointer would
// close a circle, chain to worker to chain, and neither would ever be freed.
struct TztConvertor::TztChain {
    explicit TztChain(TztConvertorClass Factory) : Factory(std::move(Factory)) {}

    const TztConvertorClass Factory;
    std::mutex Lock; // guards the fields below and every worker's next_
    std::function<void()> FinishHandler;
    std::weak_ptr<TztConvertor> Tail; // the last worker started
    int Started = 0;
    bool Stopping = false;
};

// The chain made here is a worker's own and asks the profile for its class only when a further
// worker is needed. CreateForBatch and StartWaitingWorker put another chain in its place before
// the worker runs.
TztConvertor::TztConvertor(TztBatch& Batch, const TztNodeEvent& Callback, int Count)
    : TztWorkBase(Batch, Callback, Count), WorkerCount(Count), Callback(Callback),
      chain_(std::make_shared<TztChain>([](TztBatch& batch, const TztNodeEvent& callback, int count) {
          return Project->ConvertorClass(batch, callback, count);
      }))
{
}

int TztConvertor::WorkersFor(int ThreadsCount)
{
    // A ThreadsCount of 0 or -3 gives 1 worker, 200 gives 64.
    return std::clamp(ThreadsCount, 1, MaxWorkers);
}

std::shared_ptr<TztConvertor> TztConvertor::CreateForBatch(TztBatch& Batch, const std::string& TargetDir,
                                                           const TztNodeEvent& Callback, TztConvertorClass Factory)
{
    Batch.SetTargetDir(TargetDir);
    if (!Factory)
        Factory = Project->ConvertorClass;
    // The head is made before the factory is moved into the chain; after the move Factory is no
    // longer usable.
    std::shared_ptr<TztConvertor> head = Factory(Batch, Callback, WorkersFor(Batch.Plan()->ThreadsCount));
    head->chain_ = std::make_shared<TztChain>(std::move(Factory));
    return head;
}

void TztConvertor::Start()
{
    {
        std::lock_guard<std::mutex> lock(chain_->Lock);
        // A second Start does nothing, and neither does a Start after Stop.
        if (chain_->Stopping || chain_->Started > 0)
            return;
        chain_->Started = 1;
        chain_->Tail = std::static_pointer_cast<TztConvertor>(shared_from_this());
    }
    // Both calls stay outside the lock: StartWaitingWorker takes it again, and a std::mutex locked
    // twice by one thread hangs.
    Resume();
    StartWaitingWorker();
}

void TztConvertor::JobTaken()
{
    StartWaitingWorker();
}

void TztConvertor::StartWaitingWorker()
{
    std::shared_ptr<TztConvertor> next;
    {
        std::lock_guard<std::mutex> lock(chain_->Lock);
        // WorkerCount falls by one along the chain, so the tail's value tells how many may follow.
        // With 8 threads and 3 files, Started goes 1, 2, 3 and then Count() <= Started ends it;
        // with 2 threads the second worker has WorkerCount 1 and is the last.
        const std::shared_ptr<TztConvertor> tail = chain_->Tail.lock();
        // Worker k starts only while a job waits and the batch holds more than k jobs.
        if (!tail || chain_->Stopping || tail->WorkerCount <= 1 || Batch.NextIndex() >= Batch.Count() ||
            Batch.Count() <= chain_->Started)
            return;
        try {
            next = chain_->Factory(Batch, Callback, tail->WorkerCount - 1);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: cannot start another worker (%s); the run goes on with fewer.\n",
                         Project->ProductId.c_str(), error.what());
            // Nothing in the chain has changed yet, so the next job taken tries again.
            return;
        }
        // The new worker must share this chain before it runs; with its own it would miss Stop and
        // the finish handler.
        next->chain_ = chain_;
        tail->next_ = next;
        chain_->Tail = next;
        ++chain_->Started;
    }
    next->Resume();
}

void TztConvertor::Stop()
{
    try {
        std::shared_ptr<TztConvertor> next;
        {
            std::lock_guard<std::mutex> lock(chain_->Lock);
            // Set before the walk down the chain, so no worker can be added behind one already
            // asked to stop.
            chain_->Stopping = true;
            next = next_;
        }
        // The lock is released by now, since the next worker's Stop takes the same one.
        if (next)
            next->Stop();
        Terminate();
    } catch (...) {
        // Stopping never fails the caller; a worker that cannot be reached has ended anyway.
    }
}

void TztConvertor::SetFinishHandler(const std::function<void()>& Handler)
{
    std::lock_guard<std::mutex> lock(chain_->Lock);
    chain_->FinishHandler = Handler;
}

int TztConvertor::StartedCount() const
{
    std::lock_guard<std::mutex> lock(chain_->Lock);
    return chain_->Started;
}

std::shared_ptr<TztConvertor> TztConvertor::NextWorker() const
{
    std::lock_guard<std::mutex> lock(chain_->Lock);
    return next_;
}

void TztConvertor::ProcessJob()
{
    // What Convert throws passes straight through, and Callback is then not called from here.
    if (Current->Status == 0) // a job that failed before it started is only reported
        Convert(Batch, *Current);
    Callback(Batch, *Current);
}

void TztConvertor::Convert(TztBatch&, TztNode&) {}

std::string TztConvertor::AdjustTargetName(const std::string& Name)
{
    return Name;
}

bool TztConvertor::HasExtension(const std::string& Path, const std::string& Ext)
{
    return SameText(ExtractFileExt(Path), Ext);
}

void TztConvertor::DoTerminate()
{
    try {
        EndEngine();
    } catch (...) {
        // Ending the engine is clean-up: the notification must come all the same.
    }
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(chain_->Lock);
        // Copied and called after the lock is released, because the handler may ask StartedCount,
        // which takes the same lock.
        handler = chain_->FinishHandler;
    }
    if (handler)
        MainDispatcher().Synchronize(handler);
}

std::string TztConvertor::MakeTargetName(TztBatch& Batch, TztNode& Node, const std::string& SourceName)
{
    const std::string& fileName = Node.FileName;
    const std::string sourceDir = Batch.SourceDir();
    const auto plan = Batch.Plan();

    std::string name;
    // With the source folder "/in/", "/in/a/b.ppt" keeps "a/b.ppt" under the target folder. The
    // min keeps substr from throwing when the file name is shorter than the folder's.
    if (!SourceName.empty())
        name = SourceName;
    else if (plan->KeepTargetSubdirs && !sourceDir.empty())
        name = fileName.substr(std::min(sourceDir.size(), fileName.size()));
    else
        name = ExtractFileName(fileName);

    std::string path = Batch.TargetDir() + name;

    if (!Project->TargetExt.empty()) {
        if (Project->OpenXmlExt.empty()) {
            path = ChangeFileExt(path, Project->TargetExt);
        } else {
            // The direction follows the source: with ".pptx" as OpenXmlExt and ".ppt" as
            // TargetExt, "a.pptx" becomes "a.ppt", while "a.ppt" becomes "a.pptx", or gets
            // MacroExt when MacroEnabled is set.
            if (HasExtension(path, Project->OpenXmlExt) || HasExtension(path, Project->MacroExt))
                path = ChangeFileExt(path, Project->TargetExt);
            else
                path = ChangeFileExt(path, plan->MacroEnabled ? Project->MacroExt : Project->OpenXmlExt);
        }
    }

    path = AdjustTargetName(path);

    CreateTargetFolder(ExtractFilePath(path), path);

    TztNodesLock lock(Batch); // the choice and the claim are one step among the run's workers
    baseTarget_ = path;
    // Names held by the run come first, whatever IsOverwrite says, so even omOverwrite never
    // replaces another job's result. Free is false here: a file under the new name is left to the
    // switch below.
    const std::string holder = Batch.TargetHolder(path);
    if (!holder.empty())
        path = RenamedTarget(Batch, path, Holding(path, holder), false);
    if (FileExists(path)) {
        switch (plan->IsOverwrite) {
        case omOverwrite:
            break;
        case omRename:
            if (ConvertedBefore(baseTarget_, Node.FileName)) {
                Node.Status = 1;
                return std::string();
            }
            // Starts again from baseTarget_, since path may already carry the prefix and would get
            // it twice.
            path = RenamedTarget(Batch, baseTarget_, std::string(), true);
            break;
        case omSkip:
            Node.Status = 1;
            return std::string();
        }
    }
    // Checked after renaming, which lengthens the name, and before the claim, so a job that fails
    // here holds no name.
    CheckTargetLength(path);
    Batch.ClaimTarget(path, Node.FileName);
    return path;
}

std::string TztConvertor::RenamedName(const std::string& Path, int Number)
{
    // For "/out/a.ppt" and a product id "ID", number 1 gives "/out/-ID-a.ppt" and number 2
    // "/out/-ID-2-a.ppt".
    return ExtractFilePath(Path) + "-" + Project->ProductId + "-" +
           (Number > 1 ? std::to_string(Number) + "-" : std::string()) + ExtractFileName(Path);
}

std::string TztConvertor::RenamedTarget(TztBatch& Batch, const std::string& Path, const std::string& Why, bool Free)
{
    // The caller holds the batch's lock until it has claimed the result; otherwise two workers
    // could pick the same name. Names from number 2 on that the run holds are passed over, only
    // the first one fails the job.
    for (int number = 1; number <= MaxRenamed; ++number) {
        const std::string renamed = RenamedName(Path, number);
        const std::string holder = Batch.TargetHolder(renamed);
        if (!holder.empty() && number == 1)
            throw std::runtime_error("Not converted, so that no file of this run is written over: " +
                                     (Why.empty() ? std::string() : Why + ", and ") + Holding(renamed, holder) + ".");
        if (holder.empty() && (!Free || !FileExists(renamed)))
            return renamed;
    }
    throw std::runtime_error("Not converted, so that no file is written over: every name from \"" +
                             RenamedName(Path, 1) + "\" to \"" + RenamedName(Path, MaxRenamed) + "\" is taken.");
}

bool TztConvertor::ConvertedBefore(const std::string& Base, const std::string& Source)
{
    if (IsResultOf(Base, Source))
        return true;
    // Stops at the first gap: with numbers 1, 2 and 4 present, number 4 is not looked at.
    for (int number = 1; number <= MaxRenamed && FileExists(RenamedName(Base, number)); ++number)
        if (IsResultOf(RenamedName(Base, number), Source))
            return true;
    return false;
}

std::string TztConvertor::PlaceTarget(TztBatch& Batch, const TztNode& Node, TztTargetFile& File)
{
    // Commit takes the name this function returns; an empty one means the job is passed over.
    return File.Commit([&](const std::string&) {
        // Another program wrote the name while this job converted: what a later run would do.
        if (Batch.Plan()->IsOverwrite == omSkip)
            return std::string();
        TztNodesLock lock(Batch);
        const std::string renamed = RenamedTarget(Batch, baseTarget_, std::string(), true);
        CheckTargetLength(renamed);
        Batch.ClaimTarget(renamed, Node.FileName);
        return renamed;
    });
}

void TztConvertor::OpenSource(const TztNode& Node, const std::string& Target)
{
    // Clears what the previous job left, so a URL source stays not local and keeps the default
    // mode 0666.
    source_ = TztSourceState();
    struct stat st {};
    if (lstat(Target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        source_.existingTarget = Target;
    if (!Node.Address.empty())
        return;
    // Without waiting: a pipe or a device that matches the mask would hold the worker for good.
    const int fd = open(Node.FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 || fstat(fd, &st) != 0) {
        // Read before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("Cannot read the source \"" + Node.FileName + "\": " + reason);
    }
    close(fd);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot read the source \"" + Node.FileName + "\": it is not a regular file.");
    // The values follow the field order of TztSourceState. existingTarget is passed along because
    // the assignment replaces the whole struct.
    source_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, static_cast<mode_t>(st.st_mode & 0777),
               source_.existingTarget};
}

bool TztConvertor::SourceUnchanged(const std::string& FileName) const
{
    // stat follows links as open did, so a linked source is compared by the file it leads to.
    // Device and inode reveal a replacement, size and time a rewrite.
    struct stat st {};
    return source_.local && stat(FileName.c_str(), &st) == 0 && st.st_dev == source_.device &&
           st.st_ino == source_.inode && st.st_size == source_.size &&
           st.st_mtim.tv_sec == source_.modified.tv_sec && st.st_mtim.tv_nsec == source_.modified.tv_nsec;
}

void TztConvertor::CheckSourceUnchanged(const TztNode& Node) const
{
    // SourceUnchanged is false for a URL source as well, hence the test of local first.
    if (source_.local && !SourceUnchanged(Node.FileName))
        throw std::runtime_error("The source \"" + Node.FileName +
                                 "\" changed during its conversion (it was replaced, written or removed); convert it "
                                 "again once it is complete.");
}

std::string TztConvertor::AfterConvert(TztBatch& Batch, TztNode& Node, const std::string& Target)
{
    const auto plan = Batch.Plan();
    // Remembers which file was put in place, so that the source is deleted only while that same
    // file is still there.
    struct stat placed {};
    const bool known = lstat(Target.c_str(), &placed) == 0;
    // A replaced target kept its own bits when it was put in place; a new one takes its source's.
    if (Target != source_.existingTarget)
        chmod(Target.c_str(), source_.mode & ~ProcessUmask());
    if (plan->KeepFileTime) {
        try {
            TztFileUtils::CopyFileTime(Node.FileName, Target);
        } catch (const std::exception&) {
            // The converted file is in place; its times are a nicety.
        }
    }
    MarkOwnResult(Target, Node.FileName); // last: the mark records the file as it now stays
    if (!plan->DeleteSource || !Node.Address.empty())
        return Target;
    // The last look before deletion: newer content in the source has not been converted and would
    // be lost.
    if (!SourceUnchanged(Node.FileName))
        throw std::runtime_error("The source \"" + Node.FileName + "\" changed during its conversion, so it was "
                                 "kept; the converted file is \"" + Target + "\".");
    struct stat now {};
    if (!known || lstat(Target.c_str(), &now) != 0 || now.st_dev != placed.st_dev || now.st_ino != placed.st_ino)
        return Target + " (converted; the source was kept: another program replaced the converted file)";
    // A failed deletion does not fail the job; the remark goes into its result text.
    if (unlink(Node.FileName.c_str()) != 0)
        return Target + " (converted; the source was kept: it cannot be deleted: " + std::strerror(errno) + ")";
    return Target;
}
