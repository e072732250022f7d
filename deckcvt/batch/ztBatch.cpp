/*
 * Finds the sources of a run, queues them as nodes and hands them to worker threads. StartSearch
 * stores the settings and starts one search thread, which adds jobs while workers already take
 * them through NextNode; inputComplete_ tells the workers that no more will come. nodesLock_
 * guards the nodes, the counters, and the claims and sources that keep targets and sources apart;
 * settingsLock_ guards folders, mask and plan. TargetHolder takes the settings lock while holding
 * the nodes lock, so code that holds the settings lock must not ask for the nodes lock.
 */
#include "deckcvt/batch/ztBatch.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztResultMark.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Read without a lock by the search thread and by callers of TargetHolder, so set it before a
// search starts.
bool SkipOwnerFiles = false;

namespace {

// The batch does not own the matcher: installing another one deletes nothing, so the installed
// object must outlive the searches that use it.
std::atomic<TztMatchBase*> installedMatcher{nullptr};

struct TztEntry {
    std::string key; // case-folded name, the listing order
    std::string name;
};

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

enum class TztEntryKind { File, Folder, LinkToFolder };

// What a listed entry is, from the listing's type where it tells, else from the file system. A
// link to a folder is not a folder of the tree: the search does not enter it.
TztEntryKind KindOf(const dirent& entry, const std::string& path)
{
    if (entry.d_type == DT_DIR)
        return TztEntryKind::Folder;
    // Some file systems report DT_UNKNOWN, and a link's own type does not tell where it leads;
    // just these two cases cost extra file system calls.
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return TztEntryKind::File;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return TztEntryKind::File;
    if (S_ISDIR(info.st_mode))
        return TztEntryKind::Folder;
    // A link to a file and a link that leads nowhere both fall through to File, so their names
    // still meet the mask.
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return TztEntryKind::LinkToFolder;
    return TztEntryKind::File;
}

std::string FolderText(const std::string& dir)
{
    return dir.empty() ? "./" : dir;
}

// This platform's owner files, which SkipOwnerFiles leaves out.
bool IsOwnerFile(const std::string& Name)
{
    return StartsWith(Name, "~$") || IsTemporaryName(Name) || (StartsWith(Name, ".~lock.") && EndsWith(Name, "#")) ||
           (StartsWith(Name, "lu") && EndsWith(Name, ".tmp")) || IsResultList(Name);
}

// A file with a matching name that the search passes over: an owner file, or, for a mask with
// wildcards, a result this program wrote that nobody has changed since (a file named on its
// own is converted as asked).
bool PassedOver(const std::string& Name, const std::string& Path, const std::string& Mask)
{
    // The name tests come first because IsOwnResult has to ask the file system about the file.
    return (SkipOwnerFiles && IsOwnerFile(Name)) ||
           (Mask.find_first_of("*?") != std::string::npos && IsOwnResult(Path));
}

// The path with its folder part resolved (links, "." and ".."), so that one file has one text
// however it is named; the path unchanged when its folder cannot be resolved.
std::string PhysicalPath(const std::string& Path)
{
    // From the working folder "/home/you/work", "../slides/a.ppt" becomes
    // "/home/you/slides/a.ppt". A link in the last part is kept, and an empty path gives the
    // working folder with a closing slash.
    const std::string folder = ExtractFilePath(Path);
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real)
        return Path;
    std::string result = real;
    std::free(real);
    // The root already ends with "/"; other folders come back from realpath without one.
    if (result.back() != '/')
        result += '/';
    return result + Path.substr(folder.size());
}

} // namespace

// "deck?.ppt*" becomes "deck.?\.ppt.*$"; a question mark thus stands for one character or none.
std::string MaskToRegex(const std::string& Mask)
{
    static const char special[] = "\\.+()[]{}^$|";
    std::string pattern;
    pattern.reserve(Mask.size() * 2 + 1);
    for (const char c : Mask) {
        if (c == '*')
            pattern += ".*";
        else if (c == '?')
            pattern += ".?";
        else {
            // strchr also finds the terminating NUL of the list, so a NUL in the mask has to be
            // excluded first.
            if (c != '\0' && std::strchr(special, c))
                pattern += '\\';
            pattern += c;
        }
    }
    pattern += '$';
    return pattern;
}

