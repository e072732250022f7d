#include "deckcvt/run/ztSourceFilter.h"

#include "deckcvt/base/ztFileUtils.h"

#include <charconv>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A whole non-negative number, or nothing.
bool ReadCount(const std::string& Text, int& Value)
{
    const char* end = Text.data() + Text.size();
    const auto [stop, error] = std::from_chars(Text.data(), end, Value);
    return !Text.empty() && error == std::errc() && stop == end && Value >= 0;
}

} // namespace

TztShard TztShard::Parse(const std::string& Text, const std::function<const char*(const char*)>& Environment)
{
    TztShard shard;
    if (Text.empty())
        return shard;
    const size_t slash = Text.find('/');
    const std::string fault = "Shard=" + Text + " is not a share of the batch: ";
    if (slash == std::string::npos || !ReadCount(Text.substr(slash + 1), shard.Count) || shard.Count < 1)
        throw std::runtime_error(fault + "write I/N, with N the number of shards and I from 0 to N-1, or auto/N.");
    std::string index = Text.substr(0, slash);
    if (index == "auto") {
        const char* value = nullptr;
        for (const char* name : {"JOB_COMPLETION_INDEX", "SLURM_ARRAY_TASK_ID"})
            if ((value = Environment(name)) && *value)
                break;
        if (!value || !*value)
            throw std::runtime_error(fault + "neither JOB_COMPLETION_INDEX nor SLURM_ARRAY_TASK_ID is set.");
        index = value;
    }
    if (!ReadCount(index, shard.Index) || shard.Index >= shard.Count)
        throw std::runtime_error(fault + "the index \"" + index + "\" is not a number from 0 to " +
                                 std::to_string(shard.Count - 1) + ".");
    return shard;
}

bool TztShard::Holds(const std::string& Key) const
{
    return Count <= 1 || StableHash(Key) % static_cast<uint64_t>(Count) == static_cast<uint64_t>(Index);
}

std::string TztShard::Key(const std::string& RelativePath, bool KeepTargetSubdirs)
{
    return ChangeFileExt(KeepTargetSubdirs ? RelativePath : ExtractFileName(RelativePath), "");
}

uint64_t StableHash(const std::string& Bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : Bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

TztSourceFilter::TztSourceFilter(TztShard Shard, std::chrono::milliseconds SettleTime, std::string SourceDir,
                                 bool KeepTargetSubdirs)
    : shard_(Shard), settleTime_(SettleTime), sourceDir_(std::move(SourceDir)), keepTargetSubdirs_(KeepTargetSubdirs)
{
}

bool TztSourceFilter::Admits(const std::string& FileName) const
{
    const bool below = FileName.compare(0, sourceDir_.size(), sourceDir_) == 0;
    if (!shard_.Holds(TztShard::Key(below ? FileName.substr(sourceDir_.size()) : FileName, keepTargetSubdirs_)))
        return false;
    if (settleTime_.count() <= 0)
        return true;
    struct stat st {};
    if (stat(FileName.c_str(), &st) != 0)
        return true; // the job reports why it cannot be read
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (Now() - modified >= settleTime_) {
        if (Watch)
            Watch->Forget(FileName);
        return true;
    }
    return Watch && Watch->Settled(FileName, st, SearchTime, settleTime_);
}

void TztSettleWatch::StartSearch()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = seen_.begin(); it != seen_.end();)
        it = it->second.search == search_ ? std::next(it) : seen_.erase(it);
    ++search_;
}

bool TztSettleWatch::Settled(const std::string& FileName, const struct stat& St,
                             std::chrono::steady_clock::time_point At, std::chrono::milliseconds SettleTime)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto [it, added] = seen_.try_emplace(FileName, TztSeen{St.st_ino, St.st_size, St.st_mtim, At, search_});
    TztSeen& seen = it->second;
    seen.search = search_;
    if (added || seen.inode != St.st_ino || seen.size != St.st_size || seen.modified.tv_sec != St.st_mtim.tv_sec ||
        seen.modified.tv_nsec != St.st_mtim.tv_nsec) {
        seen = {St.st_ino, St.st_size, St.st_mtim, At, search_};
        return false;
    }
    if (At - seen.since < SettleTime)
        return false;
    seen_.erase(it);
    return true;
}

void TztSettleWatch::Forget(const std::string& FileName)
{
    std::lock_guard<std::mutex> hold(lock_);
    seen_.erase(FileName);
}
