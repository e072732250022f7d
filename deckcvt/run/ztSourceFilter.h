#pragma once
// Which of the files a search finds a run takes: its share of the batch when the batch is split
// over several machines (Shard=I/N), and only files that nobody is still writing (SettleTime).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

struct TztShard {
    int Index = 0;
    int Count = 1; // 1: the whole batch

    // "I/N" with 0 <= I < N, or "auto/N" with I from JOB_COMPLETION_INDEX (a Kubernetes Indexed
    // Job), else SLURM_ARRAY_TASK_ID (a Slurm job array); empty: the whole batch. Throws
    // std::runtime_error with a sentence naming the fault.
    static TztShard Parse(const std::string& Text,
                          const std::function<const char*(const char*)>& Environment = std::getenv);
    // Whether the file with the shard key Key belongs to this shard: a hash of the key's bytes
    // that is the same on every machine, modulo Count, is Index.
    bool Holds(const std::string& Key) const;

    // The shard key of a found file: the part of its name that decides its target, that is its
    // path below the source folder (only its name when targets are not kept in subfolders)
    // without the extension. Files that could write one target, or one of which is the other's
    // target ("deck.pptx" and "deck.pptm", "deck.ppt" and "deck.pptx" in place), share a key,
    // so one run sees them all and its claims keep them apart.
    static std::string Key(const std::string& RelativePath, bool KeepTargetSubdirs);
};

// FNV-1a, 64 bits: stable across machines, builds and runs.
uint64_t StableHash(const std::string& Bytes);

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
