/*
 * Turns option lines into checked, typed values. A table gives each known key its kind and, for
 * integers, its range. The reader's constructor first files the lines under the table's spelling
 * of their keys, then reads every value through the same typed methods that callers use later, so
 * a reader that was constructed holds no value its kind refuses. The functions that ask whether an
 * option is wanted work on the raw lines instead, and so give an answer even for a store the
 * reader would refuse.
 */
#include "deckcvt/base/ztOptions.h"

#include "deckcvt/base/ztTextLines.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <climits>
#include <locale>
#include <optional>
#include <sstream>

namespace {

// The ceiling keeps a millisecond count within the range of an int.
constexpr long long Forever = INT_MAX; // milliseconds: about 24 days

// A key without a row here is refused as unknown. The spelling in the row is the one values are
// stored under, and the row order settles ties when a misspelt key is matched.
const std::vector<TztOptionKey> keys = {
    {"Source", TztOptionKind::Text},
    {"Subdir", TztOptionKind::Boolean},
    {"Target", TztOptionKind::Text},
    {"IsOverwrite", TztOptionKind::Overwrite},
    {"KeepFileTime", TztOptionKind::Boolean},
    {"KeepTargetSubdirs", TztOptionKind::Boolean},
    {"DeleteSource", TztOptionKind::Boolean},
    {"MacroEnabled", TztOptionKind::Boolean},
    {"ThreadsCount", TztOptionKind::Integer, 1, 64},
    {"RunAndClose", TztOptionKind::Boolean},
    {"PureConsole", TztOptionKind::Boolean},
    {"Daemon", TztOptionKind::Integer, 0, Forever},
    {"LogFile", TztOptionKind::Text},
    {"Verify", TztOptionKind::Boolean},
    {"SettleTime", TztOptionKind::Integer, 0, Forever},
    {"Shard", TztOptionKind::Text},
    {"QuarantineFile", TztOptionKind::Text},
    {"DownloadLimit", TztOptionKind::Integer, 1, 1048576}, // MB
    {"eSource.Text", TztOptionKind::Text},
    {"cSubdir.Checked", TztOptionKind::Boolean},
    {"eTarget.Text", TztOptionKind::Text},
};

const TztOptionKey* KnownKey(const std::string& name)
{
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const TztOptionKey& key) { return SameText(key.Name, name); });
    return found == keys.end() ? nullptr : &*found;
}

// Edits (insert, delete, replace) between a and b, letter case ignored.
size_t EditDistance(const std::string& a, const std::string& b)
{
    // One row of the edit table is enough: after round i, row[j] is the distance between the first
    // i letters of a and the first j of b. The value up and to the left is overwritten during the
    // round, so diagonal carries it. For "Ab" and "abc" the row goes 0 1 2 3, then 1 0 1 2, then 2
    // 1 0 1, which gives 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (FoldCase(a[i - 1]) == FoldCase(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A whole decimal number with an optional sign.
std::optional<long long> ReadWholeNumber(const std::string& text)
{
    const size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // A lone sign or an empty text has no digits and is refused. Eighteen digits always fit a long
    // long, so stoll below cannot overflow and throw.
    if (digits >= text.size() || text.size() - digits > 18 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// A decimal number as the whole text: digits with an optional sign, fraction and exponent.
std::optional<double> ReadNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos)
        return std::nullopt; // also keeps out blanks, "nan", "inf" and hexadecimal
    std::istringstream in(text);
    // The classic locale keeps "." as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    double value = 0;
    // The whole text must be used up: "1-2" reads as 1 but leaves "-2", so it is refused. A number
    // too large for a double, such as 1e999, fails the extraction.
    if (!(in >> value) || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return value;
}

const char* const BooleanForms = "True or False (any letter case), or a number (0 is false)";

} // namespace

std::optional<bool> ReadBoolean(const std::string& text)
{
    // Numbers are tried first, so "0.0" is false while "-1" and "2" are true.
    if (const auto number = ReadNumber(text))
        return *number != 0;
    if (SameText(text, "True"))
        return true;
    if (SameText(text, "False"))
        return false;
    return std::nullopt;
}

const std::vector<TztOptionKey>& OptionKeys()
{
    return keys;
}

std::string NearestOptionKey(const std::string& Key)
{
    // Of several equally near keys, the one earliest in the table wins. The table must not be
    // empty, since the result is dereferenced.
    const auto nearest = std::min_element(keys.begin(), keys.end(), [&](const TztOptionKey& a, const TztOptionKey& b) {
        return EditDistance(Key, a.Name) < EditDistance(Key, b.Name);
    });
    return nearest->Name;
}

bool OptionAsked(const std::vector<std::string>& Lines, const std::string& Key)
{
    for (const std::string& line : Lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !SameText(Trimmed(line.substr(0, eq)), Key))
            continue;
        const std::string value = Trimmed(line.substr(eq + 1));
        const auto read = ReadBoolean(value);
        // The first line with the key decides, even when it is empty: "Daemon=" gives false
        // without a look at later lines. "Daemon=500" gives true, as does "Daemon=soon".
        return !value.empty() && (!read || *read);
    }
    return false;
}

bool AsksForUnattendedRun(const std::vector<std::string>& Lines)
{
    return OptionAsked(Lines, "RunAndClose") || OptionAsked(Lines, "PureConsole") || OptionAsked(Lines, "Daemon");
}

