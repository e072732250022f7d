// The main window driven through its real widgets: actions triggered, rows read back.
#include "qt_app.h"
#include "deckcvt/base/ztFileUtils.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztCommandLine.h"
#include "deckcvt/base/ztDialogs.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/run/ztRunController.h"
#include "deckcvt/window/ztDeckcvtAbout.h"
#include "deckcvt/window/ztFormCfg.h"
#include "deckcvt/window/ztActionButton.h"
#include "deckcvt/window/ztFormMain.h"
#include "deckcvt/window/ztIcons.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztQtDispatcher.h"
#include "deckcvt/window/ztResultList.h"
#include "fixtures/fake_clock.h"
#include "fixtures/gated_engine.h"
#include "fixtures/scripted_dialogs.h"

#include <QAction>
#include <QScrollBar>
#include <QClipboard>
#include <QHeaderView>
#include <QCheckBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QWindow>
#include <QLabel>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Runs the event loop until done() holds, and gives false after 20 seconds. The tests wait on the
// main thread, so without the loop turning here the window's timers and posted events would not be
// handled and the condition might never come true.
bool WaitUntil(const std::function<bool()>& done)
{
    // Real time, not the fixture's FakeClock: that one moves only when a test advances it, so the
    // limit would never be reached.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000)
            return false;
        // Returns as soon as no event is left, so the short sleep below keeps the loop from
        // spinning while a worker is busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Runs the window with three things under the test's control: the gate decides how many jobs get
// through (0 holds the next one, a number lets that many more pass, -1 lifts the limit), the clock
// moves only by Advance, and dialogs are answered from a script. Errors, questions and opened
// links are recorded instead of shown.
class FormMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests close the window; with Qt's default, closing the last one would ask the
        // application shared by all tests to quit.
        TestApp()->setQuitOnLastWindowClosed(false);
        // Static because TearDown leaves it set as the main dispatcher, so it has to outlive the
        // fixture object.
        static TztQtDispatcher dispatcher;
        SetMainDispatcher(&dispatcher);
        SetDialogService(&dialogs);
        // Process id and test name together keep tests that run side by side out of each other's
        // files.
        dir = fs::temp_directory_path() /
              ("zt_form_main_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        // Made once here and not in Start, so the counts survive when a test starts the window
        // again. Sites() is virtual and is called from SetUp, not from a constructor, so a derived
        // fixture's override is the one used.
        Info = new TztInfo((dir / "deckcvt.ext").string(), dir.string(), Sites(),
                           [this](const std::string& link) { opened.push_back(link); });
        Start("");
    }

    // Starts as the program does with FirstParam as its first argument: the command line and
    // the start-up options are read once, then the window is made.
    void Start(const std::string& FirstParam)
    {
        // A test may call Start again, so the previous project, window and application go first;
        // on the first call form is still null, which delete accepts.
        delete Project;
        Project = nullptr;
        delete form;
        delete App;
        App = new TztApp((dir / "deckcvt").string(), FirstParam);
        Project = new TztProject;
        DeckcvtProfileStep();
        // Set after the profile step, so the gated engine stays whatever engine class that step
        // may choose.
        Project->ConvertorClass = GatedEngine(gate);
        // Must come before the window is made, because the window takes its fields from the stored
        // options when it starts.
        Project->LoadStartupOptions(TztCommandLine::Parse(FirstParam));
        form = new TztFrmMain(nullptr, &clock);
        // Records a local file as its plain path and anything else as the full link, so tests
        // compare with the path they made. The link is recorded even when desktopOpens makes the
        // call report failure.
        form->OpenUrl = [this](const QUrl& url) {
            opened.push_back((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
            return desktopOpens;
        };
        // A real message box would block the test until somebody closed it.
        form->ShowError = [this](const std::string& text) { errors.push_back(text); };
        form->Confirm = [this](const std::string& question) {
            questions.push_back(question);
            return confirmAnswer;
        };
        // Connected to the new window on each Start, but the count itself is not reset there; a
        // test that needs a fresh count sets it to 0.
        QObject::connect(form, &TztFrmMain::RunFinished, [this] { ++runsEnded; });
        list = form->findChild<TztResultList*>("lViewer");
        eSource = form->findChild<QLineEdit*>("eSource");
        eTarget = form->findChild<QLineEdit*>("eTarget");
    }

    void TearDown() override
    {
        // A test that failed early may leave a worker held at the gate; lifting the limit first
        // lets it end before the window and the project go.
        gate->SetPasses(-1);
        dialogs.ExpectAllAnswered();
        delete Info;
        Info = nullptr;
        delete Project;
        Project = nullptr;
        delete form;
        delete App;
        App = nullptr;
        SetDialogService(nullptr);
        fs::remove_all(dir);
    }

    // Creates the file with its parent folders below the test's folder and returns the full path.
    // The content is the same for each file; the tests steer the outcome by name, expecting
    // "bad.ppt" or "bad1.ppt" to fail.
    std::string Make(const std::string& name)
    {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "deck";
        return path.string();
    }

    // Gives null for an unknown object name, and Trigger does not check for that.
    QAction* Action(const char* name) { return form->findChild<QAction*>(name); }
    QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(name); }

    // Clicks a run button once the moment it ignores clicks after changing its meaning is over.
    void ClickWhenReady(const char* name)
    {
        auto* button = form->findChild<TztActionButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        // The guard runs on the fake clock, so this step ends it without any real waiting.
        // Reaching exactly ChangeGuardMs is enough.
        clock.Advance(std::chrono::milliseconds(TztActionButton::ChangeGuardMs));
        ASSERT_TRUE(button->AcceptsClicks()) << name;
        button->click();
    }

    // Goes through the action and not through the button, so the button's guard against late
    // clicks does not apply; that is why RunAndWait can start one run straight after another.
    void Trigger(const char* name)
    {
        Action(name)->trigger();
    }

    // Triggers Convert (or the action named) and waits until the run has ended.
    void RunAndWait(const char* action = "aConvert")
    {
        // Read before the trigger, since a run with an empty source or target can be over by the
        // time Trigger returns.
        const int before = runsEnded;
        Trigger(action);
        // Waits for the signal and for Running() to turn false, so the caller can start the next
        // run at once. A failed ASSERT leaves only this helper, and the test itself goes on.
        ASSERT_TRUE(WaitUntil([&] { return runsEnded > before && !form->Running(); }));
        list->Flush();
    }

    // The texts of one column from top to bottom, after a Flush so that updates not yet in the
    // rows are counted. Column 1 holds the source, column 2 the target written or the message.
    std::vector<std::string> Column(int column)
    {
        list->Flush();
        std::vector<std::string> texts;
        for (int row = 0; row < list->RowCount(); ++row)
            texts.push_back(list->RowText(row, column));
        return texts;
    }

    // Makes the files and converts them from in/ to out/ with no job let through: true once
    // the search has ended and the worker holds the first job.
    bool ConvertHoldingTheFirst(std::initializer_list<const char*> files)
    {
        for (const char* name : files)
            Make(name);
        eSource->setText(QString::fromStdString(In() + "*.ppt"));
        eTarget->setText(QString::fromStdString(Out()));
        // Shut before Convert is triggered; set afterwards, the first job could already have
        // slipped through.
        gate->SetPasses(0);
        Trigger("aConvert");
        // The order of the two conditions matters: a job waiting at the gate means that the run
        // has its batch, so Batch() is not null when it is asked.
        return WaitUntil([&] { return gate->WaitingNow() == 1 && form->Controller().Batch()->InputComplete(); });
    }

    // Converts a.ppt to d.ppt, letting one job through: true once the first is done and the
    // worker holds the second.
    bool ConvertFourHoldingTheSecond()
    {
        for (const char* name : {"in/a.ppt", "in/b.ppt", "in/c.ppt", "in/d.ppt"})
            Make(name);
        eSource->setText(QString::fromStdString(In() + "*.ppt"));
        eTarget->setText(QString::fromStdString(Out()));
        // One pass lets a.ppt through, so the worker then stops at the gate with b.ppt while c.ppt
        // and d.ppt are untouched.
        gate->SetPasses(1);
        Trigger("aConvert");
        // The size is checked before the first mark is read, because the list may still be empty
        // or partly filled.
        return WaitUntil([&] { return gate->WaitingNow() == 1 && Images().size() == 4 && Images()[0] == 1; });
    }

    // The mark of each row from top to bottom: 0 is waiting, 1 is finished, 2 is failed, and
    // TztIcons::Converting is the job in hand.
    std::vector<int> Images()
    {
        list->Flush();
        std::vector<int> images;
        for (int row = 0; row < list->RowCount(); ++row)
            images.push_back(list->RowImage(row));
        return images;
    }

    // Hands the events straight to the widget named, with no window system between. For the list
    // that has to be its viewport, which is where Qt delivers drops on a scroll area. sendEvent
    // returns after the event was handled, so the mime data on the stack lives long enough.
    void Drop(QWidget* onto, const QStringList& files)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        mime.setUrls(urls);
        // As a drag from the file manager: enter, then drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(onto, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(onto, &drop);
    }

    // Ends in a slash, so a test can append a name or a mask directly: In() + "*.ppt".
    std::string In() const { return (dir / "in").string() + "/"; }
    std::string Out() const { return (dir / "out").string() + "/"; }

    fs::path dir;
    // Shared with the engine class given to the project, so the test and the workers see the same
    // pass count.
    std::shared_ptr<FakeEngineGate> gate = std::make_shared<FakeEngineGate>();
    // The window keeps a pointer to this clock, so TearDown must delete the window before the
    // fixture's members are destroyed.
    FakeClock clock;
    ScriptedDialogs dialogs;
    TztFrmMain* form = nullptr;
    TztResultList* list = nullptr;
    QLineEdit* eSource = nullptr;
    QLineEdit* eTarget = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    // The answer given to each question the window asks; by default yes.
    bool confirmAnswer = true;
    std::vector<std::string> opened; // links handed to the desktop
    bool desktopOpens = true;        // whether a program on the desktop takes what the window hands it
    int runsEnded = 0;

    virtual TztInfoSites Sites() const { return {"https://slidewright.example", "help@slidewright.example"}; }
};