bool TztMatchBase::IsMatch(const std::string&, const std::string&)
{
    return true;
}

TztMatchBase* InstalledMatcher()
{
    return installedMatcher.load();
}

void InstallMatcher(TztMatchBase* matcher)
{
    installedMatcher.store(matcher);
}

// ---- TztBatch ----

TztBatch::TztBatch() = default;

TztBatch::~TztBatch()
{
    // The search thread uses this object's members, and destroying a std::thread that is still
    // joinable ends the program, so the search is stopped and joined first.
    Terminate();
    WaitFor();
}

void TztBatch::StartSearch(const std::string& SourceDir, const std::string& TargetDir, const std::string& Mask,
                           bool Recursive)
{
    {
        // The settings must be complete before the thread starts, since Execute copies them once
        // at its beginning. SourceDir has to be empty or end with "/", because names are appended
        // to it directly.
        std::lock_guard<std::mutex> settings(settingsLock_);
        sourceDir_ = SourceDir;
        targetDir_ = TargetDir;
        mask_ = Mask;
        recursive_ = Recursive;
        realSourceDir_ = PhysicalPath(SourceDir);
    }
    // The search starts at most once. After AddFile, or while a search runs, a call only replaces
    // the settings, which WouldBeFound then uses.
    if (!inputComplete_ && !thread_.joinable())
        thread_ = std::thread(&TztBatch::Execute, this);
}

// Carries over the claims of an earlier batch whose sources were converted there, together with
// its source folder, so that targets already written stay taken. Claims of failed or skipped jobs
// are dropped. The data is copied out under Earlier's locks and stored afterwards, so the locks of
// the two batches are never held together.
void TztBatch::KeepPlacesOf(TztBatch& Earlier)
{
    std::map<std::string, std::string> claims; // those of the jobs that wrote their target
    {
        TztNodesLock lock(Earlier);
        std::set<std::string> converted;
        for (const auto& node : Earlier.nodes_)
            if (node->Status == 1 && !node->Skipped())
                converted.insert(node->FileName);
        for (const auto& [target, source] : Earlier.claims_)
            if (converted.count(source))
                claims.emplace(target, source);
    }
    const TztSearchSettings earlier = Earlier.SearchSettings();
    {
        std::lock_guard<std::mutex> settings(settingsLock_);
        sourceDir_ = earlier.dir;
        realSourceDir_ = earlier.realDir;
    }
    TztNodesLock lock(*this);
    // insert leaves a claim this batch already has on the same target as it is.
    claims_.insert(claims.begin(), claims.end());
}

void TztBatch::AddFile(const std::string& FileName)
{
    // The job must be in the list before the input counts as complete, or a worker could leave
    // without it.
    Add(FileName);
    inputComplete_ = true;
}

void TztBatch::Add(const std::string& FileName)
{
    AddJob(FileName, PhysicalPath(FileName));
}

void TztBatch::AddJob(const std::string& FileName, const std::string& Physical)
{
    if (!Matches(FileName))
        return;
    TztNode* node;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesLock_);
        // The claim test and the entry into sources_ share one lock, so no worker can claim this
        // path between them.
        if (claims_.count(Physical))
            return; // a target of this run is never one of its sources
        sources_.insert(Physical);
        nodes_.push_back(std::make_unique<TztNode>(FileName, static_cast<int32_t>(nodes_.size())));
        // The vector holds pointers, so the node stays where it is when later additions make the
        // vector grow.
        node = nodes_.back().get();
    }
    std::this_thread::yield();
    // The event runs after the lock is released, so a slow handler does not hold up workers asking
    // for their next job.
    if (OnNodeAdded)
        OnNodeAdded(*this, *node);
}

