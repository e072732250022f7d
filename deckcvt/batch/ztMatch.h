#pragma once
// The file-name matcher on RE2: case-insensitive search of a path for a pattern.
#include "deckcvt/batch/ztBatch.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace re2 {
class RE2;
}

class TztMatch : public TztMatchBase {
public:
    // True when Pattern occurs in FileName, letter case ignored, anchored only where the pattern
    // says so. Paths are byte strings; any byte is a character. A pattern that does not compile
    // counts as a match.
    bool IsMatch(const std::string& FileName, const std::string& Pattern) override;

private:
    // The compiled form of Pattern, compiled on first use; none when it does not compile.
    std::shared_ptr<const re2::RE2> Compiled(const std::string& Pattern);

    std::shared_mutex cacheLock_;
    std::unordered_map<std::string, std::shared_ptr<const re2::RE2>> cache_;
};

// The shared matcher, from CreateMatch at start-up until FreeMatch at shut-down.
extern TztMatch* Match;
void CreateMatch(); // creates Match and installs it for every batch
void FreeMatch();   // uninstalls and frees Match
