/*
 * Drives TztBatch as a queue: names enter through AddFile, Add or a search, and NextNode hands
 * them out by index until it returns null. Jobs queued by hand cover numbering, counters and error
 * texts; a paused search covers a worker that must wait. The matcher and SkipOwnerFiles belong to
 * the process, not to a batch, so they are put back after use.
 */
#include "deckcvt/batch/ztMatch.h"
#include "ztTempTree.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override { CreateMatch(); }
    void TearDown() override { FreeMatch(); }
};

TEST_F(QueueTest, AddedFilesAreNumberedInOrderAndHandedOutOnce)
{
    TztBatch batch;
    std::vector<int32_t> announced;
    batch.OnNodeAdded = [&](TztBatch& sender, TztNode& node) {
        announced.push_back(node.Index);
        sender.LockNodes(); // the lock is free while the event runs
        sender.UnlockNodes();
    };
    // AddFile does not consult this switch: "~$a.ppt" still becomes job 1. It is reset before the
    // checks so that a fatal failure cannot leave it on for later tests.
    SkipOwnerFiles = true;
    const std::string files[] = {"/x/a.ppt", "/x/~$a.ppt", "/x/a.ppt", "http://host/b.ppt", "no-extension"};
    for (const auto& file : files)
        batch.AddFile(file); // an empty mask accepts every name; owner files and duplicates are queued
    SkipOwnerFiles = false;
    EXPECT_TRUE(batch.InputComplete());
    EXPECT_EQ(batch.Count(), 5);
    EXPECT_EQ(announced, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (int32_t i = 0; i < 5; ++i) {
        TztNode* node = batch.NextNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Index, i);
        EXPECT_EQ(node->FileName, files[i]);
        EXPECT_EQ(node->Status, 0);
        EXPECT_TRUE(node->Message.empty());
    }
    // Handing out the last job does not set Exhausted; the first NextNode that finds nothing does.
    // That empty call leaves NextIndex at 5, so the late file, job 5, is next.
    EXPECT_FALSE(batch.Exhausted());
    EXPECT_EQ(batch.NextNode(), nullptr);
    EXPECT_TRUE(batch.Exhausted());
    EXPECT_EQ(batch.NextIndex(), 5);

    batch.AddFile("/x/late.ppt"); // still taken after the batch ran dry
    TztNode* late = batch.NextNode();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->Index, 5);
}

TEST_F(QueueTest, NoMatcherInstalledLetsEveryNameThrough)
{
    TztTempTree tree;
    tree.Files({"a.ppt", "b.doc"});
    TztBatch batch;
    batch.StartSearch(tree.Root, "", "*.ppt", false);
    batch.WaitFor();
    EXPECT_EQ(batch.Count(), 1); // the listing's own wildcard still applies

    // The batch keeps its mask "*.ppt", but without a matcher Add does not apply it and the count
    // rises from 1 to 2. After CreateMatch the same batch rejects the name again.
    FreeMatch();
    batch.Add("/x/b.doc");
    EXPECT_EQ(batch.Count(), 2);
    EXPECT_TRUE(batch.Matches("/x/anything"));
    CreateMatch();
    EXPECT_FALSE(batch.Matches("/x/b.doc"));
}

TEST_F(QueueTest, ErrorsAreDistinctIgnoringCaseAndEveryReportCounts)
{
    TztBatch batch;
    // Texts one, two and four differ only in case and share one entry under the first spelling;
    // the fifth lacks the exclamation mark and stays separate.
    const char* reports[] = {"Convert Failed!", "convert failed!", "Cannot open the presentation: x",
                             "CONVERT FAILED!", "Convert Failed"};
    for (const char* text : reports)
        batch.AddError(text);
    batch.AddSuccess();
    batch.AddSuccess();
    EXPECT_EQ(batch.FailedCount(), 5);
    EXPECT_EQ(batch.SucceededCount(), 2);
    EXPECT_EQ(batch.Errors(),
              (std::vector<std::string>{"Convert Failed!", "Cannot open the presentation: x", "Convert Failed"}));
}

TEST_F(QueueTest, WaitingWorkerGetsEveryJobOfARunningSearchIncludingTheLast)
{
    TztTempTree tree;
    for (int i = 0; i < 30; ++i)
        tree.File("f" + std::to_string(100 + i) + ".ppt");

    // The search pauses inside the event of its first job until the worker has taken that job
    // and asked again, so the worker must wait for jobs that are still to come.
    std::promise<void> askedAgain;
    auto resume = askedAgain.get_future();
    TztBatch batch;
    // Job 0 must already be available when its event runs, or the first NextNode would block while
    // the search waits here.
    batch.OnNodeAdded = [&](TztBatch&, TztNode& node) {
        if (node.Index == 0)
            resume.wait();
    };
    batch.StartSearch(tree.Root, "", "*.ppt", false);

    std::vector<int32_t> taken;
    TztNode* node = batch.NextNode();
    ASSERT_NE(node, nullptr);
    taken.push_back(node->Index);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        askedAgain.set_value();
    });
    while ((node = batch.NextNode()))
        taken.push_back(node->Index);
    release.join();

    EXPECT_TRUE(batch.Exhausted());
    ASSERT_EQ(taken.size(), 30u);
    for (int32_t i = 0; i < 30; ++i)
        EXPECT_EQ(taken[i], i);
}

} // namespace