TEST_F(FormMainTest, TitleShowsTheProjectFileOrNone)
{
    // Started without an argument the window already names a project file: an empty name would
    // show as None, and this comparison would fail.
    EXPECT_EQ(form->windowTitle(), "Slidewright Converter - " + QString::fromStdString(Project->ProjectFile));
    Trigger("aNew");
    EXPECT_EQ(form->windowTitle(), "Slidewright Converter - None");
}

TEST_F(FormMainTest, IdleButtonsCarryConvertAndTheHiddenStart)
{
    // The ampersand marks the mnemonic letter and is part of the text, so it has to be compared
    // too.
    EXPECT_EQ(Button("bCreate")->text(), "&Convert");
    EXPECT_FALSE(Button("bSearchConvert")->isVisibleTo(form));
    // Objects are found by name at run time, so a renamed action would not stop the build; it
    // would only come back as null here.
    for (const char* name : {"aOpen", "aNew", "aConfig", "aSave", "aSaveAs", "aUpdate", "aHelp", "aHomePage",
                             "aSupports", "aAbout", "aSearch", "aView", "aConvert", "aSearchConvert", "aPause",
                             "aStop"})
        EXPECT_NE(Action(name), nullptr) << name;
}

TEST_F(FormMainTest, SearchFillsRowsInJobOrder)
{
    // Made out of order, with one file of another type and one in a subfolder. The mask "*.ppt?"
    // must take a.ppt, b.pptx and c.pptm, so its question mark also stands for no character at
    // all. Subdir is not set, so d.ppt stays out.
    for (const char* name : {"in/b.pptx", "in/a.ppt", "in/c.pptm", "in/notes.txt", "in/sub/d.ppt"})
        Make(name);
    eSource->setText(QString::fromStdString(In() + "*.ppt?"));
    Trigger("aSearch");
    // Batch() is null until the search has made one, hence the check before InputComplete.
    ASSERT_TRUE(WaitUntil([&] { return form->Controller().Batch() && form->Controller().Batch()->InputComplete(); }));
    const std::vector<std::string> expected = {In() + "a.ppt", In() + "b.pptx", In() + "c.pptm"};
    EXPECT_EQ(Column(1), expected);
    // A search alone converts nothing, so the three rows stay waiting.
    EXPECT_EQ(Images(), std::vector<int>(3, 0));
}

TEST_F(FormMainTest, ConvertShowsEachOutcomeAndReturnsToIdle)
{
    Make("in/a.pptx");
    Make("in/bad.pptx");
    eSource->setText(QString::fromStdString(In() + "*.pptx"));
    eTarget->setText(QString::fromStdString(Out()));
    RunAndWait();
    // The rows follow the names, so a.pptx comes first with 1 and bad.pptx second with 2.
    EXPECT_EQ(Images(), (std::vector<int>{1, 2}));
    // The new extension is the other format: a.pptx becomes a.ppt here, while the .ppt sources of
    // other tests become .pptx. A failed row carries its message in place of the target.
    EXPECT_EQ(Column(2), (std::vector<std::string>{Out() + "a.ppt", "Convert Failed!"}));
    EXPECT_TRUE(fs::exists(Out() + "a.ppt"));
    EXPECT_EQ(Button("bCreate")->text(), "&Convert");
    EXPECT_TRUE(Action("aSearch")->isEnabled());
    EXPECT_EQ(runsEnded, 1);
}

TEST_F(FormMainTest, PauseThenConvertContinuesWithTheRest)
{
    // One job done, the worker holding the second: pause there.
    ASSERT_TRUE(ConvertFourHoldingTheSecond());
    EXPECT_EQ(Button("bCreate")->text(), "Pause");
    EXPECT_EQ(Button("bSearchConvert")->text(), "Sto&p");
    EXPECT_TRUE(Button("bSearchConvert")->isVisibleTo(form));
    ClickWhenReady("bCreate");
    // The pause is asked for but the second job is still in hand, so the button must not take
    // another click until the run has ended.
    EXPECT_FALSE(Button("bCreate")->isEnabled());
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }));
    // The job held at the gate is finished and not given up, so two rows are done and two are left
    // for the next Convert.
    EXPECT_EQ(Images(), (std::vector<int>{1, 1, 0, 0}));

    RunAndWait();
    EXPECT_EQ(Images(), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(FormMainTest, StopThenConvertSearchesAfresh)
{
    ASSERT_TRUE(ConvertHoldingTheFirst({"in/a.ppt", "in/b.ppt"}));
    // During a run this button is Stop; before the click the helper has to move the clock past the
    // guard, since starting the run changed the button.
    ClickWhenReady("bSearchConvert");
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }));
    EXPECT_EQ(form->Controller().Batch(), nullptr) << "a stopped run drops its queue";

    // Added after the stop; it can appear in the list only if Convert searches the folder again.
    Make("in/c.ppt");
    RunAndWait();
    EXPECT_EQ(Column(1), (std::vector<std::string>{In() + "a.ppt", In() + "b.ppt", In() + "c.ppt"}));
    EXPECT_EQ(Images(), (std::vector<int>{1, 1, 1}));
}