void TztBatch::AddFailure(const std::string& FileName, const std::string& Text)
{
    TztNode* node;
    {
        // The node gets its text and status 2 before the lock is released, so NextNode cannot hand
        // it out half filled. AddError locks again, which the recursive mutex allows.
        std::lock_guard<std::recursive_mutex> lock(nodesLock_);
        nodes_.push_back(std::make_unique<TztNode>(FileName, static_cast<int32_t>(nodes_.size())));
        node = nodes_.back().get();
        node->Message = Text;
        node->Status = 2;
        AddError(Text);
    }
    std::this_thread::yield();
    if (OnNodeAdded)
        OnNodeAdded(*this, *node);
}

bool TztBatch::Matches(const std::string& FileName) const
{
    TztMatchBase* matcher = InstalledMatcher();
    return !matcher || matcher->IsMatch(FileName, MaskToRegex(Mask()));
}

TztNode* TztBatch::NextNode()
{
    for (;;) {
        // The flag must be read before the list. Read afterwards, it could turn true just after
        // the list was found empty, and a job added in between would be lost.
        const bool complete = inputComplete_;
        {
            std::lock_guard<std::recursive_mutex> lock(nodesLock_);
            if (nextIndex_ < static_cast<int32_t>(nodes_.size()))
                return nodes_[nextIndex_++].get();
        }
        if (complete) {
            exhausted_ = true;
            return nullptr;
        }
        // The wait happens outside the lock, so the search can add jobs meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int TztBatch::Count()
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    return static_cast<int>(nodes_.size());
}

void TztBatch::AddSuccess()
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    ++succeededCount_;
}

void TztBatch::AddError(const std::string& Text)
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    // Each failure is counted, but a text is listed once: three files failing with the same
    // message give a count of 3 and one entry in errors_.
    ++failedCount_;
    const bool known = std::any_of(errors_.begin(), errors_.end(),
                                   [&](const std::string& error) { return SameText(error, Text); });
    if (!known)
        errors_.push_back(Text);
}

// Tells who already has a claim on Target: the source that claimed it, Target itself when the
// existing file is or would become a source of this run, or an empty string when it is free. A
// caller that wants to check and claim in one step can hold LockNodes around this and ClaimTarget,
// as the mutex is recursive.
std::string TztBatch::TargetHolder(const std::string& Target)
{
    const std::string physical = PhysicalPath(Target);
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    const auto claim = claims_.find(physical);
    if (claim != claims_.end())
        return claim->second;
    struct stat info;
    // lstat also sees a link that leads nowhere, so such a name counts as existing.
    if (lstat(Target.c_str(), &info) != 0)
        return std::string();
    return sources_.count(physical) || WouldBeFound(physical) ? Target : std::string();
}

void TztBatch::ClaimTarget(const std::string& Target, const std::string& Source)
{
    const std::string physical = PhysicalPath(Target);
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    // emplace keeps the first claim; a second one on the same target changes nothing.
    claims_.emplace(physical, Source);
}

TztBatch::TztSearchSettings TztBatch::SearchSettings() const
{
    // The four values are copied under one lock, so they belong to the same StartSearch call,
    // which separate getter calls could not promise.
    std::lock_guard<std::mutex> settings(settingsLock_);
    return {sourceDir_, realSourceDir_, mask_, recursive_};
}

