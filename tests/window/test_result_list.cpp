/*
 * Drives the result list as a batch does: jobs are reported as added or converted, then the rows,
 * images and saved log are read back. A report made on the GUI thread shows at once. One from
 * another thread is queued until the GUI thread runs its events, so those tests join the thread
 * first and call processEvents before looking. A job's index picks its row, and several nodes with
 * one index stand for the same job at different moments. The saving tests check that a log is
 * replaced whole or left as it was.
 */
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/window/ztIcons.h"
#include "deckcvt/window/ztResultList.h"
#include "qt_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ResultListTest : public ::testing::Test {
protected:

    // A job as a worker leaves it.
    TztNode& Job(int index, const std::string& file, int status = 0, const std::string& message = "")
    {
        // Nodes are held by pointer, so references from earlier calls stay valid when the vector
        // grows. The vector has no lock: a thread may call Job only while the test's main thread
        // does not, for example while that one waits in join.
        nodes_.push_back(std::make_unique<TztNode>(file, index));
        nodes_.back()->Status = status;
        nodes_.back()->Message = message;
        return *nodes_.back();
    }

    std::string Saved()
    {
        const std::string path = dir_.filePath("result.log").toStdString();
        list_.SaveResultList(path);
        return TztFileUtils::ReadFileText(path);
    }

    // Members are built in the order they are declared, and Qt aborts when a widget is created
    // without an application. Moving this below list_ would end the test program.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } app_; // the application before any widget
    TztResultList list_;
    TztBatch batch_;
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<TztNode>> nodes_;
};

TEST_F(ResultListTest, JobsAddedFromManyThreadsEndAsOneRowEachAtTheirIndex)
{
    constexpr int threads = 4, perThread = 2500;
    // The batch calls this on whichever thread runs Add, so the four adders report to the list at
    // the same time.
    batch_.OnNodeAdded = [this](TztBatch& batch, TztNode& node) { list_.BatchItemAdded(batch, node); };
    std::vector<std::thread> adders;
    std::atomic<int> running{threads};
    // The thread number is captured by value because the loop changes t while the threads run.
    for (int t = 0; t < threads; ++t)
        adders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                batch_.Add("/in/t" + std::to_string(t) + "/f" + std::to_string(i) + ".ppt");
            --running;
        });
    while (running > 0)
        QCoreApplication::processEvents(); // rows arrive while the adders still run
    for (auto& adder : adders)
        adder.join();
    // The last reports may have been queued after the loop above ran its final round of events, so
    // the queue is emptied once more after the join.
    QCoreApplication::processEvents();

    ASSERT_EQ(list_.RowCount(), threads * perThread);
    // The expected order comes from the batch itself: which thread gets which index differs from
    // run to run, but row n must show the file of node n.
    auto& nodes = batch_.LockNodes();
    for (int row = 0; row < list_.RowCount(); ++row) {
        ASSERT_EQ(list_.RowText(row, 1), nodes[row]->FileName) << "row " << row;
        ASSERT_EQ(list_.RowImage(row), 0);
    }
    batch_.UnlockNodes();
}

