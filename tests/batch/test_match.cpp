/*
 * Fixes how file masks select paths: MaskToRegex turns a mask into a regular expression, and a
 * matcher looks for it in the path without regard to case. A pattern that does not compile lets
 * the path through instead of dropping it. The last test follows the shared matcher from creation
 * to removal and needs to start with none installed.
 */
#include "deckcvt/batch/ztMatch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// A "?" becomes ".?", so it stands for one character or none, and "*.ppt?" takes in both .ppt and
// .pptx.
TEST(MaskToRegex, TranslatesWildcardsEscapesTheRestAndAnchorsTheEndOnly)
{
    const struct {
        const char* mask;
        const char* pattern;
    } cases[] = {
        {"*.ppt?", R"(.*\.ppt.?$)"},
        {"", "$"},
        {"report.pptx", R"(report\.pptx$)"},
        {"Copy (2).pptx", R"(Copy \(2\)\.pptx$)"},
        {"a+b[1]{2}^$|\\.ppt", R"(a\+b\[1\]\{2\}\^\$\|\\\.ppt$)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskToRegex(c.mask), c.pattern) << c.mask;
}

// With no anchor at the front, a mask without "*" also matches the end of a longer name:
// report.pptx accepts old-report.pptx. An empty mask accepts every path for the same reason.
TEST(TztMatch, MatchesWholePathsByMask)
{
    const struct {
        const char* mask;
        std::string path;
        bool matches;
    } cases[] = {
        {"*.ppt?", "/docs/a.ppt", true},
        {"*.ppt?", "/docs/A.PPTX", true},
        {"*.ppt?", "/docs/b.pptm", true},
        {"*.ppt?", "/docs/c.pps", false},
        {"*.ppt?", "/docs/d.pptx.bak", false},
        {"*.ppt?", "/DOCS/X.PPTX", true},
        {"a?.ppt", "/a.ppt", true},
        {"a?.ppt", "/ab.ppt", true},
        {"a?.ppt", "/abc.ppt", false},
        {"", "/any/path.txt", true},
        {"", "", true},
        {"report.pptx", "/x/report.pptx", true},
        {"report.pptx", "/x/old-report.pptx", true},
        {"report.pptx", "/x/reportxpptx", false},
        {"Copy (2).pptx", "/x/Copy (2).pptx", true},
        {"Copy (2).pptx", "/x/Copy 2.pptx", false},
        {"a[1]+b.ppt", "/x/a[1]+b.ppt", true},
        {"*.ppt?", "/d\xff\xfe/\xe9t\xe9.pptx", true}, // bytes that are not UTF-8
        {"a?b.ppt", "/x/a\nb.ppt", true},              // a newline is a character like any other
        {"*.ppt?", "/x/a.ppt\nb", false},
    };
    TztMatch match;
    for (const auto& c : cases)
        EXPECT_EQ(match.IsMatch(c.path, MaskToRegex(c.mask)), c.matches) << c.mask << " on " << c.path;
}

TEST(TztMatch, PatternThatDoesNotCompileCountsAsMatch)
{
    TztMatch match;
    EXPECT_TRUE(match.IsMatch("/x/a.txt", "(unclosed"));
    EXPECT_TRUE(match.IsMatch("/x/a.txt", "(unclosed")); // the failure is remembered, same answer
}

TEST(TztMatch, ServesManyThreadsAndManyPatterns)
{
    TztMatch match;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 600; ++i) { // more patterns than the cache keeps
                // Each thread goes through the 300 names twice, one step ahead of its neighbour,
                // so the threads keep asking for the same patterns at nearly the same time.
                const std::string name = "f" + std::to_string((i + t) % 300);
                if (!match.IsMatch("/x/" + name + ".ppt", MaskToRegex(name + ".ppt?")) ||
                    match.IsMatch("/x/" + name + ".doc", MaskToRegex(name + ".ppt?")))
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(TztMatchBase, LetsEverythingThrough)
{
    TztMatchBase base;
    // The mask would refuse a .doc file, so a true answer shows that the base class does not apply
    // the pattern.
    EXPECT_TRUE(base.IsMatch("/x/a.doc", MaskToRegex("*.ppt")));
}

TEST(Match, CreatedAndInstalledForBatchesThenRemoved)
{
    // The matcher is global state, so one left installed by an earlier test would make the later
    // checks meaningless; the test stops here in that case.
    ASSERT_EQ(InstalledMatcher(), nullptr);
    CreateMatch();
    EXPECT_EQ(InstalledMatcher(), Match);
    FreeMatch();
    EXPECT_EQ(InstalledMatcher(), nullptr);
    EXPECT_EQ(Match, nullptr);
}
