#pragma once
// Which of the files a search finds a run takes: its share of the batch when the batch is split
// over several machines (Shard=I/N), and only files that nobody is still writing (SettleTime).
#include "deckcvt/base/ztShard.h"

#include <chrono>
#include <functional>
#include <string>

class TztSourceFilter {
public:
    TztSourceFilter(TztShard Shard, std::chrono::milliseconds SettleTime, std::string SourceDir,
                    bool KeepTargetSubdirs);

    // The wall clock the settle time is measured on; tests set their own.
    std::function<std::chrono::system_clock::time_point()> Now = [] { return std::chrono::system_clock::now(); };

    // Whether the run takes the found file FileName (a path below SourceDir): it is in the shard,
    // and it was last modified at least SettleTime ago.
    bool Admits(const std::string& FileName) const;

private:
    const TztShard shard_;
    const std::chrono::milliseconds settleTime_;
    const std::string sourceDir_;
    const bool keepTargetSubdirs_;
};
