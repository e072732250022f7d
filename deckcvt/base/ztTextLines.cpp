/*
 * Converts between text and lists of lines and builds the pieces of log output. SplitTextLines and
 * JoinTextLines are counterparts: joined lines that hold no line breaks or NUL split into the same
 * list again. LogLine relies on EscapeLogText to keep each entry on one line.
 */
#include "deckcvt/base/ztTextLines.h"

std::vector<std::string> SplitTextLines(const std::string& text, bool KeepNul)
{
    std::vector<std::string> lines;
    const std::string body = KeepNul ? text : text.substr(0, text.find('\0'));
    size_t start = 0;
    while (start < body.size()) {
        // "a\r\n\nb" gives "a", an empty line and "b": the CR LF pair is stepped over as one
        // break, the lone LF that follows as another.
        const size_t end = body.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(body.substr(start));
            break;
        }
        lines.push_back(body.substr(start, end - start));
        start = end + ((body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::string ReplaceAll(std::string Text, const std::string& What, const std::string& With)
{
    // The search resumes behind the inserted text, so replacing "a" with "ab" in "aa" gives "abab"
    // and ends.
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + With.size()))
        Text.replace(at, What.size(), With);
    return Text;
}

std::string EscapeLogText(const std::string& Text)
{
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(Text.size());
    for (const char c : Text) {
        // As an unsigned value, a byte of a UTF-8 sequence is above 0x7f and not negative, so it
        // does not pass for a control character. Byte 0x1b becomes "\x1b".
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            escaped += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        else
            escaped += c;
    }
    return escaped;
}

std::string LogLine(int Status, const std::string& File, const std::string& Result)
{
    const char* word = Status == 1 ? "Success" : Status == 2 ? "Failure" : "Running";
    return std::string("[") + word + "] => " + EscapeLogText(File) + " => " + EscapeLogText(Result);
}

std::string CountedText(int Count, const char* One, const char* Many)
{
    return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

std::string Trimmed(const std::string& Text, const char* Blanks)
{
    const size_t first = Text.find_first_not_of(Blanks);
    if (first == std::string::npos)
        return std::string();
    // A character outside Blanks is known to exist here, so the second search cannot fail: "  a b
    // " has first 2 and last 4, which gives length 3.
    return Text.substr(first, Text.find_last_not_of(Blanks) - first + 1);
}
