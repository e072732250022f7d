#pragma once
// Which of the files a search finds a run takes: its share of the batch when the batch is split
// over several machines (Shard=I/N), and only files that nobody is still writing (SettleTime).
#include "deckcvt/base/ztShard.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

// What the found files that are still settling looked like when a search saw them first, kept
// from one search of a run controller to the next.
class TztSettleWatch {
public:
    // Starts a search: files that the search before did not see are forgotten.
    void StartSearch();
    // Whether the file, as st shows it now (At, on a steady clock), has kept its inode, size and
    // modification time for at least SettleTime since a search first saw it so.
    bool Settled(const std::string& FileName, const struct stat& St, std::chrono::steady_clock::time_point At,
                 std::chrono::milliseconds SettleTime);
    // The file no longer needs watching.
    void Forget(const std::string& FileName);

private:
    struct TztSeen {
        ino_t inode;
        off_t size;
        struct timespec modified;
        std::chrono::steady_clock::time_point since;
        unsigned search; // the last search that saw it
    };
    std::mutex lock_;
    std::map<std::string, TztSeen> seen_;
    unsigned search_ = 0;
};

class TztSourceFilter {
public:
    TztSourceFilter(TztShard Shard, std::chrono::milliseconds SettleTime, std::string SourceDir,
                    bool KeepTargetSubdirs);

    // The wall clock the settle time is measured on; tests set their own.
    std::function<std::chrono::system_clock::time_point()> Now = [] { return std::chrono::system_clock::now(); };

    // With a watch, a file also settles by observation: unchanged for SettleTime by this clock
    // (its time when this search began), whatever its modification time says (a file server's
    // clock may be ahead of ours).
    std::shared_ptr<TztSettleWatch> Watch;
    std::chrono::steady_clock::time_point SearchTime;

    // Whether the run takes the found file FileName (a path below SourceDir): it is in the shard,
    // and it was last modified at least SettleTime ago, or the watch saw it unchanged that long.
    bool Admits(const std::string& FileName) const;

private:
    const TztShard shard_;
    const std::chrono::milliseconds settleTime_;
    const std::string sourceDir_;
    const bool keepTargetSubdirs_;
};
