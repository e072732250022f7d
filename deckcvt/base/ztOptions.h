#pragma once
// The option keys this program reads and the exact reading of their values. Every line of the
// option store is checked at once: a line that is not Key=Value, an unknown key, a key given
// twice with different values, or a value that is not one of the key's accepted forms is refused
// with a sentence naming the key, the value and what would be accepted.
#include "deckcvt/base/ztTypes.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// An option that cannot be read exactly; what() is the sentence for the user.
class EOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TztOptionKind { Text, Boolean, Integer, Overwrite };

struct TztOptionKey {
    const char* Name;
    TztOptionKind Kind;
    long long Min = 0; // Integer: the accepted range
    long long Max = 0;
};

// Every key a store may hold, the long forms of the window's fields ("eSource.Text") included.
const std::vector<TztOptionKey>& OptionKeys();
// The known key nearest to Key in spelling, for "did you mean" sentences.
std::string NearestOptionKey(const std::string& Key);

// A boolean value as the options accept it: True or False (any letter case), or a number (0 is
// false); nothing when Text is none of these. Text is taken as it is, blanks included.
std::optional<bool> ReadBoolean(const std::string& Text);

// Whether the store asks for Key (a boolean or a number of milliseconds): its first line has a
// value that does not read as false or 0. An unreadable value counts as asked, so that a run
// meant to be unattended is refused as one instead of opening a window.
bool OptionAsked(const std::vector<std::string>& Lines, const std::string& Key);
// RunAndClose, PureConsole or Daemon is asked for.
bool AsksForUnattendedRun(const std::vector<std::string>& Lines);

// The checked values of one store snapshot. Values are trimmed of blanks; a key given with an
// empty value reads as missing.
class TztOptionReader {
public:
    // Throws EOptionError for the first line that cannot be read.
    explicit TztOptionReader(const std::vector<std::string>& Lines);

    bool Has(const std::string& Key) const;
    // The value of Key; for Source, Subdir and Target the long form when the plain key is missing.
    std::string Text(const std::string& Key) const;
    bool Boolean(const std::string& Key, bool Default) const;
    long long Integer(const std::string& Key, long long Default) const;
    // "skip", else a boolean: true replaces, false writes beside under another name.
    TztOverwriteMode Overwrite(bool Default) const;

private:
    struct TztValue {
        std::string Key; // as written
        std::string Text;
        int Line = 0;
    };
    const TztValue* Find(const std::string& Key) const;
    [[noreturn]] static void Refuse(const TztValue& Value, const std::string& Accepted);

    std::map<std::string, TztValue> values_; // by the key's canonical name
};
