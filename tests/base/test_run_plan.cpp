// The run plan: every option read exactly once, or refused with a sentence naming the key, the
// value and what would be accepted.
#include "base_fixture.h"
#include "deckcvt/base/ztRunPlan.h"
#include "deckcvt/base/ztTextLines.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A refused text throws EOptionError through here, so tests that expect a refusal go through
// Refusal instead.
TztRunPlan PlanOf(const std::string& text)
{
    return TztRunPlan::Read(SplitTextLines(text, true));
}

// The sentence a refused text gets; empty when it is read.
std::string Refusal(const std::string& text)
{
    // Only EOptionError counts as a refusal; another exception type escapes and fails the test
    // instead of passing as a sentence.
    try {
        PlanOf(text);
        return std::string();
    } catch (const EOptionError& error) {
        return error.what();
    }
}

// Besides the written forms this fixes the defaults and how options depend on each other.
// SettleTime is 0 alone but 2000 once Daemon=500 is given, unless SettleTime=0 is written out.
// Subdir=False wins over cSubdir.Checked=True although it comes first, so the order of lines does
// not decide between the two names.
TEST_F(ProjectTest, ValuesAreReadInTheirAcceptedFormsTrimmedOfBlanks)
{
    using Read = std::function<long long(const TztRunPlan&)>;
    // The readers all return long long so that flags, the overwrite mode and time counts fit one
    // table; a flag compares as 0 or 1.
    const Read threads = [](const TztRunPlan& p) { return p.ThreadsCount; };
    const Read keepSubdirs = [](const TztRunPlan& p) { return p.KeepTargetSubdirs; };
    const Read deleteSource = [](const TztRunPlan& p) { return p.DeleteSource; };
    const Read subdir = [](const TztRunPlan& p) { return p.Subdir; };
    // The mode has three outcomes, not two: a true value or a missing key gives omOverwrite, SKIP
    // in any case gives omSkip, and False gives omRename.
    const Read overwrite = [](const TztRunPlan& p) { return p.IsOverwrite; };
    const Read daemon = [](const TztRunPlan& p) { return p.Daemon.count(); };
    const Read settle = [](const TztRunPlan& p) { return p.SettleTime.count(); };
    const Read autoRun = [](const TztRunPlan& p) { return p.AutoRun(); };
    const struct {
        const char* store;
        Read read;
        long long expected;
    } cases[] = {
        {"", threads, 1},
        {"ThreadsCount=3", threads, 3},
        {"ThreadsCount= 3 ", threads, 3},
        {" threadscount\t=64", threads, 64},
        {"", keepSubdirs, 1},
        {"KeepTargetSubdirs=0", keepSubdirs, 0},
        {"KeepTargetSubdirs=fALSE", keepSubdirs, 0},
        {"KeepTargetSubdirs=", keepSubdirs, 1}, // an empty value is a missing key
        {"DeleteSource=TRUE", deleteSource, 1},
        {"DeleteSource=-7", deleteSource, 1},
        {"DeleteSource=0.0", deleteSource, 0},
        {"DeleteSource=1e3", deleteSource, 1},
        {"Subdir=True ", subdir, 1},
        {"cSubdir.Checked=True", subdir, 1},
        {"Subdir=False\r\ncSubdir.Checked=True", subdir, 0},
        {"", overwrite, omOverwrite},
        {"IsOverwrite=SKIP", overwrite, omSkip},
        {"IsOverwrite=1", overwrite, omOverwrite},
        {"IsOverwrite=False", overwrite, omRename},
        {"", daemon, 0},
        {"Daemon=500", daemon, 500},
        {"", settle, 0},
        {"Daemon=500", settle, 2000},
        {"Daemon=500\r\nSettleTime=0", settle, 0},
        {"", autoRun, 0},
        {"RunAndClose=true", autoRun, 1},
        {"PureConsole=1", autoRun, 1},
        {"Daemon=0\r\nRunAndClose=0", autoRun, 0},
        {"Subdir=True\r\nsubdir=True", subdir, 1}, // the same value twice is no doubt
        {"\r\n   \r\nSubdir=1", subdir, 1},
    };
    // A row that is wrongly refused throws out of PlanOf and ends the test there, so the rows
    // after it are not run.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(PlanOf(c.store)), c.expected) << c.store;
}

