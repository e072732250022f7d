/*
 * Checks the path that TztConvertor::MakeTargetName gives for a source file, and what it does when
 * that path is taken or its folder cannot be made. A test sets options on the shared Project,
 * builds a batch with MakeBatch and passes it to TargetOf, which calls PlanFromStore before asking
 * for the name. Nothing is converted here: the convertor gets an empty callback, and only names,
 * folders and the node's state are looked at.
 */
#include "convert_fixture.h"
#include "fixtures/run_plan.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class TargetNameTest : public ConvertTest {
protected:
    // A batch whose search ran over Root + "in/" (nothing matches) when searched, else a file list.
    std::unique_ptr<TztBatch> MakeBatch(bool searched, const std::string& targetDir)
    {
        auto batch = std::make_unique<TztBatch>();
        fs::create_directories(Root + "in");
        if (searched) {
            // The pattern matches no file, so the search serves only to give the batch its source
            // folder; WaitFor lets it end before the batch is used.
            batch->StartSearch(Root + "in/", targetDir, "*.none", false);
            batch->WaitFor();
        }
        batch->SetTargetDir(targetDir);
        return batch;
    }

    // Replaces node_ on each call, so a pointer handed out through nodeOut is good only until the
    // next call.
    std::string TargetOf(TztBatch& batch, const std::string& fileName, TztNode** nodeOut = nullptr)
    {
        node_ = std::make_unique<TztNode>(fileName, 0);
        if (nodeOut)
            *nodeOut = node_.get();
        PlanFromStore(batch);
        return std::make_shared<TztConvertor>(batch, [](TztBatch&, TztNode&) {}, 1)->MakeTargetName(batch, *node_);
    }

    std::unique_ptr<TztNode> node_;
};

struct NameCase {
    std::string source;       // under Root
    bool searched;            // the batch's SourceDir is Root + "in/"
    std::string keepSubdirs;  // option text
    std::string macro;        // option text
    std::string expected;     // under Root + "out/"
};

TEST_F(TargetNameTest, FolderNameAndExtensionFollowTheOptions)
{
    // For "in/a/b.pptx" the searched folder "in/" is taken off, which leaves "a/b" under the
    // target, or just "b" when subfolders are not kept. MacroEnabled matters only on the way from
    // ".ppt", where it picks ".pptm" over ".pptx"; ".pptx" and ".pptm" become ".ppt" either way.
    // The extension's letter case is ignored, and a name without one is treated like ".ppt".
    const NameCase cases[] = {
        {.source = "in/a/b.pptx", .searched = true, .keepSubdirs = "True", .macro = "False", .expected = "a/b.ppt"},
        {.source = "in/a/b.pptx", .searched = true, .keepSubdirs = "False", .macro = "False", .expected = "b.ppt"},
        {.source = "in/a/b.pptx", .searched = false, .keepSubdirs = "True", .macro = "False",
         .expected = "b.ppt"}, // file list: always straight into the target
        {.source = "in/x.ppt", .searched = true, .keepSubdirs = "True", .macro = "False", .expected = "x.pptx"},
        {.source = "in/x.ppt", .searched = true, .keepSubdirs = "True", .macro = "True", .expected = "x.pptm"},
        {.source = "in/Y.PPTX", .searched = true, .keepSubdirs = "True", .macro = "True", .expected = "Y.ppt"},
        {.source = "in/z.PpTm", .searched = true, .keepSubdirs = "True", .macro = "False", .expected = "z.ppt"},
        {.source = "in/c.PPT", .searched = false, .keepSubdirs = "True", .macro = "True", .expected = "c.pptm"},
        {.source = "in/noext", .searched = true, .keepSubdirs = "True", .macro = "False", .expected = "noext.pptx"},
        {.source = "in/odd:name.ppt", .searched = true, .keepSubdirs = "True", .macro = "False",
         .expected = "odd:name.pptx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " searched=" + std::to_string(c.searched) + " keep=" + c.keepSubdirs +
                     " macro=" + c.macro);
        // Both options are set for each row because Project keeps its values from one row to the
        // next.
        Project->SetOptionValue("KeepTargetSubdirs", c.keepSubdirs);
        Project->SetOptionValue("MacroEnabled", c.macro);
        auto batch = MakeBatch(c.searched, Root + "out/");
        const std::string target = TargetOf(*batch, Root + c.source);
        EXPECT_EQ(target, Root + "out/" + c.expected);
        // Asking for the name also creates the folder, including the kept subfolder "a".
        EXPECT_TRUE(fs::is_directory(fs::path(target).parent_path())) << "target folder created";
        EXPECT_TRUE(batch->Errors().empty());
    }
}