TEST_F(FormMainTest, TargetIsUsedAsALiteralFolderAndNeverWrittenBack)
{
    Make("in/a.ppt");
    // The first folder does not exist and has no slash at its end, so the run must create it and
    // still treat it as a folder. The second holds a question mark that must not be read as a
    // mask.
    const std::string folders[] = {(dir / "new" / "deep").string(), (dir / "Why?").string() + "/"};
    // A name with a question mark is taken literally only when the folder exists, so it is made
    // beforehand; the next test has the refused counterpart.
    fs::create_directories(dir / "Why?");
    for (const std::string& typed : folders) {
        eSource->setText(QString::fromStdString(In() + "a.ppt"));
        eTarget->setText(QString::fromStdString(typed));
        RunAndWait();
        EXPECT_EQ(eTarget->text().toStdString(), typed) << "the run's folder is its own, not the edit's";
        EXPECT_TRUE(fs::exists(fs::path(typed) / "a.pptx")) << typed;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormMainTest, TargetThatCannotBeAFolderIsRefusedAndNothingRuns)
{
    const std::string file = Make("in/a.ppt");
    const std::string existing = Make("out/existing.txt");
    eSource->setText(QString::fromStdString(file));
    // One case for each way a target is refused: a path below a file, an existing file, a mask
    // below a folder, a bare mask, and a folder that cannot be created. The last uses /proc, where
    // even root cannot make a directory.
    const std::pair<std::string, std::string> cases[] = {
        {file + "/below/", "Target=" + file + "/below/ names a file, or a folder below a file, not a folder"},
        {existing, "Target=" + existing + " names a file"},
        {Out() + "*.ppt", "Target=" + Out() + "*.ppt holds \"*\" or \"?\" and names no existing folder"},
        {"*", "Target=* holds \"*\" or \"?\""},
        {"/proc/slidewright-test/", "Unable to create directory \"/proc/slidewright-test/\": "},
    };
    for (const auto& [target, error] : cases) {
        errors.clear();
        eTarget->setText(QString::fromStdString(target));
        Trigger("aConvert");
        ASSERT_EQ(errors.size(), 1u) << target;
        // rfind from position 0 matches only at the start of the text, so whatever the system adds
        // behind the expected words does not matter.
        EXPECT_EQ(errors[0].rfind(error, 0), 0u) << errors[0];
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(Button("bCreate")->text(), "&Convert");
    }
    // Checked after the loop, so it covers all the refused targets together.
    EXPECT_EQ(gate->FilesConverted(), 0u);
}

TEST_F(FormMainTest, EmptySourceOrTargetEndsTheRunOnce)
{
    const struct {
        const char* action;
        std::string source, target;
    } cases[] = {
        {"aSearch", "", ""},
        {"aConvert", "", Out()},
        {"aConvert", In() + "*.ppt", ""},
    };
    for (const auto& c : cases) {
        // Clears the fields and the queue left by the previous case.
        Trigger("aNew");
        eSource->setText(QString::fromStdString(c.source));
        eTarget->setText(QString::fromStdString(c.target));
        // Reset after New and just before the action, so only this action's signals count.
        runsEnded = 0;
        Trigger(c.action);
        // Gives a second, queued signal the chance to arrive; without it the count of 1 could be
        // read too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(runsEnded, 1) << c.action << " " << c.source << " " << c.target;
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(form->Controller().Batch(), nullptr);
    }
}

TEST_F(FormMainTest, HttpSourceIsOneJob)
{
    eSource->setText("http://host/decks/*.ppt");
    Trigger("aSearch");
    // The mask inside a web address is not expanded: it stays one row with its text unchanged.
    EXPECT_EQ(Column(1), std::vector<std::string>{"http://host/decks/*.ppt"});
}

TEST_F(FormMainTest, DroppedProjectFileOpensThatProject)
{
    const std::string project = (dir / "job.batch-deckcvt").string();
    // The temporary stream closes at the end of this statement, so the project is complete on disk
    // before it is dropped.
    std::ofstream(project) << "Source=" << In() << "*.ppt\r\nTarget=" << Out() << "\r\n";
    Drop(list->viewport(), {QString::fromStdString(project)});
    EXPECT_EQ(Project->ProjectFile, project);
    EXPECT_EQ(form->windowTitle().toStdString(), "Slidewright Converter - " + project);
    EXPECT_EQ(eSource->text().toStdString(), In() + "*.ppt");
    // A single project file is opened and not queued; dropped together with other files it becomes
    // an ordinary row, as a later test shows.
    EXPECT_EQ(list->RowCount(), 0);
}

TEST_F(FormMainTest, FilesDroppedOnAnEditWriteTheFirstOnly)
{
    const std::string a = Make("in/a.ppt"), b = Make("in/b.ppt");
    Drop(eSource, {QString::fromStdString(a), QString::fromStdString(b)});
    EXPECT_EQ(eSource->text().toStdString(), a);
    // The empty target is filled with the folder of the first file, with its slash.
    EXPECT_EQ(eTarget->text().toStdString(), In());
    // A drop on an edit only writes text; it makes no queue.
    EXPECT_EQ(form->Controller().Batch(), nullptr);
}

TEST_F(FormMainTest, FilesDroppedOnTheListMakeAFreshBatch)
{
    const std::string a = Make("in/a.ppt"), b = Make("in/b.pptx");
    const std::string project = Make("p.batch-deckcvt");
    Drop(list->viewport(), {QString::fromStdString(b), QString::fromStdString(a), QString::fromStdString(project)});
    // The rows keep the order of the drop, b before a, where a search would sort them.
    EXPECT_EQ(Column(1), (std::vector<std::string>{b, a, project}));
    eTarget->setText(QString::fromStdString(Out()));
    gate->SetPasses(-1);
    // No source is typed, so Convert has only the dropped queue to work on.
    RunAndWait();
    EXPECT_EQ(Images()[0], 1);
}

TEST_F(FormMainTest, Pickers)
{
    // A cancelled folder browser still writes its start folder with the mask.
    using Kind = ScriptedDialogs::Kind;
    // The browser must start from the folder of this path: "old/x.ppt" gives "old/", and the file
    // name is dropped.
    eSource->setText(QString::fromStdString(In() + "old/x.ppt"));
    dialogs.Answer(Kind::Folder, "");
    Button("bSource")->click();
    EXPECT_EQ(dialogs.Requests.back().Start, In() + "old/");
    EXPECT_EQ(eSource->text().toStdString(), In() + "old/*.ppt?");

    const std::string chosen = (dir / "chosen").string();
    dialogs.Answer(Kind::Folder, chosen);
    // Emptied so that the chosen folder can fill it; a target already given would stay as it is.
    eTarget->clear();
    Button("bSource")->click();
    EXPECT_EQ(eSource->text().toStdString(), chosen + "/*.ppt?");
    EXPECT_EQ(eTarget->text().toStdString(), chosen + "/");

    // The dialog service returns several files as one text, each name closed by a carriage return
    // and line feed.
    dialogs.Answer(Kind::OpenFiles, In() + "a.ppt\r\n" + In() + "b.ppt\r\n");
    Button("bSourceFile")->click();
    EXPECT_TRUE(dialogs.Requests.back().Multiple);
    EXPECT_EQ(Column(1), (std::vector<std::string>{In() + "a.ppt", In() + "b.ppt"}));
    EXPECT_EQ(eSource->text().toStdString(), chosen + "/*.ppt?") << "several files leave the edit";

    dialogs.Answer(Kind::OpenFiles, In() + "c.ppt\r\n");
    Button("bSourceFile")->click();
    // The picked file replaces the two rows from before; it is not added to them.
    EXPECT_EQ(Column(1), std::vector<std::string>{In() + "c.ppt"});
    // A single file, unlike several, is also written into the source edit.
    EXPECT_EQ(eSource->text().toStdString(), In() + "c.ppt");

    // A double-click on the target edit browses for the target folder.
    const std::string target = (dir / "target").string();
    dialogs.Answer(Kind::Folder, target);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(eTarget, &click);
    EXPECT_EQ(eTarget->text().toStdString(), target + "/");
    // Two source folders, two file dialogs and one target folder make five, so no step asked
    // twice.
    EXPECT_EQ(dialogs.Requests.size(), 5u);
}

TEST_F(FormMainTest, RecentProjectsMenuDisablesMissingFiles)
{
    const std::string present = Make("p.batch-deckcvt");
    Project->RecentProjects = {present, (dir / "gone.batch-deckcvt").string()};
    auto* menu = form->findChild<QMenu*>("pm2");
    // The menu is filled when it is about to show. Emitting the signal builds the entries without
    // opening a popup that would wait for the user.
    emit menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isEnabled());
    // The missing project keeps its entry, but it cannot be chosen.
    EXPECT_FALSE(items[1]->isEnabled());
    items[0]->trigger();
    EXPECT_EQ(Project->ProjectFile, present);
    EXPECT_EQ(form->windowTitle().toStdString(), "Slidewright Converter - " + present);
}

