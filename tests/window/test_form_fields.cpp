// The main window's three fields (Source, Subdir, Target) and the option store: the window shows
// the store's values after Open, New, Config and at its start, and writes its fields into the
// store before Save, Config and every run.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztDialogs.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/window/ztFormCfg.h"
#include "deckcvt/window/ztFormMain.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztQtDispatcher.h"
#include "deckcvt/window/ztResultList.h"
#include "fixtures/scripted_dialogs.h"
#include "qt_app.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

using Kind = ScriptedDialogs::Kind;

class FormFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp()->setQuitOnLastWindowClosed(false);
        SetMainDispatcher(&dispatcher_);
        SetDialogService(&dialogs);
        App = new TztApp(File("deckcvt"), "");
        Project = new TztProject;
        DeckcvtProfileStep();
        Info = new TztInfo(File("deckcvt.ext"), dir_.path().toStdString(), TztInfoSites{}, [](const std::string&) {});
        form = new TztFrmMain;
        form->ShowError = [this](const std::string& text) { errors.push_back(text); };
        eSource = form->findChild<QLineEdit*>("eSource");
        eTarget = form->findChild<QLineEdit*>("eTarget");
        cSubdir = form->findChild<QCheckBox*>("cSubdir");
    }

    void TearDown() override
    {
        dialogs.ExpectAllAnswered();
        delete form;
        delete Info;
        Info = nullptr;
        delete Project;
        Project = nullptr;
        delete App;
        App = nullptr;
        SetDialogService(nullptr);
        SetMainDispatcher(nullptr);
    }

    std::string File(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    // A project file holding Text.
    std::string WriteProject(const std::string& Text)
    {
        const std::string name = File("p.batch-deckcvt");
        TztFileUtils::WriteFileText(name, Text, false);
        return name;
    }
    void Trigger(const char* action) { form->findChild<QAction*>(action)->trigger(); }
    std::string Source() const { return eSource->text().toStdString(); }
    std::string Target() const { return eTarget->text().toStdString(); }

    QTemporaryDir dir_;
    TztQtDispatcher dispatcher_;
    ScriptedDialogs dialogs;
    TztFrmMain* form = nullptr;
    QLineEdit* eSource = nullptr;
    QLineEdit* eTarget = nullptr;
    QCheckBox* cSubdir = nullptr;
    std::vector<std::string> errors; // shown by the window
};

TEST_F(FormFieldsTest, OpenShowsTheProjectsFieldsAndSaveWritesThemBack)
{
    const std::string project = WriteProject("; note\r\nSource=/s/*.ppt?\r\nSubdir=True\r\nTarget=/t/\r\n");
    dialogs.Answer(Kind::OpenFiles, project);
    Trigger("aOpen");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Filter, "Slidewright Project|*.batch-deckcvt|PowerPoint File (*.ppt;*.pptx)|*.ppt;*.pptx");
    EXPECT_FALSE(dialogs.Requests[0].Multiple);
    EXPECT_EQ(Source(), "/s/*.ppt?");
    EXPECT_TRUE(cSubdir->isChecked());
    EXPECT_EQ(Target(), "/t/");
    EXPECT_EQ(form->windowTitle().toStdString(), "Slidewright Converter - " + project);

    // Empty edits remove their lines; the box is written as True or False.
    eSource->setText("/other/*.ppt?");
    cSubdir->setChecked(false);
    eTarget->clear();
    Trigger("aSave");
    EXPECT_EQ(TztFileUtils::ReadFileText(project), "; note\r\nSource=/other/*.ppt?\r\nSubdir=False\r\n");
}

// A key that is missing is read from its long form, which then leaves the store.
TEST_F(FormFieldsTest, LongKeysAreReadOnlyWhenThePlainKeyIsEmpty)
{
    const std::string project =
        WriteProject("eSource.Text=/x/*.ppt?\r\ncSubdir.Checked=True\r\nTarget=/t/\r\neTarget.Text=/ignored/\r\n");
    dialogs.Answer(Kind::OpenFiles, project);
    Trigger("aOpen");
    EXPECT_EQ(Source(), "/x/*.ppt?");
    EXPECT_TRUE(cSubdir->isChecked());
    EXPECT_EQ(Target(), "/t/");
    EXPECT_EQ(Project->Lines(), (Lines{"Target=/t/", "eTarget.Text=/ignored/"}));
    Trigger("aSave");
    EXPECT_EQ(TztFileUtils::ReadFileText(project),
              "Target=/t/\r\neTarget.Text=/ignored/\r\nSource=/x/*.ppt?\r\nSubdir=True\r\n");
}

// The box shows Subdir as a run would read it; a value no run reads leaves the box as it is.
TEST_F(FormFieldsTest, TheSubfolderBoxReadsSubdirAsTheOptionsDo)
{
    const struct {
        const char* line;
        bool before;
        bool shown;
    } cases[] = {
        {"Subdir=1", false, true},      {"Subdir=0", true, false},    {"Subdir=tRUE", false, true},
        {"Subdir=False", true, false},  {"Subdir=maybe", true, true}, {"Subdir=maybe", false, false},
        {"Subdir= 1\t", false, true},    {"Source=/a/*.ppt?", true, false},
    };
    for (const auto& c : cases) {
        cSubdir->setChecked(c.before);
        dialogs.Answer(Kind::OpenFiles, WriteProject(std::string(c.line) + "\r\n"));
        Trigger("aOpen");
        EXPECT_EQ(cSubdir->isChecked(), c.shown) << c.line << " over " << c.before;
    }
}