TztOptionReader::TztOptionReader(const std::vector<std::string>& Lines)
{
    for (size_t i = 0; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        const int number = static_cast<int>(i + 1);
        const std::string where = " (line " + std::to_string(number) + " of the options)";
        // Tested before the messages that quote the line, because what() is a C string and would
        // end at the NUL.
        if (line.find('\0') != std::string::npos)
            throw EOptionError("The options hold a NUL character" + where +
                               ": they are not a text this program can read exactly.");
        // Blank lines are skipped but still counted, so the numbers in messages match the text.
        if (Trimmed(line).empty())
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            throw EOptionError("\"" + line + "\"" + where + " is not an option: write Key=Value.");
        const std::string name = Trimmed(line.substr(0, eq));
        const TztOptionKey* key = KnownKey(name);
        if (!key)
            throw EOptionError("Unknown option \"" + name + "\"" + where + ": did you mean " +
                               NearestOptionKey(name) + "? See --help for the options.");
        TztValue value{name, Trimmed(line.substr(eq + 1)), number};
        // emplace keeps the first entry, so a repeat with the same trimmed text is dropped. The
        // comparison is of text, not meaning: "True" and "true" conflict, and so do an empty and a
        // filled value.
        const auto [at, added] = values_.emplace(key->Name, value);
        if (!added && at->second.Text != value.Text)
            throw EOptionError("The option " + std::string(key->Name) + " is given twice, as \"" + at->second.Text +
                               "\" (line " + std::to_string(at->second.Line) + ") and \"" + value.Text + "\" (line " +
                               std::to_string(number) + "): keep one of them.");
    }
    // Every value is read once here, so that an unreadable one is refused whether or not a run
    // happens to need it.
    for (const auto& [name, value] : values_) {
        // The names come from the table, so the lookup cannot be null. The defaults passed below
        // serve only empty values, and their results are discarded.
        switch (KnownKey(name)->Kind) {
        case TztOptionKind::Boolean:
            Boolean(name, false);
            break;
        case TztOptionKind::Integer:
            Integer(name, 0);
            break;
        case TztOptionKind::Overwrite:
            // Reads IsOverwrite by its fixed name, which holds while that is the one row of this
            // kind.
            Overwrite(true);
            break;
        case TztOptionKind::Text:
            break;
        }
    }
}

const TztOptionReader::TztValue* TztOptionReader::Find(const std::string& Key) const
{
    const TztOptionKey* key = KnownKey(Key);
    if (!key)
        return nullptr;
    const auto found = values_.find(key->Name);
    if (found != values_.end() && !found->second.Text.empty())
        return &found->second;
    // A missing or empty plain key falls back to its long form. The plain name is the text between
    // the first letter and the dot: in "eSource.Text" the dot is at 7, so substr(1, 6) gives
    // "Source". The recursion ends there, because no long form matches a plain name.
    for (const char* longKey : {"eSource.Text", "cSubdir.Checked", "eTarget.Text"})
        if (SameText(std::string(longKey).substr(1, std::string(longKey).find('.') - 1), Key))
            return Find(longKey);
    return nullptr;
}

bool TztOptionReader::Has(const std::string& Key) const
{
    return Find(Key) != nullptr;
}

std::string TztOptionReader::Text(const std::string& Key) const
{
    const TztValue* value = Find(Key);
    return value ? value->Text : std::string();
}

void TztOptionReader::Refuse(const TztValue& Value, const std::string& Accepted)
{
    // The key is quoted as the user wrote it, so a value found through a long form is reported
    // under that long form.
    throw EOptionError(Value.Key + "=" + Value.Text + " (line " + std::to_string(Value.Line) +
                       " of the options) cannot be read: write " + Accepted + ".");
}

bool TztOptionReader::Boolean(const std::string& Key, bool Default) const
{
    const TztValue* value = Find(Key);
    if (!value)
        return Default;
    const auto read = ReadBoolean(value->Text);
    if (!read)
        Refuse(*value, BooleanForms);
    // Refuse does not return, so read holds a value here.
    return *read;
}

long long TztOptionReader::Integer(const std::string& Key, long long Default) const
{
    const TztValue* value = Find(Key);
    if (!value)
        return Default;
    const TztOptionKey* key = KnownKey(Key);
    const auto read = ReadWholeNumber(value->Text);
    // Both ends of the range are accepted: ThreadsCount takes 64 and refuses 65. The caller's
    // Default is not checked against it.
    if (!read || *read < key->Min || *read > key->Max)
        Refuse(*value, "a whole number from " + std::to_string(key->Min) + " to " + std::to_string(key->Max));
    return *read;
}

TztOverwriteMode TztOptionReader::Overwrite(bool Default) const
{
    const TztValue* value = Find("IsOverwrite");
    if (!value)
        return Default ? omOverwrite : omRename;
    // Must come before the boolean reading, which would refuse "skip".
    if (SameText(value->Text, "skip"))
        return omSkip;
    const auto read = ReadBoolean(value->Text);
    if (!read)
        Refuse(*value, std::string("skip, or ") + BooleanForms + ": True replaces an existing target, False writes "
                       "beside it under another name");
    return *read ? omOverwrite : omRename;
}
