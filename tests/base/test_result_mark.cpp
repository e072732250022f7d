// Marks on this program's results: valid while the file is unchanged, in the extended attribute
// or in the folder's list where the file system keeps no extended attributes.
#include "deckcvt/base/ztResultMark.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Pairs one way of writing a mark with the check that reads it back, so the same table of changes
// runs against both the attribute and the list.
struct MarkWay {
    const char* name;
    std::function<void(const std::string&)> mark;
    std::function<bool(const std::string&)> holds;
};

TEST(ResultMarkTest, AMarkHoldsOnlyForTheUnchangedFile)
{
    const MarkWay ways[] = {
        {"extended attribute", [](const std::string& f) { MarkOwnResult(f, f + ".src"); }, IsOwnResult},
        {"the folder's list", [](const std::string& f) { AddToResultList(f, f + ".src"); }, ResultListHolds},
    };
    struct Change {
        const char* name;
        std::function<void(const std::string&)> apply;
        bool stillOwn;
    };
    // What breaks a mark goes beyond content: moving the modification time by one second is
    // enough, and so is a copy with the same bytes put under the old name. Renaming away and back
    // keeps the same file, so the mark survives.
    const Change changes[] = {
        {"unchanged", [](const std::string&) {}, true},
        {"renamed in its folder", [](const std::string& f) { fs::rename(f, f + ".moved"); fs::rename(f + ".moved", f); }, true},
        {"written", [](const std::string& f) { std::ofstream(f, std::ios::app) << "more"; }, false},
        {"touched", [](const std::string& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(1)); }, false},
        {"replaced by a copy", [](const std::string& f) { fs::copy_file(f, f + ".copy"); fs::rename(f + ".copy", f); }, false},
    };
    char pattern[] = "/tmp/zt-mark-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    for (const MarkWay& way : ways) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(way.name) + ", " + change.name);
            const std::string file = dir + "deck.pptx";
            // The folder's list from the previous round stays behind, so the check before marking
            // also proves that an old entry under this name does not hold for a newly written
            // file.
            fs::remove(file);
            std::ofstream(file) << "converted";
            EXPECT_FALSE(way.holds(file)) << "not marked yet";
            way.mark(file);
            EXPECT_TRUE(way.holds(file));
            change.apply(file);
            EXPECT_EQ(way.holds(file), change.stillOwn);
        }
    }
    EXPECT_FALSE(IsOwnResult(dir + "missing.pptx"));

    // The mark names the source as it was: a changed source has no result yet.
    const std::string source = dir + "deck.ppt", target = dir + "deck.pptx";
    std::ofstream(source) << "source";
    MarkOwnResult(target, source);
    EXPECT_TRUE(IsResultOf(target, source));
    EXPECT_FALSE(IsResultOf(target, dir + "deck.pptx.src"));
    // Editing the source leaves the target untouched, so the two questions now part: the target is
    // still a result of this program, but no longer the result of this source.
    std::ofstream(source, std::ios::app) << " edited";
    EXPECT_FALSE(IsResultOf(target, source));
    EXPECT_TRUE(IsOwnResult(target));
    EXPECT_TRUE(IsResultList(".slidewright-results"));
    fs::remove_all(dir);
}

} // namespace
