#pragma once
// The option store: every setting of a batch, kept as ordered Key=Value lines. Lines this
// program does not read (notes, unknown keys) are kept as they are. Any thread may use it; each
// call holds the store's lock for that one operation.
#include <mutex>
#include <string>
#include <vector>

class TztOptionStore {
public:
    // The value of the first line whose key is Name (any letter case); empty when none.
    std::string OptionValue(const std::string& Name) const;
    // Replaces the first line of Name, or appends one; an empty Value removes that line.
    void SetOptionValue(const std::string& Name, const std::string& Value);
    std::string Text() const;              // every line followed by CR LF
    void SetText(const std::string& Text); // replaces the store, split at CR LF, CR, LF; a NUL is kept
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> options_;
};
