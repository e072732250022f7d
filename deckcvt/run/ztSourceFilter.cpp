#include "deckcvt/run/ztSourceFilter.h"

#include <sys/stat.h>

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
    return Now() - modified >= settleTime_;
}
