/*
 * Compares names byte by byte after folding A to Z, so the bytes of other letters must match
 * exactly. The matcher keeps the set of mask positions still possible and moves it on with each
 * byte of the name. Its two buffers belong to the object, so one matcher must not serve two
 * threads at once.
 */
#include "platform/ztNames.h"

#include <algorithm>

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), FoldCase);
    return text;
}

bool SameText(const std::string& a, const std::string& b)
{
    // The size test comes first because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool ListingOrderLess(const std::string& a, const std::string& b)
{
    const std::string foldedA = FoldedCase(a), foldedB = FoldedCase(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

TztWildcard::TztWildcard(const std::string& mask)
    : mask_(FoldedCase(mask)), states_(mask.size() + 1), next_(mask.size() + 1)
{
}

bool TztWildcard::Accepts(const char* name)
{
    std::fill(states_.begin(), states_.end(), 0);
    states_[0] = 1;
    Close(states_);
    for (const char* p = name; *p; ++p) {
        const char c = FoldCase(*p);
        std::fill(next_.begin(), next_.end(), 0);
        bool any = false;
        for (size_t i = 0; i < mask_.size(); ++i) {
            if (!states_[i])
                continue;
            const char m = mask_[i];
            if (m == '*')
                next_[i] = any = true;
            else if (m == '?' || m == c)
                next_[i + 1] = any = true;
        }
        if (!any)
            return false;
        Close(next_);
        states_.swap(next_);
    }
    return states_[mask_.size()] != 0;
}

void TztWildcard::Close(std::vector<char>& states) const
{
    // Going upwards carries a mark across neighbouring wildcards in one pass. With mask "a?" and
    // name "a", the byte marks position 1 and this marks 2, the end, so the name is accepted.
    for (size_t i = 0; i < mask_.size(); ++i)
        if (states[i] && (mask_[i] == '*' || mask_[i] == '?'))
            states[i + 1] = 1;
}
