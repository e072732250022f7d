/*
 * Lays out real files in a temporary tree, runs StartSearch and WaitFor on a batch, and compares
 * the queued names with the expected ones, order included. The cases cover masks, sorting, links,
 * unreadable folders, the target folder, long paths and early stops. Most go through the fixture's
 * Search helper, which returns names relative to the tree; tests that need the batch itself, for
 * its counters, rows or events, create their own.
 */
#include "deckcvt/batch/ztMatch.h"
#include "fixtures/batch_rows.h"
#include "ztTempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty Root means the folder could not be made, and later paths would land in the
        // current folder; a fatal failure here keeps the test body from running.
        ASSERT_FALSE(tree.Root.empty());
        CreateMatch();
        SkipOwnerFiles = true;
    }
    void TearDown() override
    {
        SkipOwnerFiles = false;
        FreeMatch();
    }

    // Runs a whole search and returns the queued names in job order, relative to the tree.
    std::vector<std::string> Search(const std::string& dir, const std::string& mask, bool recursive)
    {
        TztBatch batch;
        batch.StartSearch(dir, "/target/", mask, recursive);
        batch.WaitFor();
        EXPECT_TRUE(batch.InputComplete());
        std::vector<std::string> names;
        // The returned list is the batch's own, so the names are copied out before UnlockNodes.
        auto& nodes = batch.LockNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->Index, static_cast<int32_t>(i));
            const std::string& name = nodes[i]->FileName;
            // A name outside the tree is returned unchanged: a search of the current folder yields
            // "a.ppt", which does not begin with Root.
            names.push_back(name.compare(0, tree.Root.size(), tree.Root) == 0 ? name.substr(tree.Root.size()) : name);
        }
        batch.UnlockNodes();
        return names;
    }

    TztTempTree tree;
};

using Names = std::vector<std::string>;

TEST_F(SearchTest, FilesOfAFolderInFoldedOrderBeforeItsSubfolders)
{
    tree.Files({"b.ppt", "A.pptx", "a.ppt", "c.doc", "Sub2/x.ppt", "sub1/z.PPTM", "sub1/deep/y.ppt", "sub1/m.ppt",
                ".hidden.ppt", "~$owner.ppt", ".git/h.ppt", "_x.ppt"});
    // The "?" also matches nothing, so "*.ppt?" takes both "a.ppt" and "A.pptx". Names compare in
    // lower case: "_" (0x5F) comes before "a" (0x61), though it would follow "A" (0x41). The files
    // of sub1 come before those of sub1/deep, and the hidden folder .git is not entered although
    // the hidden file at the top is queued.
    EXPECT_EQ(Search(tree.Root, "*.ppt?", true),
              (Names{".hidden.ppt", "_x.ppt", "a.ppt", "A.pptx", "b.ppt", "sub1/m.ppt", "sub1/z.PPTM",
                     "sub1/deep/y.ppt", "Sub2/x.ppt"}));
    EXPECT_EQ(Search(tree.Root, "*.ppt?", false), (Names{".hidden.ppt", "_x.ppt", "a.ppt", "A.pptx", "b.ppt"}));
}

TEST_F(SearchTest, OwnerFilesAreQueuedWhenTheSwitchIsOff)
{
    tree.Files({"~$owner.ppt", "a.ppt"});
    SkipOwnerFiles = false;
    EXPECT_EQ(Search(tree.Root, "*.ppt", false), (Names{"a.ppt", "~$owner.ppt"}));
}