TEST_F(ResultListTest, ABurstOfRowsFromAThreadIsInsertedAsOneRange)
{
    int inserts = 0;
    // The model sends this signal once for each inserted range, so 1000 rows put in one by one
    // would count 1000.
    QObject::connect(list_.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    std::thread adder([this] {
        for (int i = 0; i < 1000; ++i)
            list_.BatchItemAdded(batch_, Job(i, "/in/f" + std::to_string(i) + ".ppt"));
    });
    adder.join();
    EXPECT_EQ(list_.RowCount(), 0) << "nothing changes before the GUI thread runs its events";
    QCoreApplication::processEvents();
    EXPECT_EQ(list_.RowCount(), 1000);
    EXPECT_EQ(inserts, 1);
}

TEST_F(ResultListTest, AJobArrivingBeforeTheJobAheadOfItStillGetsItsOwnRow)
{
    // Indexes are given out under the batch's lock but reported after it, so two adding
    // threads can report in the other order.
    list_.BatchItemAdded(batch_, Job(1, "/in/b.ppt"));
    // Row 1 was reported first, so row 0 is filled in later. It must still take its own file name
    // and may not be treated as a row already known, which would change just its image.
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    ASSERT_EQ(list_.RowCount(), 2);
    EXPECT_EQ(list_.RowText(0, 1), "/in/a.ppt");
    EXPECT_EQ(list_.RowText(1, 1), "/in/b.ppt");
}

TEST_F(ResultListTest, AJobWhoseRowExistsOnlyChangesTheImage)
{
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    // The second report has the same index but another name and status 2. The row keeps its first
    // name and takes over the image.
    list_.BatchItemAdded(batch_, Job(0, "/in/other.ppt", 2));
    ASSERT_EQ(list_.RowCount(), 1);
    EXPECT_EQ(list_.RowText(0, 1), "/in/a.ppt");
    EXPECT_EQ(list_.RowImage(0), 2);
}

TEST_F(ResultListTest, FileConvertedFromAWorkerSetsImageAndResult)
{
    // The result is the message up to its first line break, CR or LF. Notes follow after a
    // semicolon, joined by spaces. An empty message gives an empty result even on success.
    const struct {
        int status;
        const char* message;
        const char* result;
        std::vector<std::string> notes = {};
    } cases[] = {
        {.status = 1, .message = "/out/a.pptx", .result = "/out/a.pptx"},
        {.status = 1, .message = "/out/a.pptx",
         .result = "/out/a.pptx; The macros were not kept. 2 videos were linked.",
         .notes = {"The macros were not kept.", "2 videos were linked."}},
        {.status = 1, .message = "", .result = ""}, // skipped because the target exists
        {.status = 2, .message = "Convert Failed!", .result = "Convert Failed!"},
        {.status = 2, .message = "Cannot open the presentation:\r\nno such file",
         .result = "Cannot open the presentation:"},
        {.status = 2, .message = "first\nsecond", .result = "first"},
    };
    for (const auto& c : cases) {
        // Each case uses index 0 again, so the row of the previous case has to go first.
        list_.Clear();
        list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
        TztNode& done = Job(0, "/in/a.ppt", c.status, c.message);
        // Notes are set before the worker starts, as the worker reads the node without a lock.
        done.Notes = c.notes;
        std::thread worker([&] { list_.FileConverted(batch_, done); });
        worker.join();
        QCoreApplication::processEvents();
        ASSERT_EQ(list_.RowCount(), 1) << c.message;
        EXPECT_EQ(list_.RowImage(0), c.status) << c.message;
        EXPECT_EQ(list_.RowText(0, 0), "");
        EXPECT_EQ(list_.RowText(0, 1), "/in/a.ppt");
        EXPECT_EQ(list_.RowText(0, 2), c.result);
    }
}

// The search thread reads a job's status when it reports the job; a worker may finish the job
// before that report is applied. A finished row never goes back, whether both changes arrive
// in one flush or in two, and whether the row existed before or not.
TEST_F(ResultListTest, ALateAddedReportNeverTakesAFinishedRowBack)
{
    for (const bool rowFirst : {false, true}) {
        for (const bool oneFlush : {false, true}) {
            list_.Clear();
            if (rowFirst)
                list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
            // Both nodes have index 0: one is the finished job, the other holds status 0 as the
            // search thread read it earlier. They are created before the worker starts, since Job
            // changes the shared vector.
            TztNode& done = Job(0, "/in/a.ppt", 1, "/out/a.pptx");
            TztNode& stale = Job(0, "/in/a.ppt", 0);
            std::thread worker([&] {
                list_.FileConverted(batch_, done);
                if (oneFlush)
                    list_.BatchItemAdded(batch_, stale);
            });
            worker.join();
            // Running the events between the two reports applies the finished state first, so the
            // late one arrives in a flush of its own. Without this step both wait in the same
            // queue.
            if (!oneFlush) {
                QCoreApplication::processEvents();
                std::thread search([&] { list_.BatchItemAdded(batch_, stale); });
                search.join();
            }
            QCoreApplication::processEvents();
            ASSERT_EQ(list_.RowCount(), 1);
            EXPECT_EQ(list_.RowImage(0), 1) << rowFirst << oneFlush;
            EXPECT_EQ(list_.RowText(0, 2), "/out/a.pptx") << rowFirst << oneFlush;
        }
    }
}

TEST_F(ResultListTest, FileConvertedForAJobWithoutARowMakesIt)
{
    // The call comes from the GUI thread, so the row is there without running events. It has to be
    // created from the finished job alone.
    list_.FileConverted(batch_, Job(0, "/in/a.ppt", 1, "/out/a.pptx"));
    ASSERT_EQ(list_.RowCount(), 1);
    EXPECT_EQ(list_.RowImage(0), 1);
    EXPECT_EQ(list_.RowText(0, 2), "/out/a.pptx");
}

TEST_F(ResultListTest, ClearDropsRowsAndChangesNotAppliedYet)
{
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    // Row 0 is already in the list while row 1 is still queued when Clear runs. If Clear emptied
    // the rows alone, the next round of events would bring row 1 back.
    std::thread adder([this] { list_.BatchItemAdded(batch_, Job(1, "/in/b.ppt")); });
    adder.join();
    list_.Clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(list_.RowCount(), 0);
}

TEST_F(ResultListTest, SavedLogHasOneLinePerRow)
{
    // A line is the status, the source file and the result, joined by arrows and ended with CR LF.
    // With no result the second arrow stays, followed by a space. A lone CR also cuts the result,
    // which keeps a row on one line.
    const struct {
        const char* name;
        std::vector<TztNode*> jobs;
        bool convert;
        const char* expected;
    } cases[] = {
        {.name = "empty list", .convert = false, .expected = ""},
        {.name = "finished run",
         .jobs = {&Job(0, "/in/a.pptx", 1, "/out/a.ppt"), &Job(1, "/in/b.ppt", 2, "Convert Failed!"),
                  &Job(2, "/in/c.ppt", 1)},
         .convert = true,
         .expected = "[Success] => /in/a.pptx => /out/a.ppt\r\n[Failure] => /in/b.ppt => Convert Failed!\r\n"
         "[Success] => /in/c.ppt => \r\n"},
        {.name = "running row", .jobs = {&Job(0, "/in/a.ppt")}, .convert = false,
         .expected = "[Running] => /in/a.ppt => \r\n"},
        {.name = "line break in the result", .jobs = {&Job(0, "/in/a.ppt", 2, "line one\rline two")}, .convert = true,
         .expected = "[Failure] => /in/a.ppt => line one\r\n"},
    };
    for (const auto& c : cases) {
        list_.Clear();
        for (TztNode* job : c.jobs) {
            // Finished jobs go in through FileConverted, as that sets the result text; a running
            // job is merely added.
            if (c.convert)
                list_.FileConverted(batch_, *job);
            else
                list_.BatchItemAdded(batch_, *job);
        }
        EXPECT_EQ(Saved(), c.expected) << c.name;
    }
}

TEST_F(ResultListTest, SavingReplacesALongerFile)
{
    const std::string path = dir_.filePath("result.log").toStdString();
    // 500 characters are more than the new log needs, so writing over the file without cutting it
    // would leave a tail of x.
    TztFileUtils::WriteFileText(path, std::string(500, 'x'), false);
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    list_.SaveResultList(path);
    EXPECT_EQ(TztFileUtils::ReadFileText(path), "[Running] => /in/a.ppt => \r\n");
}

TEST_F(ResultListTest, AnUnwritableLogPathRaisesAnErrorNamingTheFile)
{
    // Using a plain file as the folder makes the save fail whatever permissions the user has.
    const std::string blocker = dir_.filePath("plain-file").toStdString();
    TztFileUtils::WriteFileText(blocker, "x", false);
    const std::string path = blocker + "/result.log";
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    try {
        list_.SaveResultList(path);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
}

TEST_F(ResultListTest, LogReplacesALinkPlantedInItsPlaceNotTheFileBehindIt)
{
    const std::string victim = dir_.filePath("victim").toStdString();
    TztFileUtils::WriteFileText(victim, "precious", false);
    const std::string path = dir_.filePath("result.log").toStdString();
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    list_.SaveResultList(path);
    EXPECT_EQ(TztFileUtils::ReadFileText(victim), "precious");
    struct stat st {};
    // lstat looks at the entry itself. stat would follow a link and report the regular file behind
    // it, so the check would pass even if the link were still there.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TztFileUtils::ReadFileText(path), "[Running] => /in/a.ppt => \r\n");
}

TEST_F(ResultListTest, LogThatCannotBeWrittenWholeLeavesTheOldLog)
{
    const std::string path = dir_.filePath("result.log").toStdString();
    TztFileUtils::WriteFileText(path, "old log\r\n", false);
    // The 300 letters make the one log line longer than the limit of 100 bytes set below, so the
    // save must fail partway.
    list_.BatchItemAdded(batch_, Job(0, "/in/" + std::string(300, 'a') + ".ppt"));
    list_.Flush();
    // A file-size limit stands in for a full disk: writes past it fail.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(list_.SaveResultList(path), std::runtime_error);
    // The limit holds for the whole process, so it is lifted before anything else, test output
    // included, has to write a file.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(TztFileUtils::ReadFileText(path), "old log\r\n");
    // Hidden files are listed too, so a partly written temporary file left in the folder would
    // show up here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"result.log"});
}

TEST_F(ResultListTest, SelectedSourceFileIsTheSelectedRowsFile)
{
    EXPECT_EQ(list_.SelectedSourceFile(), "");
    list_.BatchItemAdded(batch_, Job(0, "/in/a.ppt"));
    list_.BatchItemAdded(batch_, Job(1, "/in/b.ppt"));
    // Rows alone do not count as a selection; the result stays empty until a row is picked.
    EXPECT_EQ(list_.SelectedSourceFile(), "");
    list_.setCurrentIndex(list_.model()->index(1, 1));
    EXPECT_EQ(list_.SelectedSourceFile(), "/in/b.ppt");
}

TEST_F(ResultListTest, DroppedFilesAreHandedOnInOrder)
{
    std::vector<QStringList> dropped;
    QObject::connect(&list_, &TztResultList::filesDropped, [&](const QStringList& paths) { dropped.push_back(paths); });
    QMimeData data;
    // The web address between the two local files must be left out without disturbing their order.
    data.setUrls({QUrl::fromLocalFile("/in/b.ppt"), QUrl("https://host/x.ppt"), QUrl::fromLocalFile("/in/a.ppt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Item views receive drag events through their viewport, so the events are sent there and not
    // to the list. The drag has to be accepted on entering before a drop can follow.
    QCoreApplication::sendEvent(list_.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list_.viewport(), &drop);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], QStringList({"/in/b.ppt", "/in/a.ppt"}));
}

TEST_F(ResultListTest, ColumnsAndStatusImages)
{
    const QAbstractItemModel* model = list_.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "@");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Result");
    EXPECT_EQ(list_.header()->sectionSize(0), 30);
    EXPECT_EQ(list_.header()->sectionResizeMode(0), QHeaderView::Fixed);

    list_.FileConverted(batch_, Job(0, "/in/a.ppt", 2, "Convert Failed!"));
    const QIcon shown = model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    // Copies of one QIcon share a cache key, so equal keys show that the list uses the very icon
    // of TztIcons for status 2, without comparing pixels.
    EXPECT_EQ(shown.cacheKey(), TztIcons::Icon(TztIcons::Failure).cacheKey());
}

TEST_F(ResultListTest, EveryImageOfTheListHasAPicture)
{
    // Index 13 is left out because it has no picture: asking for it gives a null icon.
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}) {
        const QPixmap pixmap = TztIcons::Icon(index).pixmap(TztIcons::Size, TztIcons::Size);
        EXPECT_FALSE(pixmap.isNull()) << index;
    }
    EXPECT_TRUE(TztIcons::Icon(13).isNull());
}

} // namespace
