/*
 * Decides for each found file whether the run takes it: the shard is asked first, then the file's
 * age. A file too young by its modification time can still pass through the watch, which compares
 * what successive searches saw. StartSearch has to come before a search's Settled calls, since its
 * search number tells which entries are still current.
 */
#include "deckcvt/run/ztSourceFilter.h"

#include <sys/stat.h>

TztSourceFilter::TztSourceFilter(TztShard Shard, std::chrono::milliseconds SettleTime, std::string SourceDir,
                                 bool KeepTargetSubdirs)
    : shard_(Shard), settleTime_(SettleTime), sourceDir_(std::move(SourceDir)), keepTargetSubdirs_(KeepTargetSubdirs)
{
}

bool TztSourceFilter::Admits(const std::string& FileName) const
{
    // The shard key is made from the part below the source folder, so it does not depend on where
    // that folder lies.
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
    // A modification time ahead of this clock gives a negative age and leaves the decision to the
    // watch.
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
    // The sweep compares with the previous search's number, so it must run before the increment.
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
        // A change restarts the wait: with 10 seconds to settle, a file changed between searches
        // at 0 and 8 passes at 18 at the earliest.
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