TEST_F(FormFieldsTest, SaveAsAsksForANameAndWritesTheFieldsThere)
{
    Project->ProjectFile = File("old.batch-deckcvt");
    eSource->setText("/s/a.ppt");
    dialogs.Answer(Kind::SaveFile, File("chosen.batch-deckcvt"));
    Trigger("aSaveAs");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Filter, "Slidewright Project|*.batch-deckcvt");
    EXPECT_EQ(dialogs.Requests[0].DefaultExt, ".batch-deckcvt");
    EXPECT_EQ(dialogs.Requests[0].Start, File("old.batch-deckcvt"));
    EXPECT_EQ(Project->ProjectFile, File("chosen.batch-deckcvt"));
    EXPECT_EQ(TztFileUtils::ReadFileText(File("chosen.batch-deckcvt")), "Source=/s/a.ppt\r\nSubdir=False\r\n");
    EXPECT_EQ(form->windowTitle().toStdString(), "Slidewright Converter - " + File("chosen.batch-deckcvt"));
    EXPECT_FALSE(std::filesystem::exists(File("old.batch-deckcvt")));
}

// A cancelled dialog changes nothing: not the project, not the store, not what was typed.
TEST_F(FormFieldsTest, CancelledDialogsChangeNothing)
{
    Project->SetText("IsOverwrite=skip\r\n");
    eSource->setText("/typed/*.ppt?");
    dialogs.Answer(Kind::SaveFile, ""); // no name yet: asks, and the user cancels
    Trigger("aSave");
    EXPECT_EQ(Project->ProjectFile, "");
    dialogs.Answer(Kind::OpenFiles, "");
    Trigger("aOpen");
    EXPECT_EQ(Source(), "/typed/*.ppt?");
    EXPECT_EQ(Project->Lines(), Lines{"IsOverwrite=skip"});
    EXPECT_TRUE(Project->RecentProjects.empty());
}

// A project that has gone since it was chosen is named in a message; the project, its title and
// what was typed stay.
TEST_F(FormFieldsTest, OpeningAProjectThatIsGoneSaysSo)
{
    eSource->setText("/typed/*.ppt?");
    dialogs.Answer(Kind::OpenFiles, File("gone.batch-deckcvt"));
    Trigger("aOpen");
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot open the project \"" + File("gone.batch-deckcvt") +
                                               "\": No such file or directory."});
    EXPECT_EQ(Source(), "/typed/*.ppt?");
    EXPECT_EQ(Project->ProjectFile, "");
    EXPECT_EQ(form->windowTitle().toStdString(), "Slidewright Converter - None");
}

TEST_F(FormFieldsTest, OpenWithAPresentationTakesItAsTheSource)
{
    dialogs.Answer(Kind::OpenFiles, "/slides/talk.pptx");
    Trigger("aOpen");
    EXPECT_EQ(Project->ProjectFile, "");
    EXPECT_EQ(Source(), "/slides/talk.pptx");
    EXPECT_EQ(Target(), "/slides/");
}

TEST_F(FormFieldsTest, NewEmptiesTheFields)
{
    dialogs.Answer(Kind::OpenFiles, WriteProject("Source=/a/b.ppt\r\nSubdir=1\r\nTarget=/t/\r\n"));
    Trigger("aOpen");
    Trigger("aNew");
    EXPECT_EQ(Project->Lines(), Lines{});
    EXPECT_EQ(Source(), "");
    EXPECT_FALSE(cSubdir->isChecked());
    EXPECT_EQ(Target(), "");
    EXPECT_EQ(form->windowTitle().toStdString(), "Slidewright Converter - None");
}

// Config shows the store with the fields as they are typed; Ok shows the edited store in the
// fields, Cancel leaves them as typed.
TEST_F(FormFieldsTest, ConfigShowsTheTypedFieldsAndOkShowsTheEditedStore)
{
    const struct {
        const char* button;
        std::string source;
        bool subdir;
    } cases[] = {{"btnCancel", "/typed/*.ppt?", false}, {"btnOk", "/edited/*.ppt?", true}};
    for (const auto& c : cases) {
        eSource->setText("/typed/*.ppt?");
        cSubdir->setChecked(false);
        std::string shown;
        QTimer::singleShot(0, form, [&] {
            auto* config = form->findChild<TztFrmCfg*>();
            shown = config->txtCfg->toPlainText().toStdString();
            config->txtCfg->setPlainText("Source=/edited/*.ppt?\nSubdir=True");
            config->findChild<QPushButton*>(c.button)->click();
        });
        Trigger("aConfig");
        EXPECT_EQ(shown, "Source=/typed/*.ppt?\nSubdir=False\n") << c.button;
        EXPECT_EQ(Source(), c.source) << c.button;
        EXPECT_EQ(cSubdir->isChecked(), c.subdir) << c.button;
    }
}

// Files added to the list fill an empty Target with the folder of the first one on this
// machine; a Target already given stays.
TEST_F(FormFieldsTest, FilesAddedToTheListFillAnEmptyTarget)
{
    const std::string a = File("in/a.ppt");
    TztFileUtils::WriteFileText(a, "deck", false);
    auto* list = form->findChild<TztResultList*>("lViewer");
    const struct {
        std::string targetBefore;
        QStringList files;
        std::string targetAfter;
    } cases[] = {
        {"", {"https://host/x.ppt", QString::fromStdString(a)}, File("in/")},
        {"/given/", {QString::fromStdString(a)}, "/given/"},
    };
    for (const auto& c : cases) {
        eTarget->setText(QString::fromStdString(c.targetBefore));
        emit list->filesDropped(c.files);
        EXPECT_EQ(Target(), c.targetAfter) << c.targetBefore;
        EXPECT_EQ(Project->OptionValue("Target"), c.targetAfter) << c.targetBefore;
    }
}

} // namespace
