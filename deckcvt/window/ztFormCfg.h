#pragma once
// The options dialog: the option store as raw Key=Value text. Ok replaces the store with the
// edited text and reloads the bound controls; Cancel applies nothing. It never writes a file.
#include "deckcvt/window/ztFormBase.h"

#include <functional>

class QPlainTextEdit;
class QPushButton;
class TztProject;

class TztFrmCfg : public TztFrmBase {
    Q_OBJECT
public:
    explicit TztFrmCfg(TztProject& project, QWidget* parent = nullptr);

    // Shows the dialog application-modal and returns when it has closed.
    void ShowModal();

    // Opens the help document on the options; unset, Help does nothing.
    std::function<void()> HelpOpener;

    QPlainTextEdit* txtCfg;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override; // the store's current text, on every showing
    void closeEvent(QCloseEvent* event) override;

private:
    void btnOkClick();
    void btnHelpClick();

    TztProject& project_;
};