// While a run goes on, nothing replaces its queue: Files, the list's Browse Files and drops on
// the list are refused until it has ended.
TEST_F(FormMainTest, NothingReplacesTheQueueDuringARun)
{
    // Lies outside in/, so the search cannot find it and any conversion of it would have to come
    // from the refused drop.
    const std::string c = Make("later/c.ppt");
    ASSERT_TRUE(ConvertHoldingTheFirst({"in/a.ppt", "in/b.ppt"}));
    EXPECT_FALSE(Button("bSourceFile")->isEnabled());
    EXPECT_FALSE(Action("BrowseFiles1")->isEnabled());
    EXPECT_FALSE(Action("aSearch")->isEnabled());
    Action("BrowseFiles1")->trigger(); // no dialog: an unscripted one fails the test
    Drop(list->viewport(), {QString::fromStdString(c)});
    // Kept to compare after the run: the same pointer shows that the queue was not replaced in
    // between.
    TztBatch* running = form->Controller().Batch();
    EXPECT_EQ(Column(1), (std::vector<std::string>{In() + "a.ppt", In() + "b.ppt"}));
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }));
    EXPECT_EQ(form->Controller().Batch(), running);
    EXPECT_EQ(Images(), (std::vector<int>{1, 1}));
    EXPECT_EQ(gate->ConversionsOf(c), 0);
    EXPECT_TRUE(Button("bSourceFile")->isEnabled());
    EXPECT_TRUE(Action("BrowseFiles1")->isEnabled());
    // The drop refused before is repeated once the run is over, and now it makes a fresh queue.
    Drop(list->viewport(), {QString::fromStdString(c)});
    EXPECT_EQ(Column(1), std::vector<std::string>{c});
}

TEST_F(FormMainTest, ClosingDuringARunStopsItAndWaitsForTheJobInHand)
{
    form->show();
    ASSERT_TRUE(ConvertHoldingTheFirst({"in/a.ppt", "in/b.ppt"}));
    // The worker's job in hand goes on once the close is under way: the first time the event
    // loop runs is while closing waits for the workers, after it has asked them to stop.
    QTimer::singleShot(0, [this] { gate->SetPasses(-1); });
    // confirmAnswer is true, so the question about the running job is answered with yes and the
    // close goes on.
    form->close();
    EXPECT_FALSE(form->Running()) << "closing returns once the workers have ended";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(gate->FilesConverted(), 1u) << "the job in hand ends, the rest is not started";
}

TEST_F(FormMainTest, ClosingClosesEveryWindowOfTheProgram)
{
    TztFrmDeckcvtAbout about;
    // The about action uses this global, which points at a box on the stack here; it is reset at
    // the end so that no later test finds a dead pointer.
    FrmAbout = &about;
    const struct {
        std::string closing; // a stop signal, or the end of a RunAndClose run
        bool aboutBox;       // else a message box
    } cases[] = {{"SIGTERM", true}, {"SIGINT", false}, {"RunAndClose", true}, {"RunAndClose", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing + (c.aboutBox ? " over the about box" : " over a message box"));
        // The previous case closed the window, so each case has to show it again.
        form->show();
        if (c.closing == "RunAndClose") {
            // Must be in the store before Convert starts, since it is what makes the run close the
            // window when it ends.
            Project->SetText("RunAndClose=true");
            ASSERT_TRUE(ConvertHoldingTheFirst({"in/a.ppt"}));
        }
        QWidget* modal = nullptr;
        bool stuck = false;
        // Fires inside the event loop of the box opened below, so it acts while that box still
        // blocks the test.
        QTimer::singleShot(0, form, [&] {
            modal = QApplication::activeModalWidget();
            if (c.closing == "RunAndClose") {
                gate->SetPasses(-1);
                // Turns the event loop from within the box's own loop until the end of the run has
                // hidden the window.
                WaitUntil([&] { return !form->isVisible(); });
            } else {
                form->Interrupt(c.closing);
            }
            // Noted before the box is closed by force: a box left open then fails the test instead
            // of hanging it.
            stuck = modal && modal->isVisible();
            if (stuck)
                modal->close(); // lets the test go on
        });
        if (c.aboutBox)
            Trigger("aAbout"); // returns when the box has closed
        else
            QMessageBox::warning(form, "Slidewright", "A message nobody reads.");
        // Proves that a box really was open; otherwise the check for a stuck one would pass
        // without testing anything.
        EXPECT_NE(modal, nullptr);
        EXPECT_FALSE(stuck);
        EXPECT_FALSE(form->isVisible());
    }
    FrmAbout = nullptr;
}

// ---- Start-up arguments -------------------------------------------------------------------