TEST_F(TargetNameTest, ExistingTargetIsKeptRenamedOrSkipped)
{
    struct ExistingCase {
        std::string overwrite;
        std::string expected; // empty: skipped
    };
    // An empty option acts like "True": the taken name is returned as it is. Naming alone does not
    // touch the older file, which is read again after each row.
    const ExistingCase cases[] = {
        {"", "out/a/b.ppt"},
        {"True", "out/a/b.ppt"},
        {"False", "out/a/-deckcvt-b.ppt"},
        {"skip", ""},
    };
    File("out/a/b.ppt", "older");
    for (const auto& c : cases) {
        SCOPED_TRACE("IsOverwrite=" + c.overwrite);
        Project->SetOptionValue("IsOverwrite", c.overwrite);
        auto batch = MakeBatch(true, Root + "out/");
        TztNode* node = nullptr;
        const std::string target = TargetOf(*batch, Root + "in/a/b.pptx", &node);
        EXPECT_EQ(target, c.expected.empty() ? std::string() : Root + c.expected);
        // A skipped file gets status 1 and no message, yet it does not count as succeeded.
        EXPECT_EQ(node->Status, c.expected.empty() ? 1 : 0);
        EXPECT_TRUE(node->Message.empty());
        EXPECT_EQ(batch->SucceededCount(), 0);
        EXPECT_EQ(Read(Root + "out/a/b.ppt"), "older");
    }
}

TEST_F(TargetNameTest, RenameRuleTakesTheNextFreeNameAndNeverAnExistingFile)
{
    Project->SetOptionValue("IsOverwrite", "False");
    File("out/b.ppt", "older");
    const char* const taken[] = {"out/-deckcvt-b.ppt", "out/-deckcvt-2-b.ppt", "out/-deckcvt-3-b.ppt"};
    const char* const expected[] = {"out/-deckcvt-b.ppt", "out/-deckcvt-2-b.ppt", "out/-deckcvt-3-b.ppt",
                                    "out/-deckcvt-4-b.ppt"};
    // Runs four rounds, one more than there are taken names. Files of earlier rounds stay: in
    // round 2 "b.ppt", "-deckcvt-b.ppt" and "-deckcvt-2-b.ppt" exist, so "-deckcvt-3-b.ppt" is
    // next.
    for (size_t existing = 0; existing <= std::size(taken); ++existing) {
        SCOPED_TRACE(std::to_string(existing) + " renamed files exist");
        if (existing > 0)
            File(taken[existing - 1], "edited by the user");
        auto batch = MakeBatch(true, Root + "out/");
        EXPECT_EQ(TargetOf(*batch, Root + "in/b.pptx"), Root + expected[existing]);
    }
}

TEST_F(TargetNameTest, UncreatableFolderFailsTheJobWithFolderTargetAndReason)
{
    // A regular file where a parent folder is needed makes creation fail with "Not a directory",
    // whatever the user's permissions.
    File("blocker", "a regular file");
    auto batch = MakeBatch(true, Root + "blocker/out/");
    try {
        TargetOf(*batch, Root + "in/sub/b.ppt");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "CreateDir Failed: " + Root + "blocker/out/sub/ (for \"" + Root +
                                                 "blocker/out/sub/b.pptx\"): Not a directory");
    }
}

} // namespace
