#pragma once
// A run's share of a batch split over several machines (Shard=I/N).
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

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