// A file or folder given as the first argument is the source, with or without a default
// project; the window shows it and no project file is named.
TEST_F(FormMainTest, FileOrFolderArgumentWinsOverTheDefaultProject)
{
    const std::string file = Make("in/a.ppt");
    const std::string defaultProject = (dir / "deckcvt.batch-deckcvt").string();
    const struct {
        bool withDefault;
        std::string arg, source;
    } cases[] = {
        {true, file, file},
        {false, file, file},
        {true, (dir / "in").string(), In() + "*.ppt?"},
        {false, In(), In() + "*.ppt?"},
    };
    for (const auto& c : cases) {
        // Removed in each case, so that a default project written for one case is not found by the
        // next.
        fs::remove(defaultProject);
        if (c.withDefault)
            std::ofstream(defaultProject) << "Source=/elsewhere/*.ppt\r\nTarget=/elsewhere/\r\n";
        // Builds the application, project and window anew, because the argument is read only once
        // at the start.
        Start(c.arg);
        EXPECT_EQ(eSource->text().toStdString(), c.source) << c.arg;
        // For a file the target is its folder, for a folder the folder itself, so the four cases
        // expect the same text, with a slash even where the argument had none.
        EXPECT_EQ(eTarget->text().toStdString(), In()) << c.arg;
        EXPECT_EQ(Project->ProjectFile, "") << c.arg;
        EXPECT_EQ(form->windowTitle(), "Slidewright Converter - None") << c.arg;
    }
    // The folder's search finds its presentations.
    Trigger("aSearch");
    ASSERT_TRUE(WaitUntil([&] { return form->Controller().Batch() && form->Controller().Batch()->InputComplete(); }));
    EXPECT_EQ(Column(1), std::vector<std::string>{file});
}

// ---- Honest rows -----------------------------------------------------------------------------

// The job in hand shows its own mark; after Stop the jobs never handed out say so, in the
// list and in the exported log, and the finished ones keep their outcome.
TEST_F(FormMainTest, RowsAfterStopTellWhatHappened)
{
    ASSERT_TRUE(ConvertFourHoldingTheSecond());
    // The helper waits only for the first row's mark, so the mark of the second has to be awaited
    // separately.
    ASSERT_TRUE(WaitUntil([&] { return Images()[1] == TztIcons::Converting; }));
    EXPECT_EQ(Images(), (std::vector<int>{1, TztIcons::Converting, 0, 0}));
    Action("aStop")->trigger();
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }));
    // The second job was in hand when Stop came and still finishes; only c and d, which were never
    // handed out, stay at 0.
    EXPECT_EQ(Images(), (std::vector<int>{1, 1, 0, 0}));
    const std::string stopped = "Not converted: the run was stopped";
    EXPECT_EQ(Column(2), (std::vector<std::string>{Out() + "a.pptx", Out() + "b.pptx", stopped, stopped}));

    const std::string log = (dir / "list.log").string();
    list->SaveResultList(log);
    // Each log line reads state, source and result with arrows between, and ends in a carriage
    // return and line feed. Jobs never handed out are logged as Running, with the reason as their
    // result.
    EXPECT_EQ(TztFileUtils::ReadFileText(log), "[Success] => " + In() + "a.ppt => " + Out() + "a.pptx\r\n" +
                                "[Success] => " + In() + "b.ppt => " + Out() + "b.pptx\r\n" +
                                "[Running] => " + In() + "c.ppt => " + stopped + "\r\n" +
                                "[Running] => " + In() + "d.ppt => " + stopped + "\r\n");
}

// A pause keeps the untouched jobs waiting for the next Convert: they say nothing yet.
TEST_F(FormMainTest, RowsAfterPauseStayWaiting)
{
    ASSERT_TRUE(ConvertHoldingTheFirst({"in/a.ppt", "in/b.ppt", "in/c.ppt"}));
    Action("aPause")->trigger();
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }));
    EXPECT_EQ(Images(), (std::vector<int>{1, 0, 0}));
    // The two waiting rows have no text, unlike after Stop, because the next Convert will still
    // take them.
    EXPECT_EQ(Column(2), (std::vector<std::string>{Out() + "a.pptx", "", ""}));
}

// A skipped job reads so in the window; its log line stays as it always was.
TEST_F(FormMainTest, SkippedJobSaysSoInTheWindowOnly)
{
    // Feeds the list directly, without a run: a node reported as converted is enough to make a
    // row.
    list->Clear();
    TztBatch batch;
    TztNode skipped("/in/a.ppt", 0);
    // Finished, but with no result text: that is what the list shows as skipped.
    skipped.Status = 1;
    list->FileConverted(batch, skipped);
    list->Flush();
    EXPECT_EQ(list->model()->index(0, 2).data().toString(), "Skipped: the target exists");
    // RowText gives the plain text that also goes into the log, while the model gives what the
    // user sees, so the two differ for a skipped job.
    EXPECT_EQ(list->RowText(0, 2), "");
    const std::string log = (dir / "list.log").string();
    list->SaveResultList(log);
    EXPECT_EQ(TztFileUtils::ReadFileText(log), "[Success] => /in/a.ppt => \r\n");
}

// ---- The shared Convert/Pause button ---------------------------------------------------------

// A click meant for Pause that arrives just after the run ended must not start a new run.
TEST_F(FormMainTest, LateClickOnAButtonThatChangedItsMeaningIsIgnored)
{
    Make("in/a.ppt");
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    RunAndWait();
    ASSERT_EQ(Button("bCreate")->text(), "&Convert");
    // The run's end has just turned Pause into Convert and the fake clock has not moved since, so
    // this click falls at 0 ms of the guard.
    Button("bCreate")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(runsEnded, 1);
    EXPECT_EQ(gate->ConversionsOf(In() + "a.ppt"), 1);
    // Just before the moment is over the button still ignores clicks; then it works again.
    const auto guard = std::chrono::milliseconds(TztActionButton::ChangeGuardMs);
    // One millisecond short of the guard: the last moment at which a click must still be ignored.
    clock.Advance(guard - std::chrono::milliseconds(1));
    Button("bCreate")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(runsEnded, 1);
    // The two steps add up to exactly ChangeGuardMs, so the button accepts clicks from that moment
    // on, and the ignored clicks did not start the wait again.
    clock.Advance(std::chrono::milliseconds(1));
    Button("bCreate")->click();
    ASSERT_TRUE(WaitUntil([&] { return runsEnded == 2 && !form->Running(); }));
    EXPECT_EQ(gate->ConversionsOf(In() + "a.ppt"), 2);
}

// ---- Keyboard -----------------------------------------------------------------------------