// Repeats the decisions of Search for one path without listing folders, because a file may exist
// that the search has not reached yet. A change to what Search enters or accepts has to be made
// here as well.
bool TztBatch::WouldBeFound(const std::string& Physical)
{
    const auto [dir, root, mask, recursive] = SearchSettings();
    const std::string folder = ExtractFilePath(Physical);
    const std::string name = Physical.substr(folder.size());
    struct stat info;
    // The root is empty until source folders have been set, and then no file can be found by a
    // search.
    if (root.empty() || (stat(Physical.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return false;
    if (!TztWildcard(mask).Accepts(name.c_str()) || PassedOver(name, Physical, mask) || !Matches(Physical))
        return false;
    if (folder == root)
        return true;
    if (!recursive || folder.compare(0, root.size(), root) != 0)
        return false;
    // Every folder on the way down must be one that the search enters.
    const std::string targetDir = TargetDir();
    const std::string targetFolder = targetDir.empty() ? std::string() : PhysicalPath(targetDir);
    std::string way = root;
    // For the root "/s/" and the folder "/s/a/b/", way becomes "/s/a/" and then "/s/a/b/". The
    // root itself is not tested, just as Search starts there without a test.
    for (size_t start = root.size(), slash; (slash = folder.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string part = folder.substr(start, slash - start);
        way += part + "/";
        if (IsHidden(part) || way == targetFolder)
            return false;
    }
    return true;
}

// Each call needs a matching UnlockNodes on the same thread, and the returned reference may be
// used only until then.
std::vector<std::unique_ptr<TztNode>>& TztBatch::LockNodes()
{
    nodesLock_.lock();
    return nodes_;
}

void TztBatch::UnlockNodes()
{
    nodesLock_.unlock();
}

void TztBatch::Terminate()
{
    terminated_ = true;
}

bool TztBatch::Terminated() const
{
    return terminated_;
}

void TztBatch::WaitFor()
{
    // After the join the thread is no longer joinable, so a repeated call returns at once.
    if (thread_.joinable())
        thread_.join();
}

int32_t TztBatch::NextIndex()
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    return nextIndex_;
}

int32_t TztBatch::SucceededCount()
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    return succeededCount_;
}

int32_t TztBatch::FailedCount()
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    return failedCount_;
}

std::vector<std::string> TztBatch::Errors()
{
    std::lock_guard<std::recursive_mutex> lock(nodesLock_);
    return errors_;
}

std::string TztBatch::SourceDir() const
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    return sourceDir_;
}

std::string TztBatch::TargetDir() const
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    return targetDir_;
}

void TztBatch::SetTargetDir(const std::string& TargetDir)
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    targetDir_ = TargetDir;
}

std::shared_ptr<const TztRunPlan> TztBatch::Plan() const
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    return plan_;
}

void TztBatch::SetPlan(std::shared_ptr<const TztRunPlan> Plan)
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    plan_ = std::move(Plan);
}

std::string TztBatch::Mask() const
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    return mask_;
}

bool TztBatch::Recursive() const
{
    std::lock_guard<std::mutex> settings(settingsLock_);
    return recursive_;
}

void TztBatch::Execute()
{
    const auto [dir, realDir, mask, recursive] = SearchSettings();
    if (mask.empty()) {
        AddFailure(FolderText(dir), "No file name or mask follows the folder \"" + FolderText(dir) +
                                        "\", so nothing is searched for.");
    } else {
        TztFolderIds entered;
        Search(dir, realDir, mask, recursive, entered);
    }
    // Set after the last job has been added, also when the mask was empty or the search was
    // terminated; workers waiting in NextNode would otherwise never be released.
    inputComplete_ = true;
}

// Compares device and inode instead of text, so the target folder is recognised under another
// spelling or through a link. A target that does not exist matches nothing.
bool TztBatch::IsTargetFolder(const std::string& Dir) const
{
    const std::string targetDir = TargetDir();
    struct stat folder, target;
    return !targetDir.empty() && stat(Dir.c_str(), &folder) == 0 && stat(targetDir.c_str(), &target) == 0 &&
           folder.st_dev == target.st_dev && folder.st_ino == target.st_ino;
}

