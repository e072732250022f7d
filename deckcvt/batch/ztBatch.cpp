#include "deckcvt/batch/ztBatch.h"

#include "deckcvt/base/ztBase.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool SkipOwnerFiles = false;

namespace {

std::atomic<TztMatchBase*> installedMatcher{nullptr};

struct TztEntry {
    std::string key; // case-folded name, the listing order
    std::string name;
};

bool IsHidden(const char* name) { return name[0] == '.'; }

bool IsOwnerFile(const char* name) { return name[0] == '~' && name[1] == '$'; }

// Whether the entry is a folder, from the listing's type where it tells, else from the file
// system (links count as what they point at).
bool IsFolder(const dirent& entry, const std::string& path)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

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
    Terminate();
    WaitFor();
}

void TztBatch::StartSearch(const std::string& SourceDir, const std::string& TargetDir, const std::string& Mask,
                           bool Recursive)
{
    {
        std::lock_guard<std::mutex> settings(settingsLock_);
        sourceDir_ = SourceDir;
        targetDir_ = TargetDir;
        mask_ = Mask;
        recursive_ = Recursive;
    }
    if (!inputComplete_ && !thread_.joinable())
        thread_ = std::thread(&TztBatch::Execute, this);
}

void TztBatch::AddFile(const std::string& FileName)
{
    Add(FileName);
    inputComplete_ = true;
}

void TztBatch::Add(const std::string& FileName)
{
    if (!Matches(FileName))
        return;
    TztNode* node;
    {
        std::lock_guard<std::recursive_mutex> lock(nodesLock_);
        nodes_.push_back(std::make_unique<TztNode>(FileName, static_cast<int32_t>(nodes_.size())));
        node = nodes_.back().get();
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
    ++failedCount_;
    const bool known = std::any_of(errors_.begin(), errors_.end(),
                                   [&](const std::string& error) { return SameText(error, Text); });
    if (!known)
        errors_.push_back(Text);
}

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
    std::string dir, mask;
    bool recursive;
    {
        std::lock_guard<std::mutex> settings(settingsLock_);
        dir = sourceDir_;
        mask = mask_;
        recursive = recursive_;
    }
    TztFolderIds entered;
    Search(dir, mask, recursive, entered);
    inputComplete_ = true;
}

void TztBatch::Search(const std::string& Dir, const std::string& Mask, bool Recursive, TztFolderIds& Entered)
{
    // A folder part that is empty means the current folder; names are appended to Dir as it is.
    DIR* folder = opendir(Dir.empty() ? "." : Dir.c_str());
    if (!folder)
        return;
    struct stat info;
    if (fstat(dirfd(folder), &info) != 0 || !Entered.emplace(info.st_dev, info.st_ino).second) {
        closedir(folder);
        return;
    }

    TztWildcard wildcard(Mask);
    std::vector<TztEntry> files, folders;
    std::string path = Dir;
    while (const dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        path.resize(Dir.size());
        path += name;
        if (IsFolder(*entry, path)) {
            if (Recursive && !IsHidden(name))
                folders.push_back({{}, name});
        } else if (wildcard.Accepts(name) && !(SkipOwnerFiles && IsOwnerFile(name))) {
            files.push_back({{}, name});
        }
    }
    closedir(folder);

    const auto byFoldedName = [](std::vector<TztEntry>& entries) {
        for (TztEntry& entry : entries) {
            entry.key = FoldedCase(entry.name);
        }
        std::sort(entries.begin(), entries.end(), [](const TztEntry& a, const TztEntry& b) {
            return a.key != b.key ? a.key < b.key : a.name < b.name;
        });
    };

    byFoldedName(files);
    for (const TztEntry& file : files) {
        Add(Dir + file.name);
        if (terminated_)
            return;
    }
    byFoldedName(folders);
    for (const TztEntry& sub : folders) {
        Search(Dir + sub.name + "/", Mask, Recursive, Entered);
        if (terminated_)
            return;
    }
}

// ---- TztWorkBase ----

uint32_t (*TztWorkBase::TickSource)() = &TztApp::TickCount;

TztWorkBase::TztWorkBase(TztBatch& Batch, const TztNodeEvent&, int) : Batch(Batch) {}

TztWorkBase::~TztWorkBase() = default;

void TztWorkBase::Resume()
{
    // The thread holds the worker until its loop and DoTerminate are done; the worker may then
    // be freed on this very thread, which is why the thread is detached at once.
    std::thread([self = shared_from_this()] {
        self->Execute();
        self->DoTerminate();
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
    while (!terminated_) {
        Current = Batch.NextNode();
        if (!Current) {
            terminated_ = true;
            return;
        }
        JobTaken();
        try {
            const uint32_t start = TickSource();
            ProcessJob();
            Current->Elapsed = static_cast<int32_t>(TickSource() - start);
        } catch (const std::exception& error) {
            Current->Message = error.what();
        } catch (...) {
            return; // not an error of the program's own kind: this worker takes no more jobs
        }
    }
}
