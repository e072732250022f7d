/*
 * Edits the option store as text in a modal window that is kept and shown again. ShowModal runs an
 * event loop of its own; showEvent loads the store's text, and Ok writes the edited text back. Ok,
 * Cancel, Escape and the title bar's button all end in closeEvent, whose closed signal ends the
 * loop.
 */
#include "deckcvt/window/ztFormCfg.h"

#include "deckcvt/base/ztOptionStore.h"
#include "deckcvt/window/ztQtText.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& place)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    return button;
}

} // namespace

TztFrmCfg::TztFrmCfg(TztOptionStore& store, QWidget* parent) : TztFrmBase(parent), store_(store)
{
    setObjectName(QStringLiteral("TztFrmCfg"));
    setWindowTitle(QStringLiteral("Config"));
    // With CustomizeWindowHint the title bar has just what is listed, so there is no minimise or
    // maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto* client = new QWidget(this);
    setCentralWidget(client);
    setFixedSize(292, 273);

    txtCfg = new QPlainTextEdit(client);
    txtCfg->setObjectName(QStringLiteral("txtCfg"));
    txtCfg->setGeometry(16, 16, 256, 200);
    txtCfg->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCfg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCfg->setToolTip(QStringLiteral("Please add/delete/modify the options by yourself"));

    btnOk = MakeButton(client, "btnOk", "&Ok", QRect(120, 233, 72, 25));
    btnCancel = MakeButton(client, "btnCancel", "Cancel", QRect(200, 233, 72, 25));
    btnHelp = MakeButton(client, "btnHelp", "Help", QRect(16, 233, 72, 25));
    btnHelp->setToolTip(QStringLiteral("Click here to see the details about the options"));

    connect(btnOk, &QPushButton::clicked, this, &TztFrmCfg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHelp, &QPushButton::clicked, this, &TztFrmCfg::btnHelpClick);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

bool TztFrmCfg::ShowModal()
{
    // The form is reused: without the reset, a Cancel after an earlier Ok would return true.
    accepted_ = false;
    QEventLoop loop;
    // The connection ends with the local loop, so repeated showings do not pile up connections.
    connect(this, &TztFrmCfg::closed, &loop, &QEventLoop::quit);
    // A QMainWindow has no exec of its own. The modality must be set before show, as it has no
    // effect on a window already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
    return accepted_;
}

void TztFrmCfg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) { // a showing by the program, not the window system mapping it again
        txtCfg->setPlainText(QtText(store_.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        txtCfg->setFocus(); // typing edits the options, whichever button was clicked last time
    }
    TztFrmBase::showEvent(event);
}

void TztFrmCfg::closeEvent(QCloseEvent* event)
{
    TztFrmBase::closeEvent(event);
    // If the close is refused the window stays, and the loop must then go on running.
    if (event->isAccepted())
        emit closed();
}

void TztFrmCfg::btnOkClick()
{
    store_.SetText(StdText(txtCfg->toPlainText()));
    // Set before close, because closing lets ShowModal return this value.
    accepted_ = true;
    close();
}

void TztFrmCfg::btnHelpClick()
{
    if (HelpOpener)
        HelpOpener();
}