TEST_F(FormMainTest, ToolbarMnemonicsAndStandardShortcutsWorkFromThePathBoxes)
{
    form->show();
    form->activateWindow();
    // Shortcuts work only in the active window, so the keys are sent after the window system has
    // activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // These actions open a dialog, so each needs an answer scripted before its key is pressed; the
    // others are triggered without one.
    const std::map<std::string, ScriptedDialogs::Kind> asks = {
        {"aOpen", ScriptedDialogs::Kind::OpenFiles},
        {"aSave", ScriptedDialogs::Kind::SaveFile}, // the project has no file yet
        {"aSaveAs", ScriptedDialogs::Kind::SaveFile}};
    // New stands before the first Save on purpose: it leaves the project without a file, and only
    // then does Save ask for a name.
    const struct {
        QKeyCombination key;
        const char* action;
    } cases[] = {
        {Qt::ALT | Qt::Key_O, "aOpen"},    {Qt::ALT | Qt::Key_N, "aNew"},     {Qt::ALT | Qt::Key_V, "aSave"},
        {Qt::ALT | Qt::Key_A, "aSaveAs"},  {Qt::ALT | Qt::Key_U, "aUpdate"},  {Qt::ALT | Qt::Key_H, "aHelp"},
        {Qt::CTRL | Qt::Key_O, "aOpen"},   {Qt::CTRL | Qt::Key_N, "aNew"},    {Qt::CTRL | Qt::Key_S, "aSave"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_S, "aSaveAs"}, {Qt::Key_F1, "aHelp"},
    };
    for (const auto& c : cases) {
        if (const auto ask = asks.find(c.action); ask != asks.end())
            dialogs.Answer(ask->second, ""); // cancelled
        int triggered = 0;
        // The lambda refers to a counter local to this pass, so the connection is cut again before
        // the pass ends.
        const auto connection =
            QObject::connect(Action(c.action), &QAction::triggered, [&triggered] { ++triggered; });
        eSource->setText("/typed/");
        eSource->setFocus();
        // Sent to the edit that has the focus: the key must reach the action and must not be typed
        // into the path.
        QTest::keyClick(eSource, c.key.key(), c.key.keyboardModifiers());
        QObject::disconnect(connection);
        EXPECT_EQ(triggered, 1) << c.action << " " << QKeySequence(c.key).toString().toStdString();
        // Nothing typed: the text is as it was, or emptied by New.
        EXPECT_TRUE(eSource->text() == "/typed/" || eSource->text().isEmpty())
            << c.action << " " << eSource->text().toStdString();
    }
}

TEST_F(FormMainTest, EnterInAPathBoxRunsConvert)
{
    Make("in/a.ppt");
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    eTarget->setFocus();
    QTest::keyClick(eTarget, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return runsEnded == 1 && !form->Running(); }));
    EXPECT_EQ(gate->ConversionsOf(In() + "a.ppt"), 1);
}

// ---- Progress, summary and the list's menu ---------------------------------------------------

TEST_F(FormMainTest, StatusLineShowsProgressThenTheSummary)
{
    Make("in/a.ppt");
    Make("in/bad.ppt");
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    QStatusBar* status = form->statusBar();
    gate->SetPasses(1);
    Trigger("aConvert");
    ASSERT_TRUE(WaitUntil([&] {
        const TztRunStatus now = form->Controller().Status();
        // Three things must hold together: the first job is done, the second is held, and the
        // search is over. Only then is the progress text fixed.
        return gate->WaitingNow() == 1 && now.Done() == 1 && !now.Searching; // the search has ended: no "2+"
    }));
    // The line is the run's own progress text, with the pace and the time left once time has passed.
    clock.Advance(std::chrono::seconds(30));
    // Taken while one of two jobs is done and 30 seconds have passed on the clock, which gives the
    // controller a pace to work out the time left.
    const std::string progress = form->Controller().Status().ProgressText();
    EXPECT_NE(progress.find(" left"), std::string::npos) << progress;
    // The window renews the line by itself from the event loop. The clock stands still meanwhile,
    // so the text to be matched does not change.
    ASSERT_TRUE(WaitUntil([&] { return status->currentMessage().toStdString() == progress; }))
        << status->currentMessage().toStdString();
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return runsEnded == 1 && !form->Running(); }));
    // The time is exactly 30.0 because only the Advance above moved the clock, and 1 converted
    // plus 1 failed make the 2 found.
    EXPECT_EQ(status->currentMessage().toStdString(), "Found 2, converted 1, skipped 0, failed 1, in 30.0 seconds");
}

// The list keeps the row being converted in view, until the user scrolls it.
TEST_F(FormMainTest, ListFollowsTheRowInHandUntilTheUserScrolls)
{
    // The names run from 1000 to 1199, all with four digits, so sorting by name keeps the numeric
    // order and row i is file 1000 + i.
    for (int i = 0; i < 200; ++i)
        Make("in/" + std::to_string(1000 + i) + ".ppt");
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    // Small enough that 200 rows cannot all be in view; otherwise the checks for hidden rows would
    // mean nothing.
    form->resize(800, 400);
    form->show();
    const auto visible = [this](int row) {
        return list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 1)));
    };
    // Lets rows 0 to 149 through, so the worker stops with row 150 in hand.
    gate->SetPasses(150);
    Trigger("aConvert");
    ASSERT_TRUE(WaitUntil([&] { return gate->WaitingNow() == 1 && Images().size() == 200 && visible(150); }));
    EXPECT_FALSE(visible(0));

    // Qt emits actionTriggered for this call, as it does when a user moves the bar; setValue alone
    // would not.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // Twenty more passes finish rows 150 to 169 and leave row 170 in hand.
    gate->SetPasses(20);
    ASSERT_TRUE(WaitUntil([&] { return gate->WaitingNow() == 1 && Images()[169] == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return Images()[170] == TztIcons::Converting; }));
    // The work has moved on to row 170, but the view stays at the top where the user put it.
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(visible(170));
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return !form->Running(); }));
}

TEST_F(FormMainTest, ListMenuCopiesResultsFiltersAndConvertsTheFailedAgain)
{
    for (const char* name : {"in/a.ppt", "in/bad1.ppt", "in/bad2.ppt"})
        Make(name);
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    RunAndWait();
    // Sent as if the menu were opening, so that its entries are brought up to date without showing
    // it.
    emit form->findChild<QMenu*>("pm1")->aboutToShow();
    EXPECT_TRUE(Action("ConvertFailed1")->isEnabled());

    list->selectAll();
    Action("CopyResult1")->trigger();
    // Copied lines end in a plain line feed, while the exported log has a carriage return before
    // it.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "[Success] => " + In() + "a.ppt => " + Out() + "a.pptx\n[Failure] => " + In() +
                  "bad1.ppt => Convert Failed!\n[Failure] => " + In() + "bad2.ppt => Convert Failed!\n");

    Action("FailedOnly1")->setChecked(true);
    EXPECT_TRUE(list->isRowHidden(0, QModelIndex()));
    EXPECT_FALSE(list->isRowHidden(1, QModelIndex()));
    // All rows were selected before the filter was set, so this shows that a hidden row is not
    // copied.
    Action("CopyResult1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "[Failure] => " + In() +
                                                                  "bad1.ppt => Convert Failed!\n[Failure] => " +
                                                                  In() + "bad2.ppt => Convert Failed!\n");

    const int before = runsEnded;
    Action("ConvertFailed1")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return runsEnded > before && !form->Running(); }));
    // The queue is now made of the two failed files alone, and a.ppt has left the list.
    EXPECT_EQ(Column(1), (std::vector<std::string>{In() + "bad1.ppt", In() + "bad2.ppt"}));
    // The new run switches the filter off; otherwise its waiting and finished rows would be
    // hidden.
    EXPECT_FALSE(Action("FailedOnly1")->isChecked());
    EXPECT_EQ(gate->ConversionsOf(In() + "a.ppt"), 1);
    // Once in the first run and once in the repeat, while a.ppt above stays at one.
    EXPECT_EQ(gate->ConversionsOf(In() + "bad1.ppt"), 2);
}

