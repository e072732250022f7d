/*
 * Looks up and edits settings in a vector of Key=Value lines. Single-key reads and writes share
 * one linear search, which runs with the lock already held so that the index it returns stays
 * valid until the method is done with it. Whole-store calls replace the vector or hand out a copy
 * of it.
 */
#include "deckcvt/base/ztOptionStore.h"

#include "deckcvt/base/ztTextLines.h"
#include "platform/ztNames.h"

namespace {

// Index of the first line whose text before its first "=" is key (any letter case); -1 when none.
int FindKey(const std::vector<std::string>& lines, const std::string& key)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto eq = lines[i].find('=');
        if (eq != std::string::npos && SameText(lines[i].substr(0, eq), key))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

std::string TztOptionStore::OptionValue(const std::string& Name) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const int at = FindKey(options_, Name);
    // Only the first "=" divides key from value, so "Source=/a=b" gives "/a=b".
    return at < 0 ? std::string() : options_[at].substr(options_[at].find('=') + 1);
}

void TztOptionStore::SetOptionValue(const std::string& Name, const std::string& Value)
{
    std::lock_guard<std::mutex> hold(lock_);
    const int at = FindKey(options_, Name);
    if (Value.empty()) {
        if (at >= 0)
            options_.erase(options_.begin() + at);
    } else if (at >= 0) {
        options_[at] = Name + "=" + Value;
    } else {
        options_.push_back(Name + "=" + Value);
    }
}

std::string TztOptionStore::Text() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return JoinTextLines(options_);
}

void TztOptionStore::SetText(const std::string& Text)
{
    // Splitting happens before the lock is taken; the old lines, swapped into this local, are
    // freed after its release.
    auto lines = SplitTextLines(Text, true); // a NUL stays, and the run plan refuses the options
    std::lock_guard<std::mutex> hold(lock_);
    options_.swap(lines);
}

std::vector<std::string> TztOptionStore::Lines() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return options_;
}