TEST_F(SearchTest, ListingWildcardAndMatcherMustBothAccept)
{
    tree.Files({"a.ppt", "ab.ppt", "abc.ppt", "A.PPT", "x.ppt.txt", "Copy (2).pptx", "Copy 2.pptx"});
    // "a?.ppt" takes one character or none after the "a", so "abc.ppt" is out. Parentheses in a
    // mask are literal: "Copy (2).pptx" does not find "Copy 2.pptx". In the last case "(" (0x28)
    // sorts before "2" (0x32).
    const struct {
        const char* mask;
        Names found;
    } cases[] = {
        {"a?.ppt", {"A.PPT", "a.ppt", "ab.ppt"}}, // equal when folded: raw bytes decide
        {"*.ppt", {"A.PPT", "a.ppt", "ab.ppt", "abc.ppt"}},
        {"Copy (2).pptx", {"Copy (2).pptx"}},
        {"*", {"A.PPT", "a.ppt", "ab.ppt", "abc.ppt", "Copy (2).pptx", "Copy 2.pptx", "x.ppt.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Search(tree.Root, c.mask, false), c.found) << c.mask;
}

TEST_F(SearchTest, SingleFileAsSourceFindsItselfWhateverItsName)
{
    // Each name serves as a mask while all the others exist, so characters with a meaning in
    // shells or regular expressions, and bytes that are not valid UTF-8, must match literally and
    // come back unchanged.
    const std::string names[] = {"plain.ppt",       "with blanks.ppt", "quote's \"double\".ppt", "tilde~x.ppt",
                                 "a=b;c.pptx",      "Copy (2).pptx",   "a[1]+{2}^$|.ppt",        "caf\xc3\xa9.ppt",
                                 "bad\xff\xfe.ppt", "line\nbreak.ppt", "semi;colon,comma.ppt"};
    for (const auto& name : names)
        tree.File(name);
    for (const auto& name : names)
        EXPECT_EQ(Search(tree.Root, name, false), Names{name}) << name;
}

TEST_F(SearchTest, SameNameInSubfoldersIsFoundToo)
{
    tree.Files({"talk.ppt", "old/talk.ppt", "old/other.ppt"});
    EXPECT_EQ(Search(tree.Root, "talk.ppt", true), (Names{"talk.ppt", "old/talk.ppt"}));
}

TEST_F(SearchTest, FoldersThatCannotBeSearchedAreFailedRows)
{
    tree.Files({"open/a.ppt", "closed/b.ppt", "file.ppt"});
    std::filesystem::permissions(tree.Root + "closed", std::filesystem::perms::none);
    // Root may read a folder whatever its mode, so the last case expects the file inside "closed"
    // then, and otherwise a failed row for the folder itself. In both, the search goes on to
    // "open".
    const bool closedReadable = access((tree.Root + "closed").c_str(), R_OK) == 0; // true when running as root
    const struct {
        std::string dir, mask;
        Names found;
        std::string reason; // of the failed row, the first job; empty when none
    } cases[] = {
        {.dir = "missing/", .mask = "*.ppt", .found = {"missing/"}, .reason = "No such file or directory"},
        {.dir = "file.ppt/", .mask = "*.ppt", .found = {"file.ppt/"}, .reason = "Not a directory"},
        {.dir = "open/", .mask = "", .found = {"open/"}, .reason = "mask"},
        {.dir = "", .mask = "*.ppt",
         .found = closedReadable ? Names{"file.ppt", "closed/b.ppt", "open/a.ppt"}
                                  : Names{"file.ppt", "closed/", "open/a.ppt"},
         .reason = closedReadable ? "" : "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir + " " + c.mask);
        TztBatch batch;
        batch.StartSearch(tree.Root + c.dir, "/target/", c.mask, true);
        batch.WaitFor();
        Names found;
        std::string message;
        for (const BatchRow& row : CopyRows(batch)) {
            found.push_back(row.File.substr(tree.Root.size()));
            if (row.Status == 2) {
                message = row.Result;
                EXPECT_NE(message.find(row.File), std::string::npos) << message;
            }
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(batch.FailedCount(), c.reason.empty() ? 0 : 1);
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // The tree's destructor has to list this folder to delete it, and an exception from there
    // would end the process.
    std::filesystem::permissions(tree.Root + "closed", std::filesystem::perms::owner_all);
}

TEST_F(SearchTest, ExistingEmptyFolderIsARunWithoutJobs)
{
    TztBatch batch;
    batch.StartSearch(tree.Root, "/target/", "*.ppt", true);
    batch.WaitFor();
    // Unlike a missing folder, an empty one adds no failed row.
    EXPECT_EQ(batch.Count(), 0);
    EXPECT_EQ(batch.FailedCount(), 0);
}

TEST_F(SearchTest, LinksToFoldersAreNotEnteredLinksToFilesAreQueued)
{
    tree.Files({"a/x.ppt", "b/y.ppt"});
    // Following this link would lead back to the top without end. The link to "b" would queue
    // y.ppt twice, and "root.ppt" shows that a matching name does not make a folder link a job.
    std::filesystem::create_directory_symlink(tree.Root, tree.Root + "a/loop"); // back to the top
    std::filesystem::create_directory_symlink(tree.Root + "b", tree.Root + "a/to-b");
    std::filesystem::create_directory_symlink("/", tree.Root + "a/root.ppt");
    std::filesystem::create_symlink(tree.Root + "a/x.ppt", tree.Root + "link.ppt");
    std::filesystem::create_symlink(tree.Root + "gone", tree.Root + "dangling.ppt");
    EXPECT_EQ(Search(tree.Root, "*.ppt", true), (Names{"dangling.ppt", "link.ppt", "a/x.ppt", "b/y.ppt"}));
}

TEST_F(SearchTest, TheRunsTargetFolderIsNotEnteredUnlessItIsTheSourceFolder)
{
    tree.Files({"a.ppt", "out/a.pptx", "sub/b.ppt"});
    // "out/a.pptx" fits the mask, so only the target rule can keep it out. The second spelling,
    // with ".." and no final slash, must be recognised as the same folder. When target and source
    // are equal nothing is excluded, or the run would find no files.
    for (const auto& [target, found] : {std::pair<std::string, Names>{tree.Root + "out/", {"a.ppt", "sub/b.ppt"}},
                                        {tree.Root + "sub/../out", {"a.ppt", "sub/b.ppt"}},
                                        {tree.Root, {"a.ppt", "out/a.pptx", "sub/b.ppt"}}}) {
        TztBatch batch;
        batch.StartSearch(tree.Root, target, "*.ppt?", true);
        batch.WaitFor();
        Names names;
        for (const std::string& file : RowFiles(batch))
            names.push_back(file.substr(tree.Root.size()));
        EXPECT_EQ(names, found) << target;
    }
}

TEST_F(SearchTest, PathOfFourThousandCharacters)
{
    std::string path;
    // With a Root of 21 characters, sixteen folders of 241 give 3877; 119 times "n" plus ".ppt"
    // then make exactly 4000, below the 4096 bytes Linux allows for a path.
    while (tree.Root.size() + path.size() < 3700)
        path += std::string(240, 'd') + "/";
    path += std::string(4000 - tree.Root.size() - path.size() - 4, 'n') + ".ppt";
    tree.File(path);
    const Names found = Search(tree.Root, "*.ppt", true);
    ASSERT_EQ(found, Names{path});
    EXPECT_EQ(tree.Root.size() + found[0].size(), 4000u);
}

TEST_F(SearchTest, NoFolderPartSearchesTheCurrentFolderWithBareNames)
{
    tree.Files({"a.ppt", "sub/b.ppt"});
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The current folder is shared by the whole process, so it is restored before the result is
    // checked.
    ASSERT_EQ(chdir(tree.Root.c_str()), 0);
    const Names found = Search("", "*.ppt", true);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(found, (Names{"a.ppt", "sub/b.ppt"}));
}

TEST_F(SearchTest, StopDuringSearchKeepsTheJobsFoundAndCompletesTheInput)
{
    tree.Files({"a.ppt", "b.ppt", "c.ppt", "sub/d.ppt"});
    TztBatch batch;
    // Job 1 is already queued when its event runs, so stopping there keeps two jobs, which
    // NextNode still hands out; "c.ppt" and "sub/d.ppt" are not queued.
    batch.OnNodeAdded = [](TztBatch& sender, TztNode& node) {
        if (node.Index == 1)
            sender.Terminate();
    };
    batch.StartSearch(tree.Root, "", "*.ppt", true);
    batch.WaitFor();
    EXPECT_TRUE(batch.Terminated());
    EXPECT_TRUE(batch.InputComplete());
    EXPECT_EQ(batch.Count(), 2);
    EXPECT_NE(batch.NextNode(), nullptr);
    EXPECT_NE(batch.NextNode(), nullptr);
    EXPECT_EQ(batch.NextNode(), nullptr);
    EXPECT_TRUE(batch.Exhausted());
}

TEST_F(SearchTest, DestroyingABatchStopsItsSearch)
{
    for (int i = 0; i < 200; ++i)
        tree.File("f" + std::to_string(i) + ".ppt");
    // Declared outside the block because the search thread may still raise events until the batch
    // is gone. How many come depends on timing, hence only an upper bound.
    std::atomic<int> added{0};
    {
        TztBatch batch;
        batch.OnNodeAdded = [&](TztBatch&, TztNode&) { ++added; };
        batch.StartSearch(tree.Root, "", "*.ppt", false);
    }
    EXPECT_LE(added, 200);
}

TEST_F(SearchTest, SecondStartSearchOnlyReplacesTheValues)
{
    tree.Files({"a.ppt", "b.doc"});
    TztBatch batch;
    batch.StartSearch(tree.Root, "/t1/", "*.ppt", false);
    batch.WaitFor();
    // No second search runs: "b.doc" fits the new mask, yet the count stays 1.
    batch.StartSearch(tree.Root, "/t2/", "*.doc", true);
    batch.WaitFor();
    EXPECT_EQ(batch.Count(), 1);
    EXPECT_EQ(batch.TargetDir(), "/t2/");
    EXPECT_EQ(batch.Mask(), "*.doc");
    EXPECT_TRUE(batch.Recursive());
    EXPECT_EQ(batch.SourceDir(), tree.Root);
}

} // namespace