TEST_F(FormMainTest, ResultColumnTakesTheRestAndShowsItsWholeTextOnHover)
{
    EXPECT_TRUE(list->header()->stretchLastSection());
    TztBatch batch;
    TztNode failed("/in/a.ppt", 0);
    failed.Status = 2;
    // Longer than the column can be expected to show, so the tooltip must carry all 300
    // characters.
    failed.Message = std::string(300, 'x');
    list->FileConverted(batch, failed);
    list->Flush();
    EXPECT_EQ(list->model()->index(0, 2).data(Qt::ToolTipRole).toString().toStdString(), failed.Message);
}

// ---- Closing and the desktop -----------------------------------------------------------------

TEST_F(FormMainTest, ClosingDuringARunAsksFirst)
{
    form->show();
    ASSERT_TRUE(ConvertHoldingTheFirst({"in/a.ppt"}));
    confirmAnswer = false;
    // Answered with no, so the close is refused and the run goes on with its job still held at the
    // gate.
    form->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Running());
    confirmAnswer = true;
    // Opened before the second close, because closing waits for the job in hand and would not
    // return while the gate held it.
    gate->SetPasses(-1);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Running());
    // Idle, it closes without asking.
    form->show();
    form->close();
    // Still two: the close of the idle window added no question.
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(FormMainTest, WithoutADesktopHandlerViewAndOpenSaySo)
{
    std::vector<std::string> urls;
    // Replaces the fixture's handler to keep the link exactly as it was handed over, and reports
    // that nothing opened it.
    form->OpenUrl = [&urls](const QUrl& url) {
        urls.push_back(url.toString().toStdString());
        return false;
    };
    eTarget->setText(QString::fromStdString(Out()));
    Trigger("aView");
    EXPECT_EQ(urls, std::vector<std::string>{"file://" + Out()});
    // The message names the plain folder, while the link above has the file scheme in front.
    EXPECT_EQ(errors, std::vector<std::string>{"No program is set up on this desktop to open \"" + Out() + "\"."});
}

// ---- Unattended runs through the window --------------------------------------------------

TEST_F(FormMainTest, UnattendedRunClosesWithItsExitStatus)
{
    // The exit status is 0 when all files convert, 1 when one of them fails, and 0 again when the
    // folder holds no file.
    const struct {
        std::vector<std::string> files;
        int status;
    } cases[] = {{{"in/a.ppt", "in/b.ppt"}, 0}, {{"in/a.ppt", "in/bad.ppt"}, 1}, {{}, 0}};
    const std::string log = (dir / "run.log").string();
    form->show(); // an interactive first showing: nothing starts
    QCoreApplication::processEvents();
    EXPECT_EQ(runsEnded, 0);
    for (const auto& c : cases) {
        // Emptied for each case, so files of the case before are not found again.
        fs::remove_all(dir / "in");
        fs::create_directories(dir / "in");
        for (const std::string& file : c.files)
            Make(file);
        Project->SetText("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nRunAndClose=true\r\nLogFile=" + log);
        // The window writes its fields into the store before a run, so the edits must hold the
        // same paths as the options or they would replace them.
        eSource->setText(QString::fromStdString(In() + "*.ppt"));
        eTarget->setText(QString::fromStdString(Out()));
        runsEnded = 0;
        form->show();
        // Called directly because only the first showing starts a run by itself, and that one was
        // used up above.
        form->StartIfUnattended();
        ASSERT_TRUE(WaitUntil([&] { return runsEnded == 1 && !form->isVisible(); }));
        EXPECT_EQ(form->ExitStatus(), c.status);
        std::ifstream in(log);
        int lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        // One line for each file of this case alone: 2, 2 and 0. The log therefore starts afresh
        // with each run and is not appended to.
        EXPECT_EQ(lines, int(c.files.size()));
    }
}

