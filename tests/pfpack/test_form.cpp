// The packer's window on the offscreen platform: the gauges and marks follow the settings, the
// output browse control, and the compile button running the pipeline without blocking.
#include "pack_fixture.h"
#include "pfpack/ztDialGauge.h"
#include "pfpack/ztFileNameEdit.h"
#include "pfpack/ztPackerForm.h"
#include "deckcvt/window/ztQtDispatcher.h"

#include <QApplication>

#include <QDir>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class FormTest : public PackTest {
protected:
    void SetUp() override
    {
        PackTest::SetUp();
        form = std::make_unique<TForm1>(Places());
        form->ShowMessage = [this](QMessageBox::Icon icon, const QString& text) { messages.push_back({icon, text}); };
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        PackTest::TearDown();
    }
    void ShowTab(int index) { form->AdvPageControl1->setCurrentIndex(index); }
    bool Visible(QLabel* image) const { return image->isVisibleTo(form->AdvPageControl1->widget(1)); }

    std::unique_ptr<TForm1> form;
    std::vector<std::pair<QMessageBox::Icon, QString>> messages;
};

TEST_F(FormTest, GaugesShowTheLevelAsAPercentage)
{
    EXPECT_EQ(form->ILAngularGauge4->Value(), 40);
    ShowTab(1);
    EXPECT_EQ(form->ILSegmentGauge5->intValue(), 40);
    ShowTab(0);
    form->AdvTrackBar1->setValue(10);
    EXPECT_EQ(form->ILAngularGauge4->Value(), 100);
    ShowTab(1);
    EXPECT_EQ(form->ILSegmentGauge5->intValue(), 100);
    EXPECT_EQ(form->Settings().Level, 10);
}

TEST_F(FormTest, MarksShowTheCheckedPackageKind)
{
    struct {
        QRadioButton* radio;
        bool ticked2003, ticked2007;
    } cases[] = {{form->AdvOfficeRadioButton2, false, true}, {form->AdvOfficeRadioButton1, true, false}};
    for (const auto& c : cases) {
        ShowTab(0);
        c.radio->click();
        ShowTab(1);
        EXPECT_EQ(Visible(form->Image1), c.ticked2003);
        EXPECT_EQ(Visible(form->Image2), !c.ticked2003);
        EXPECT_EQ(Visible(form->Image3), c.ticked2007);
        EXPECT_EQ(Visible(form->Image4), !c.ticked2007);
    }
}

TEST_F(FormTest, OutputBrowseControlAppendsExe)
{
    EXPECT_EQ(form->Edit1->text().toStdString(), QDir::homePath().toStdString() + "/presentation.exe");
    const struct {
        QString chosen, output;
    } cases[] = {{"/shows/talk", "/shows/talk.exe"}, {"/shows/talk.exe", "/shows/talk.exe.exe"}};
    for (const auto& c : cases) {
        form->AdvFileNameEdit2->ChooseFile = [&](const QString&) { return c.chosen; };
        form->AdvFileNameEdit2->BrowseButton()->click();
        EXPECT_EQ(form->Edit1->text(), c.output);
        EXPECT_EQ(form->Settings().Output, c.output.toStdString());
    }
}

TEST_F(FormTest, CompileWithoutSourceSaysSo)
{
    form->AdvGlowButton3->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "Не выбран исходный файл презентации!");
    EXPECT_TRUE(form->AdvGlowButton3->isEnabled());
}

TEST_F(FormTest, CompileRunsWithoutBlockingAndReportsThePackage)
{
    form->AdvOfficeRadioButton2->click();
    form->AdvFileNameEdit1->ChooseFile = [&](const QString&) {
        return QString::fromStdString(MakeSource("talk.pptx", "deck"));
    };
    form->AdvFileNameEdit1->BrowseButton()->click();
    form->Edit1->setText(QString::fromStdString(outDir + "talk.exe"));
    bool finished = false;
    QObject::connect(form->Pipeline(), &TztPackPipeline::Finished, [&] { finished = true; });
    form->AdvGlowButton3->click();
    EXPECT_FALSE(form->AdvGlowButton3->isEnabled()) << "inputs wait while the packing runs";
    EXPECT_FALSE(form->Edit1->isEnabled());
    EXPECT_TRUE(form->StatusLine->text().contains("конвертер")) << form->StatusLine->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_TRUE(form->AdvGlowButton3->isEnabled());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, QMessageBox::Information);
    EXPECT_TRUE(messages[0].second.startsWith("Пакет готов: " + QString::fromStdString(outDir + "talk.exe")))
        << messages[0].second.toStdString();
    EXPECT_TRUE(fs::exists(outDir + "talk.exe"));
}

TEST_F(FormTest, ClosingTheWindowEndsTheConverter)
{
    SetConverter(TztStandIn::Hangs);
    form->AdvOfficeRadioButton2->click();
    form->AdvFileNameEdit1->SetText(QString::fromStdString(MakeSource("talk.pptx", "deck")));
    form->Edit1->setText(QString::fromStdString(outDir + "talk.exe"));
    form->AdvGlowButton3->click();
    const int pid = HangingPid("converter");
    ASSERT_GT(pid, 0);
    form->close();
    EXPECT_TRUE(ProcessEnded(pid));
    EXPECT_TRUE(Entries(root + "tmp").empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormTest, StopSignalClosesTheWindowAndItsMessageBoxAndEndsTheConverter)
{
    TztQtDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);
    const auto stopSignals = CloseOnStopSignals(*form);
    SetConverter(TztStandIn::Hangs);
    form->AdvOfficeRadioButton2->click();
    form->AdvFileNameEdit1->SetText(QString::fromStdString(MakeSource("talk.pptx", "deck")));
    form->Edit1->setText(QString::fromStdString(outDir + "talk.exe"));
    form->AdvGlowButton3->click();
    const int pid = HangingPid("converter");
    ASSERT_GT(pid, 0);
    QWidget* box = nullptr;
    bool stuck = false;
    QTimer::singleShot(0, form.get(), [&] {
        box = QApplication::activeModalWidget();
        raise(SIGTERM);
        WaitUntil([&] { return !form->isVisible(); });
        stuck = box && box->isVisible();
        if (stuck)
            box->close(); // lets the test go on
    });
    QMessageBox::information(form.get(), "Pressfold", "A message nobody reads.");
    EXPECT_NE(box, nullptr);
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ProcessEnded(pid));
    EXPECT_TRUE(Entries(root + "tmp").empty());
    EXPECT_TRUE(Entries(outDir).empty());
    SetMainDispatcher(nullptr);
}

} // namespace