void TztBatch::Search(const std::string& Dir, const std::string& RealDir, const std::string& Mask, bool Recursive,
                      TztFolderIds& Entered)
{
    // A folder part that is empty means the current folder; names are appended to Dir as it is.
    DIR* folder = opendir(FolderText(Dir).c_str());
    if (!folder) {
        AddFailure(FolderText(Dir), "Cannot search the folder \"" + FolderText(Dir) + "\": " + std::strerror(errno));
        return;
    }
    struct stat info;
    // The identity is taken from the opened folder, and emplace reports whether it is new. A
    // folder reachable by two paths is searched once, which also ends cycles.
    if (fstat(dirfd(folder), &info) != 0 || !Entered.emplace(info.st_dev, info.st_ino).second) {
        closedir(folder);
        return;
    }

    TztWildcard wildcard(Mask);
    std::vector<TztEntry> files, folders;
    std::string path = Dir;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Cutting the path back to the length of Dir lets one string serve all the entries.
        path.resize(Dir.size());
        path += name;
        switch (KindOf(*entry, path)) {
        case TztEntryKind::Folder:
            if (Recursive && !IsHidden(name))
                folders.push_back({{}, name});
            break;
        case TztEntryKind::File:
            // The mask is tried first, so files with other names are not examined for marks.
            if (wildcard.Accepts(name.c_str()) && !PassedOver(name, path, Mask))
                files.push_back({{}, name});
            break;
        case TztEntryKind::LinkToFolder:
            break;
        }
    }
    // Closed before descending, so a deep tree does not keep one open folder per level.
    closedir(folder);

    const auto byFoldedName = [](std::vector<TztEntry>& entries) {
        for (TztEntry& entry : entries) {
            entry.key = FoldedCase(entry.name);
        }
        std::sort(entries.begin(), entries.end(), [](const TztEntry& a, const TztEntry& b) {
            // readdir gives no fixed order. Names that differ only in case share a key, and the
            // plain name then decides, so the jobs come in the same order on each run.
            return a.key != b.key ? a.key < b.key : a.name < b.name;
        });
    };

    byFoldedName(files);
    for (const TztEntry& file : files) {
        // Without an Admit function each listed file is taken. AddJob gets the path as named for
        // display and the resolved one for comparing with claims.
        if (!Admit || Admit(Dir + file.name))
            AddJob(Dir + file.name, RealDir + file.name);
        if (terminated_)
            return;
    }
    byFoldedName(folders);
    for (const TztEntry& sub : folders) {
        const std::string subDir = Dir + sub.name + "/";
        // Tested just before entering, so a target folder created during the run is recognised
        // too. The starting folder is not tested, which lets a run convert in place.
        if (!IsTargetFolder(subDir))
            Search(subDir, RealDir + sub.name + "/", Mask, Recursive, Entered);
        if (terminated_)
            return;
    }
}

// ---- TztWorkBase ----


TztWorkBase::TztWorkBase(TztBatch& Batch, const TztNodeEvent&, int) : Batch(Batch) {}

TztWorkBase::~TztWorkBase() = default;

void TztWorkBase::Resume()
{
    // The thread holds the worker until its loop and DoTerminate are done; the worker may then
    // be freed on this very thread, which is why the thread is detached at once.
    std::thread([self = shared_from_this()] {
        self->Execute();
        self->DoTerminate();
        // Set last, so that Finished reports true only after DoTerminate has returned.
        self->finished_ = true;
    }).detach();
}

void TztWorkBase::Terminate()
{
    terminated_ = true;
}

bool TztWorkBase::Terminated() const
{
    return terminated_;
}

bool TztWorkBase::Finished() const
{
    return finished_;
}

void TztWorkBase::Execute()
{
    // The flag is looked at between jobs: Terminate lets the current job finish.
    while (!terminated_) {
        Current = Batch.NextNode();
        if (!Current) {
            terminated_ = true;
            return;
        }
        JobTaken();
        try {
            ProcessJob();
        } catch (const std::exception& error) {
            // The job keeps the error text and the loop goes on with the next job.
            Current->Message = error.what();
        } catch (...) {
            return; // not an error of the program's own kind: this worker takes no more jobs
        }
    }
}

std::string TztNode::ResultText() const
{
    std::string text = Message;
    // The message "Done" with the notes "a" and "b" gives "Done; a b".
    for (size_t i = 0; i < Notes.size(); ++i)
        text += (i == 0 ? "; " : " ") + Notes[i];
    return text;
}