// Refusing is the rule wherever a value might be misread: numbers outside the range are not
// clamped, so ThreadsCount=65 is an error and not 64, and Daemon=1m is not cut down to 1. A key
// given twice is refused only when its values differ, whatever the case of the key.
TEST_F(ProjectTest, WhatCannotBeReadExactlyIsRefusedWithASentence)
{
    using namespace std::string_literals;
    const struct {
        // This is a std::string because one row holds a NUL character; as a const char* that text
        // would end at "DeleteSource=T" and the row would test something else.
        std::string store;
        const char* sentence; // a part of it
    } cases[] = {
        {"Subdirs=True", "Unknown option \"Subdirs\" (line 1 of the options): did you mean Subdir?"},
        {"Source=/x/\r\nTragetFolder=/y/", "Unknown option \"TragetFolder\" (line 2"},
        {"IsOverwrite=no", "IsOverwrite=no (line 1 of the options) cannot be read: write skip, or True or False"},
        {"Daemon=1m", "Daemon=1m (line 1 of the options) cannot be read: write a whole number from 0 to 2147483647."},
        {"Daemon=-5", "Daemon=-5"},
        {"Daemon=99999999999", "Daemon=99999999999"},
        {"ThreadsCount=abc", "ThreadsCount=abc (line 1 of the options) cannot be read: write a whole number from 1 to 64."},
        {"ThreadsCount=0", "ThreadsCount=0"},
        {"ThreadsCount=65", "ThreadsCount=65"},
        {"ThreadsCount=4294967298", "ThreadsCount=4294967298"}, // would wrap around to 2
        {"ThreadsCount=2.5", "ThreadsCount=2.5"},
        {"DeleteSource=yes", "DeleteSource=yes"},
        {"KeepFileTime=nan", "KeepFileTime=nan"},
        {"Shard=a/b", "Shard=a/b is not a share of the batch"},
        {"Shard=3/2", "Shard=3/2"},
        {"Subdir=True\r\nSUBDIR=False", "The option Subdir is given twice, as \"True\" (line 1) and \"False\" (line 2)"},
        {"just some words", "\"just some words\" (line 1 of the options) is not an option: write Key=Value."},
        {"Subdir=True\r\nDeleteSource=T\0rue"s, "NUL character (line 2 of the options)"},
        {"Source=C:\\Slides\\*.ppt?", "Source=C:\\Slides\\*.ppt? is a Windows path"},
        {"Target=\\\\server\\out\\", "is a Windows path"},
    };
    for (const auto& c : cases) {
        const std::string sentence = Refusal(c.store);
        // An accepted text gives an empty sentence, in which no expected part can be found, so a
        // missing refusal fails here too.
        EXPECT_NE(sentence.find(c.sentence), std::string::npos) << c.store << "\n" << sentence;
    }
}

// The disk is asked first: an existing folder is a folder even without a closing "/". Otherwise a
// closing "/" means a folder, existing or not, and a wildcard in the last part makes that part the
// mask. Any other name is a single file, with its own name as the mask, so the typo.ppt row is
// planned as a file although nothing is there. A folder without a mask gets "*.ppt?".
TEST_F(ProjectTest, SourceIsAFolderAFileOrAWebAddressAsItsTextSays)
{
    using Kind = TztRunPlan::TztSourceKind;
    // The rows append names directly to root and expect it back as the folder of typo.ppt, so it
    // has to end in "/".
    const std::string root = File("");
    fs::create_directories(root + "decks");
    // A real folder with "?" in its name shows that only the last part of a path is looked at for
    // wildcards: Why?/talk.ppt stays a single file.
    fs::create_directories(root + "Why?");
    const struct {
        std::string source;
        Kind kind;
        std::string dir, mask;
    } cases[] = {
        {.source = "", .kind = Kind::None, .dir = "", .mask = ""},
        // An existing folder named without "/" is that folder, never a mask in its parent.
        {.source = root + "decks", .kind = Kind::Folder, .dir = root + "decks/", .mask = "*.ppt?"},
        {.source = root + "decks/", .kind = Kind::Folder, .dir = root + "decks/", .mask = "*.ppt?"},
        {.source = root + "decks/*.pptx", .kind = Kind::Folder, .dir = root + "decks/", .mask = "*.pptx"},
        {.source = root + "Why?/talk.ppt", .kind = Kind::File, .dir = root + "Why?/", .mask = "talk.ppt"},
        {.source = root + "typo.ppt", .kind = Kind::File, .dir = root, .mask = "typo.ppt"},
        {.source = "missing/", .kind = Kind::Folder, .dir = "missing/", .mask = "*.ppt?"},
        {.source = "httpdocs/*.ppt", .kind = Kind::Folder, .dir = "httpdocs/", .mask = "*.ppt"},
        {.source = "HTTP2 overview.ppt", .kind = Kind::File, .dir = "", .mask = "HTTP2 overview.ppt"},
        {"http://host/a.ppt", Kind::Web, "", ""},
        {"HTTPS://host/a.ppt", Kind::Web, "", ""},
    };
    for (const auto& c : cases) {
        const TztRunPlan plan = PlanOf("Source=" + c.source);
        EXPECT_EQ(plan.SourceKind, c.kind) << c.source;
        EXPECT_EQ(plan.SourceDir, c.dir) << c.source;
        EXPECT_EQ(plan.Mask, c.mask) << c.source;
    }
}