TEST_F(FormMainTest, StopEndsTheDaemonRepetitions)
{
    Make("in/a.ppt");
    Project->SetText("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=20\r\nSettleTime=0\r\nLogFile=" +
                     (dir / "run.log").string());
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    // Holds the first job, so that Stop arrives while the run is certainly still going on.
    gate->SetPasses(0);
    form->show(); // the first showing starts the run
    ASSERT_TRUE(WaitUntil([&] { return gate->WaitingNow() == 1; }));
    ClickWhenReady("bSearchConvert");
    gate->SetPasses(-1);
    ASSERT_TRUE(WaitUntil([&] { return runsEnded == 1 && !form->Running(); }));
    EXPECT_FALSE(clock.Pending()) << "no next run is due";
    // Far past any repetition: had one still been planned, it would start now and raise the count.
    clock.Advance(std::chrono::hours(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(runsEnded, 1);
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormMainTest, ConvertDuringADaemonsPauseRunsAtOnceAndTheWindowSaysWhenTheNextRunIs)
{
    Make("in/a.ppt");
    Project->SetText("Source=" + In() + "*.ppt\r\nTarget=" + Out() + "\r\nDaemon=60000\r\nSettleTime=0\r\nLogFile=" +
                     (dir / "run.log").string());
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    form->show(); // the first showing starts the run
    // The first run is over and the daemon is in its pause, which cannot run out by itself because
    // the clock stands still.
    ASSERT_TRUE(WaitUntil([&] { return runsEnded == 1 && !form->Running(); }));
    auto* status = form->findChild<QStatusBar*>();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->currentMessage().startsWith("The next run starts at ")) << status->currentMessage().toStdString();
    EXPECT_EQ(Button("bCreate")->text(), "&Convert");

    // Convert is offered during the pause and starts the second run without waiting for the
    // planned time.
    ClickWhenReady("bCreate");
    ASSERT_TRUE(WaitUntil([&] { return runsEnded == 2 && !form->Running(); }));
    EXPECT_TRUE(status->currentMessage().startsWith("The next run starts at "));
}

TEST_F(FormMainTest, DaemonRetriesAnEmptySourceFromTheEventLoop)
{
    // There is no Source, so each run ends right after it starts and the repetitions follow one
    // another closely.
    Project->SetText("Target=" + Out() + "\r\nDaemon=1\r\nLogFile=" + (dir / "run.log").string());
    eTarget->setText(QString::fromStdString(Out()));
    int depth = 0, deepest = 0;
    QObject::connect(form, &TztFrmMain::RunFinished, [&] {
        // Each repetition must start afresh from the event loop, not inside the last one.
        deepest = std::max(deepest, ++depth);
        // The count goes down only when control is back in the event loop. A run that ended inside
        // the end of the last one would raise it to 2.
        QTimer::singleShot(0, [&] { --depth; });
    });
    form->show();
    // The daemon's pause ends on the clock, from the event loop: never inside a run's end.
    ASSERT_TRUE(WaitUntil([&] {
        // Moves straight to the moment the next run is due, and only once the last run's end has
        // been left.
        if (depth == 0 && clock.Pending())
            clock.Advance(clock.Left());
        return runsEnded >= 5;
    }));
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(form->isVisible());
}

// ---- Usage counts, web and help actions, about box ----------------------------------------

TEST_F(FormMainTest, RunsAreCountedAndFailuresReported)
{
    for (const char* name : {"in/a.ppt", "in/bad1.ppt", "in/bad2.ppt", "in/c.ppt"})
        Make(name);
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    RunAndWait();
    // Four files, of which bad1 and bad2 fail, so A is 4 while S and F are 2 each.
    const std::pair<const char*, const char*> afterOne[] = {{"R", "1"}, {"C", "1"}, {"A", "4"}, {"S", "2"}, {"F", "2"}};
    for (const auto& [name, value] : afterOne)
        EXPECT_EQ(Info->Value(name), value) << name;
    // Two files failed, but the run opens a single report.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://slidewright.example/net/?a=err&e=Convert Failed!&p=deckcvt&", 0), 0u)
        << opened[0];

    // A run without failures adds its files and opens nothing.
    fs::remove(In() + "bad1.ppt");
    fs::remove(In() + "bad2.ppt");
    RunAndWait();
    // The second run finds only a.ppt and c.ppt: A goes from 4 to 6 and S from 2 to 4, while R and
    // F stay.
    const std::pair<const char*, const char*> afterTwo[] = {{"R", "1"}, {"C", "2"}, {"A", "6"}, {"S", "4"}, {"F", "2"}};
    for (const auto& [name, value] : afterTwo)
        EXPECT_EQ(Info->Value(name), value) << name;
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FormMainTest, ErrorEscapingAnActionIsShownCountedAndReported)
{
    const std::string file = Make("in/a.ppt");
    eSource->setText(QString::fromStdString(file));
    eTarget->setText("/proc/slidewright-test/");
    Trigger("aConvert");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Unable to create directory", 0), 0u) << errors[0];
    EXPECT_EQ(Info->Value("E"), "1");
    // The error came before a run had started, so C has no value at all.
    EXPECT_EQ(Info->Value("C"), "");
    // The message is the report's text; the link drops its quotes.
    std::string reported = errors[0];
    // The error message quotes the folder name, so the quotes are removed before it is compared
    // with the link.
    reported.erase(std::remove(reported.begin(), reported.end(), '"'), reported.end());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://slidewright.example/net/?a=err&e=" + reported + "&p=deckcvt&", 0), 0u)
        << opened[0];
}

TEST_F(FormMainTest, WebActionsOpenTheirLinks)
{
    for (const char* name : {"aUpdate", "aHomePage", "aSupports"}) {
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
        Trigger(name);
    }
    // One link for each of the three actions, in the order they were triggered; the checks below
    // rely on that.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].rfind("https://slidewright.example/en/deckcvt/download.htm?p=deckcvt&v=", 0), 0u) << opened[0];
    EXPECT_EQ(opened[1].rfind("https://slidewright.example?p=deckcvt&v=", 0), 0u) << opened[1];
    EXPECT_EQ(opened[2].rfind("mailto:help@slidewright.example?subject=Support required for Slidewright Converter "
                              "2010.2.515.1416 - ", 0),
              0u)
        << opened[2];
}

// The same fixture with no web site and no mailbox, to show what the window does when it has
// nowhere to send the user.
class FormMainWithoutSitesTest : public FormMainTest {
protected:
    TztInfoSites Sites() const override { return {}; }
};

TEST_F(FormMainWithoutSitesTest, WebActionsAreDisabledAndFailuresOpenNothing)
{
    const std::pair<const char*, const char*> actions[] = {
        {"aUpdate", "No web site is configured for this build"},
        {"aHomePage", "No web site is configured for this build"},
        {"aSupports", "No support mailbox is configured for this build"}};
    for (const auto& [name, tip] : actions) {
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
        EXPECT_EQ(Action(name)->toolTip(), tip) << name;
    }
    EXPECT_TRUE(Action("aHelp")->isEnabled());
    EXPECT_TRUE(Action("aAbout")->isEnabled());

    Make("in/bad.ppt");
    eSource->setText(QString::fromStdString(In() + "*.ppt"));
    eTarget->setText(QString::fromStdString(Out()));
    RunAndWait();
    // The failure is still counted; only the report link is left out.
    EXPECT_EQ(Info->Value("F"), "1");
    EXPECT_TRUE(opened.empty());
}

TEST_F(FormMainTest, HelpOpensTheManualOrSaysItIsMissing)
{
    Trigger("aHelp");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"deckcvt.pdf\" is not installed"), std::string::npos) << errors[0];
    EXPECT_TRUE(opened.empty());
    // The request is counted even though the manual is missing, and the message does not count as
    // an error.
    EXPECT_EQ(Info->Value("H"), "1");
    EXPECT_EQ(Info->Value("E"), "");

    const std::string manual = (dir / "deckcvt.pdf").string();
    // Placed beside the program path given to the application, where Help then finds it.
    std::ofstream(manual) << "%PDF";
    errors.clear();
    Trigger("aHelp");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(opened, std::vector<std::string>{manual});
    EXPECT_EQ(Info->Value("H"), "2");

    // Without a program that opens it, Help says so as View does.
    desktopOpens = false;
    Trigger("aHelp");
    EXPECT_EQ(errors, std::vector<std::string>{"No program is set up on this desktop to open \"" + manual + "\"."});
    // The handler records the link before it reports failure, so the second attempt is in the list
    // as well.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FormMainTest, OptionsDialogHelpOpensTheManualWithoutCounting)
{
    const std::string manual = (dir / "deckcvt.pdf").string();
    std::ofstream(manual) << "%PDF";
    // The options dialog blocks the trigger below, so its buttons are clicked from a timer that
    // fires in the dialog's own loop.
    QTimer::singleShot(0, form, [this] {
        auto* config = form->findChild<TztFrmCfg*>();
        ASSERT_NE(config, nullptr);
        // Help leaves the dialog open, so Cancel has to follow or the trigger would never return.
        config->btnHelp->click();
        config->btnCancel->click();
    });
    Trigger("aConfig");
    EXPECT_EQ(opened, std::vector<std::string>{manual});
    EXPECT_EQ(Info->Value("H"), "");
}

TEST_F(FormMainTest, AboutShowsTheProductAndAnyClickOrKeyClosesIt)
{
    Project->ProductTitle = "Tom & Jerry";
    TztFrmDeckcvtAbout about;
    FrmAbout = &about;
    QString product, version;
    bool shown = false, stuck = false;
    // Runs once the box is open and reads its texts there, because the box is closed again before
    // the action returns.
    QTimer::singleShot(0, &about, [&] {
        shown = about.isVisible();
        product = about.lblProduct->text();
        version = about.lblVersion->text();
        // A click on a label reaches the box through the window, as the pointer would.
        const QPoint at = about.lblVersion->geometry().center();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(about.mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Sent to the native window, so that Qt itself picks the label under the point and passes
        // the press on, as it does for a real click.
        QCoreApplication::sendEvent(about.windowHandle(), &press);
    });
    // A way out after ten seconds: if the click did not close the box, this does, and the test
    // fails instead of hanging.
    QTimer::singleShot(10000, &about, [&] {
        stuck = about.isVisible();
        about.close();
    });
    Trigger("aAbout"); // returns when the box has closed
    FrmAbout = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(stuck);
    // A single ampersand in a label would be taken as a mnemonic mark, so it is doubled to appear
    // once.
    EXPECT_EQ(product, "Tom && Jerry");
    EXPECT_EQ(version, "2010.2.515.1416");
    EXPECT_EQ(about.img->pixmap().size(), QSize(128, 128));

    // Shown without blocking this time, so the key can be sent from here and the result read
    // directly.
    about.show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&about, &key);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
