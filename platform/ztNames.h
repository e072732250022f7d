#pragma once
// Names and texts the way the platform compares them: letter case ignored (ASCII), the folder
// listing's wildcard rule and its name order.
#include <string>
#include <vector>

char FoldCase(char c);
std::string FoldedCase(std::string text);
// Equal but for letter case.
bool SameText(const std::string& a, const std::string& b);
// The listing's order: by case-folded bytes, the raw bytes breaking ties.
bool ListingOrderLess(const std::string& a, const std::string& b);

// The listing's own wildcard rule: letter case ignored, "*" any run, "?" one character or none.
// Runs the mask as a small automaton over the name: one pass, no backtracking.
class TztWildcard {
public:
    explicit TztWildcard(const std::string& mask);
    bool Accepts(const char* name);

private:
    void Close(std::vector<char>& states) const; // "*" and "?" may also match nothing

    std::string mask_;
    std::vector<char> states_, next_;
};
