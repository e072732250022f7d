#pragma once
// The options dialog: the option store as raw Key=Value text. Ok replaces the store with the
// edited text; Cancel applies nothing. It never writes a file.
#include "deckcvt/window/ztFormBase.h"

#include <functional>

class QPlainTextEdit;
class QPushButton;
class TztOptionStore;

class TztFrmCfg : public TztFrmBase {
    Q_OBJECT
public:
    explicit TztFrmCfg(TztOptionStore& store, QWidget* parent = nullptr);

    // Shows the dialog application-modal and returns when it has closed: true when Ok replaced
    // the store.
    bool ShowModal();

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

    TztOptionStore& store_;
    bool accepted_ = false;
};
