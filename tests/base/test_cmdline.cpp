/*
 * Checks how one command text is split into arguments, with a table of texts and one text that
 * holds a NUL byte.
 */
#include "platform/ztCmdLine.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheCommandLineRules)
{
    // A quote switches quoting on or off without ending the argument, so a""b gives ab, while a
    // pair followed by a blank gives an empty argument.
    const SplitCase cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a b", {"a", "b"}},
        {"  a\t\x01\x1f b  ", {"a", "b"}},
        {"\"two words\" next", {"two words", "next"}},
        {"pre\"fix mid\"post", {"prefix midpost"}},
        {"\"unclosed quote runs to the end", {"unclosed quote runs to the end"}},
        {"\"\"abc def", {"abc", "def"}},
        {"\"\"\"quoted after pair\"", {"quoted after pair"}},
        {"a\"\"b", {"ab"}},
        {"\"\" x", {"", "x"}},
        {"/P:Source=/in/a.pptx;RunAndClose=true", {"/P:Source=/in/a.pptx;RunAndClose=true"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.args) << "text: " << c.text;
}

TEST(SplitCommandLine, NulEndsTheText)
{
    // The explicit length 5 keeps the NUL and the text behind it in the string.
    EXPECT_EQ(SplitCommandLine(std::string("a\0b c", 5)), std::vector<std::string>{"a"});
}

} // namespace
