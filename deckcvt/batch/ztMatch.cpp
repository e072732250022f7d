#include "deckcvt/batch/ztMatch.h"

#include <re2/re2.h>

TztMatch* Match = nullptr;

namespace {

// Enough for every mask a session uses; past it the cache starts afresh.
constexpr size_t MaxCachedPatterns = 256;

} // namespace

std::shared_ptr<const re2::RE2> TztMatch::Compiled(const std::string& Pattern)
{
    {
        std::shared_lock<std::shared_mutex> read(cacheLock_);
        const auto found = cache_.find(Pattern);
        if (found != cache_.end())
            return found->second;
    }
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_case_sensitive(false);
    options.set_dot_nl(true); // a newline inside a file name is an ordinary character
    options.set_log_errors(false);
    auto compiled = std::make_shared<const re2::RE2>(Pattern, options);
    std::shared_ptr<const re2::RE2> result = compiled->ok() ? compiled : nullptr;

    std::unique_lock<std::shared_mutex> write(cacheLock_);
    if (cache_.size() >= MaxCachedPatterns)
        cache_.clear();
    return cache_.emplace(Pattern, result).first->second;
}

bool TztMatch::IsMatch(const std::string& FileName, const std::string& Pattern)
{
    try {
        const auto regex = Compiled(Pattern);
        return !regex || RE2::PartialMatch(FileName, *regex);
    } catch (...) {
        // Whatever fails in the expression service lets the name through.
        return true;
    }
}

void CreateMatch()
{
    Match = new TztMatch;
    InstallMatcher(Match);
}

void FreeMatch()
{
    InstallMatcher(nullptr);
    delete Match;
    Match = nullptr;
}
