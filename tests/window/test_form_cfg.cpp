/*
 * Drives the options dialog over a real option store and checks both directions of the exchange:
 * showing copies the store into the text box, Ok copies the edited text back, and Cancel drops it.
 * The fixture builds the application, the store and the dialog in that order, and each test shows
 * the dialog, edits or clicks, and then reads the store. ShowModal blocks, so its test clicks from
 * a timer.
 */
#include "deckcvt/base/ztOptionStore.h"
#include "deckcvt/window/ztFormCfg.h"
#include "qt_app.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The dialog over a store of two lines.
class FormCfgTest : public ::testing::Test {
protected:
    FormCfgTest() { store_.SetText("IsOverwrite=skip\r\nSource=/old/*.ppt?\r\n"); }

    // Members are built in the order they are declared, so this one must stay above form_: Qt
    // aborts when a widget is made before the QApplication.
    struct AppFirst {
        AppFirst() { TestApp(); }
    } app_; // the application before any widget
    TztOptionStore store_;
    TztFrmCfg form_{store_};
};

TEST_F(FormCfgTest, ShowingShowsTheStore)
{
    form_.show();
    EXPECT_EQ(form_.txtCfg->toPlainText(), "IsOverwrite=skip\nSource=/old/*.ppt?\n");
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
        // Takes the focus out of the text, so the second pass proves that showing puts it back.
        form_.btnHelp->setFocus(); // the last button clicked
        form_.btnCancel->click();
    }
    form_.show();
    EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
    form_.resize(500, 400);
    EXPECT_EQ(form_.size(), QSize(292, 273));
    EXPECT_FALSE(form_.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(FormCfgTest, OkReplacesTheStore)
{
    form_.show();
    // The last line has no line end and must still arrive as the fourth entry.
    form_.txtCfg->setPlainText("Source=/new/*.ppt?\n# note\nSubdir=True\nThreadsCount=2");
    form_.btnOk->click();
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(store_.Lines(),
              (std::vector<std::string>{"Source=/new/*.ppt?", "# note", "Subdir=True", "ThreadsCount=2"}));
}

TEST_F(FormCfgTest, CancelAppliesNothingAndTheNextShowingStartsFromTheStore)
{
    form_.show();
    const std::string before = store_.Text();
    form_.txtCfg->setPlainText("Source=/new/*.ppt?\nSubdir=True");
    form_.btnCancel->click();
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(store_.Text(), before);

    // Changed while the dialog is hidden: the next showing must hold this line and none of the
    // cancelled text.
    store_.SetOptionValue("Subdir", "False");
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

// ShowModal returns when the dialog closes and says whether Ok replaced the store.
TEST_F(FormCfgTest, ShowModalReturnsWhenTheDialogClosesAndSaysWhetherOkWasClicked)
{
    const struct {
        const char* button;
        bool accepted;
        // The cancel case expects the source that the Ok case stored, so the order of the two
        // matters.
        const char* source;
    } cases[] = {{"btnOk", true, "/modal/*.ppt?"}, {"btnCancel", false, "/modal/*.ppt?"}};
    for (const auto& c : cases) {
        // Queued before ShowModal blocks; it fires inside the dialog's own event loop.
        QTimer::singleShot(0, &form_, [this, &c] {
            form_.txtCfg->setPlainText(QStringLiteral("Source=/cancelled/*.ppt?"));
            if (c.accepted)
                form_.txtCfg->setPlainText(QString::fromLatin1("Source=") + c.source);
            form_.findChild<QPushButton*>(c.button)->click();
        });
        EXPECT_EQ(form_.ShowModal(), c.accepted) << c.button;
        EXPECT_EQ(store_.OptionValue("Source"), c.source) << c.button;
        EXPECT_FALSE(form_.isVisible());
    }
}

} // namespace