// Wildcards are refused in a target unless a folder of exactly that name exists, so "Why?" passes
// and "*" does not. An accepted target is stored with a closing "/", as root + "out" becoming root
// + "out/" shows.
TEST_F(ProjectTest, TargetIsALiteralFolderOrRefused)
{
    const std::string root = File("");
    fs::create_directories(root + "Why?");
    // A regular file has to stand here for the last two rows: one names it as the target, the
    // other names a folder below it, which could not be created.
    std::ofstream(root + "a.ppt") << "deck";
    const struct {
        std::string target;
        std::string planned;  // empty: refused
        std::string sentence; // of a refusal, a part
    } cases[] = {
        {root + "out", root + "out/", ""},
        {root + "Why?", root + "Why?/", ""},
        {"relative/out/", "relative/out/", ""},
        {"*", "", "holds \"*\" or \"?\" and names no existing folder"},
        {root + "out/*.pptx", "", "holds \"*\" or \"?\""},
        {root + "a.ppt", "", "names a file"},
        {root + "a.ppt/below/", "", "names a file, or a folder below a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string sentence = Refusal("Target=" + c.target);
        if (c.planned.empty()) {
            // The space after the value makes sure the sentence quotes the whole target and not
            // just the beginning of a longer one.
            EXPECT_NE(sentence.find("Target=" + c.target + " " ), std::string::npos) << sentence;
            EXPECT_NE(sentence.find(c.sentence), std::string::npos) << sentence;
        } else {
            EXPECT_EQ(sentence, "");
            EXPECT_EQ(PlanOf("Target=" + c.target).Target, c.planned);
        }
    }
    // The first row accepted this folder as a target, so its absence now shows that neither of the
    // two reads created it.
    EXPECT_FALSE(fs::exists(root + "out")) << "reading a plan makes nothing";
}

TEST_F(ProjectTest, LogAndQuarantineFilesAreRegularFilesAndNeverASource)
{
    const std::string root = File("");
    fs::create_directories(root + "in/sub");
    std::ofstream(root + "in/a.ppt") << "deck";
    std::ofstream(root + "in/sub/b.pptx") << "deck";
    std::ofstream(root + "old.log") << "log";
    // A FIFO exists and is no folder, so only a check of the file type can refuse it; opening one
    // for writing can block until a reader comes.
    ASSERT_EQ(mkfifo((root + "fifo").c_str(), 0600), 0);
    // Both keys go through the same rows, so a rule changed for one of them alone fails here.
    for (const std::string key : {"LogFile", "QuarantineFile"}) {
        const struct {
            std::string source, file, sentence; // sentence empty: accepted
        } cases[] = {
            {root + "in/*.ppt?", root + "run.log", ""},
            {root + "in/*.ppt?", root + "old.log", ""},
            {root + "in/*.ppt?", root + "fifo", "is not a regular file"},
            {root + "in/*.ppt?", "/dev/null", "is not a regular file"},
            {root + "in/*.ppt?", root + "in", "is a folder"},
            {root + "in/*.ppt?", root + "in/a.ppt", "is one of the presentations this run converts"},
            {root + "in", root + "in/a.ppt", "is one of the presentations this run converts"},
            {root + "in/a.ppt", root + "in/a.ppt", "is one of the presentations"},
            {root + "in/*.ppt?\r\nSubdir=True", root + "in/sub/b.pptx", "is one of the presentations"},
            {root + "in/*.ppt?", root + "in/sub/b.pptx", ""}, // not searched without Subdir
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(key + "=" + c.file + " with Source=" + c.source);
            // The source text comes first and may carry a further option of its own: the row with
            // Subdir=True puts it after a line break inside the source field.
            const std::string sentence = Refusal("Source=" + c.source + "\r\n" + key + "=" + c.file);
            if (c.sentence.empty())
                EXPECT_EQ(sentence, "");
            else
                EXPECT_NE(sentence.find(key + "=" + c.file + " " + c.sentence), std::string::npos) << sentence;
        }
    }
}

} // namespace
