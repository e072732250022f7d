/*
 * Places windows on their screen, gives them the common size and font, and closes the others
 * before the kept one goes. Centring works from the size a window has at the call, which is why
 * the base form repeats it at its first showing.
 */
#include "deckcvt/window/ztFormBase.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

void CentreOnScreen(QWidget& form)
{
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame counts as part of the window here, and move places the frame's corner too, so the
    // two agree.
    QRect frame = form.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form.move(frame.topLeft());
}

void CloseOtherWindows(const QWidget& Kept)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == &Kept || !window->isVisible())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
}

void ApplyBaseFormSettings(QWidget& form)
{
    form.resize(800, 600);
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(8);
        form.setFont(font);
    }
    CentreOnScreen(form);
}

TztFrmBase::TztFrmBase(QWidget* parent) : QMainWindow(parent)
{
    ApplyBaseFormSettings(*this);
}

void TztFrmBase::showEvent(QShowEvent* event)
{
    // Later showings leave the window where the user has moved it.
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
    QMainWindow::showEvent(event);
}
