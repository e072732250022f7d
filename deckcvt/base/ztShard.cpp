/*
 * Splits a batch over several runs without any contact between them. Parse reads which share a run
 * has, Key reduces a found file to the text that decides its target, and Holds hashes that key to
 * pick the share. The split is complete and free of overlap only if the runs use the same Count,
 * different indexes and the same kind of key.
 */
#include "deckcvt/base/ztShard.h"

#include "deckcvt/base/ztFileUtils.h"

#include <charconv>
#include <stdexcept>

namespace {

// A whole non-negative number, or nothing.
bool ReadCount(const std::string& Text, int& Value)
{
    const char* end = Text.data() + Text.size();
    // from_chars skips no blanks and reports overflow as an error. It does accept a minus sign,
    // hence the test of Value, and stop must reach the end, so "3x" fails.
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
    // The count is checked first because the index is measured against it: "2/4" is valid, "4/4"
    // is not.
    if (slash == std::string::npos || !ReadCount(Text.substr(slash + 1), shard.Count) || shard.Count < 1)
        throw std::runtime_error(fault + "write I/N, with N the number of shards and I from 0 to N-1, or auto/N.");
    std::string index = Text.substr(0, slash);
    if (index == "auto") {
        const char* value = nullptr;
        // A variable that is set but empty does not end the loop, so the second name still gets
        // its chance.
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
    // "sub/deck.ppt" gives "sub/deck" when subfolders are kept, otherwise "deck".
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
