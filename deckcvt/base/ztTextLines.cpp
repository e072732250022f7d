#include "deckcvt/base/ztTextLines.h"

std::vector<std::string> SplitTextLines(const std::string& text, bool KeepNul)
{
    std::vector<std::string> lines;
    const std::string body = KeepNul ? text : text.substr(0, text.find('\0'));
    size_t start = 0;
    while (start < body.size()) {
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

std::string LogLine(int Status, const std::string& File, const std::string& Result)
{
    const char* word = Status == 1 ? "Success" : Status == 2 ? "Failure" : "Running";
    return std::string("[") + word + "] => " + File + " => " + Result;
}
