/*
 * Cuts a command text into arguments in one pass, ending at the end of the text or at a NUL
 * character.
 */
#include "platform/ztCmdLine.h"

namespace {

bool IsSeparator(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && IsSeparator(text[i]))
            ++i;
        if (i >= n || text[i] == '\0')
            break;
        // A pair of quotes standing alone thus gives one empty argument, while "a b" c gives the
        // two arguments a b and c.
        if (text.compare(i, 2, "\"\"") == 0)
            i += 2;
        std::string arg;
        bool quoted = false;
        while (i < n && text[i] != '\0' && (quoted || !IsSeparator(text[i]))) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                arg += text[i];
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}
