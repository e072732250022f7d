#pragma once
// The common base of the program's windows: 800 x 600, centred on the screen, Tahoma 8 pt
// where that font is installed.
#include <QMainWindow>

// Gives any top-level widget (a dialog as well) the common window settings.
void ApplyBaseFormSettings(QWidget& form);

class TztFrmBase : public QMainWindow {
    Q_OBJECT
public:
    explicit TztFrmBase(QWidget* parent = nullptr);

protected:
    // Centres the window the first time it shows, after derived forms have set their size.
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
};

// Moves a top-level widget to the middle of the screen it is on.
void CentreOnScreen(QWidget& form);

// Closes every window of the program but Kept: a dialog or message box is rejected, which also
// ends the event loop its exec() runs, so nothing keeps the program alive once Kept closes.
void CloseOtherWindows(const QWidget& Kept);
