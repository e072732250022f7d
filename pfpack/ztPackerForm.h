#pragma once
// The packer's only window, Form1: the package kind and compression level on the first tab,
// a summary of them, the source and the output on the second tab with the compile button,
// and the about tab. The compile button runs the packing pipeline without blocking the window.
#include "pfpack/ztPackPipeline.h"
#include "platform/ztSignals.h"

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLCDNumber;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class TztDialGauge;
class TztFileNameEdit;

// SIGINT, SIGTERM and SIGHUP close Window as closing it by hand does; a further one changes
// nothing. The main dispatcher must run in the window's event loop; the result must go before
// Window does.
std::unique_ptr<TztStopSignals> CloseOnStopSignals(QWidget& Window);

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const TztPackPlaces& places, QWidget* parent = nullptr);

    // Shows a message box; replaceable so that tests can read the message.
    std::function<void(QMessageBox::Icon icon, const QString& text)> ShowMessage;

    TztPackSettings Settings() const;
    TztPackPipeline* Pipeline() const { return pipeline_; }

    QTabWidget* AdvPageControl1;
    QRadioButton* AdvOfficeRadioButton1;
    QRadioButton* AdvOfficeRadioButton2;
    QSlider* AdvTrackBar1;
    TztDialGauge* ILAngularGauge4;
    QLabel* Image1; // ticked, beside the 2003 label
    QLabel* Image2; // empty, beside the 2003 label
    QLabel* Image3; // ticked, beside the 2007 label
    QLabel* Image4; // empty, beside the 2007 label
    QLCDNumber* ILSegmentGauge5;
    TztFileNameEdit* AdvFileNameEdit1;
    QLineEdit* Edit1;
    TztFileNameEdit* AdvFileNameEdit2;
    QPushButton* AdvGlowButton3;
    QLabel* StatusLine;
    QPushButton* OutputButton;
    QLabel* Label7;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateSettingsTab();
    void CreateCompileTab();
    void CreateAboutTab();
    void FormCreate();
    void AdvTabSheet1Show();
    void AdvTabSheet2Show();
    void AdvTrackBar1Change();
    void AdvFileNameEdit2Change(const QString& text);
    void AdvGlowButton3Click();
    void Label7Click();
    void PackingFinished(bool built, const QString& message);
    void SetInputsEnabled(bool enabled);
    void ShowProgramOutput();

    TztPackPipeline* pipeline_;
    QPlainTextEdit* outputView_ = nullptr;
};
