#include "deckcvt/base/ztProject.h"
#include "deckcvt/window/ztFormCfg.h"
#include "deckcvt/window/ztQtControl.h"
#include "qt_app.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A store bound to a real source edit and subfolder box, with a project file name that must
// never be written by the dialog.
class FormCfgTest : public ::testing::Test {
protected:
    FormCfgTest()
    {
        source_.setObjectName("eSource");
        subdir_.setObjectName("cSubdir");
        project_.BindControl(sourceControl_);
        project_.BindControl(subdirControl_);
        project_.ProjectFile = dir_.filePath("p.batch-deckcvt").toStdString();
        project_.SetText("IsOverwrite=skip\r\nSource=/old/*.ppt?\r\n");
        project_.PushToControls();
    }

    struct AppFirst {
        AppFirst() { TestApp(); }
    } app_; // the application before any widget
    QLineEdit source_;
    QCheckBox subdir_;
    TztQtControl sourceControl_{&source_, "Text"};
    TztQtControl subdirControl_{&subdir_, "Checked"};
    TztProject project_;
    QTemporaryDir dir_;
    TztFrmCfg form_{project_};
};

TEST_F(FormCfgTest, ShowingTakesTheControlsIntoTheStoreAndShowsIt)
{
    source_.setText("/in/*.ppt?");
    form_.show();
    EXPECT_EQ(form_.txtCfg->toPlainText(), "IsOverwrite=skip\nSource=/in/*.ppt?\nSubdir=False\n");
    EXPECT_EQ(form_.windowTitle(), "Config");
    EXPECT_EQ(form_.size(), QSize(292, 273));
}

// Each showing puts the focus in the text, so typing edits the options; the border is fixed.
TEST_F(FormCfgTest, ReopenedTheTextHasTheFocusAndTheSizeIsFixed)
{
    for (int showing = 0; showing < 2; ++showing) {
        form_.show();
        form_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
        EXPECT_EQ(QApplication::focusWidget(), form_.txtCfg) << "showing " << showing;
        form_.btnHelp->setFocus(); // the last button clicked
        form_.btnCancel->click();
    }
    form_.show();
    EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
    form_.resize(500, 400);
    EXPECT_EQ(form_.size(), QSize(292, 273));
    EXPECT_FALSE(form_.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(FormCfgTest, OkReplacesTheStoreAndReloadsTheControlsWithoutWritingAFile)
{
    form_.show();
    form_.txtCfg->setPlainText("Source=/new/*.ppt?\n# note\nSubdir=True\nThreadsCount=2");
    form_.btnOk->click();
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(project_.Lines(),
              (std::vector<std::string>{"Source=/new/*.ppt?", "# note", "Subdir=True", "ThreadsCount=2"}));
    EXPECT_EQ(source_.text(), "/new/*.ppt?");
    EXPECT_TRUE(subdir_.isChecked());
    EXPECT_FALSE(std::filesystem::exists(project_.ProjectFile));
}

TEST_F(FormCfgTest, CancelAppliesNothingAndTheNextShowingStartsFromTheStore)
{
    form_.show();
    const std::string before = project_.Text();
    form_.txtCfg->setPlainText("Source=/new/*.ppt?\nSubdir=True");
    form_.btnCancel->click();
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(project_.Text(), before);
    EXPECT_EQ(source_.text(), "/old/*.ppt?");
    EXPECT_FALSE(subdir_.isChecked());

    form_.show();
    EXPECT_EQ(form_.txtCfg->toPlainText(), "IsOverwrite=skip\nSource=/old/*.ppt?\nSubdir=False\n");
}

TEST_F(FormCfgTest, HelpCallsTheHelpOpenerAndKeepsTheDialogOpen)
{
    form_.show();
    form_.btnHelp->click(); // no opener yet: nothing happens
    int opened = 0;
    form_.HelpOpener = [&] { ++opened; };
    form_.btnHelp->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(form_.isVisible());
}

TEST_F(FormCfgTest, ShowModalReturnsWhenTheDialogCloses)
{
    QTimer::singleShot(0, &form_, [this] {
        form_.txtCfg->setPlainText("Source=/modal/*.ppt?");
        form_.btnOk->click();
    });
    form_.ShowModal();
    EXPECT_EQ(source_.text(), "/modal/*.ppt?");
    EXPECT_FALSE(form_.isVisible());
}

} // namespace
