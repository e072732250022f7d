/*
 * Builds a fixed-size card from plain labels and shows it modally through one global pointer. The
 * title and version are filled in when the box is shown, not when it is built, so they come from
 * the project as it is then, and a derived box may set its own title first.
 */
#include "deckcvt/window/ztFormAbout.h"

#include "deckcvt/base/ztProject.h"
#include "deckcvt/window/ztFormBase.h"
#include "deckcvt/window/ztQtText.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

TztFrmAbout* FrmAbout = nullptr;

namespace {

// A label on the box's background, in its light grey; a label ignores clicks, so they reach the box.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place, int pixelHeight, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    QFont font = label->font();
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

TztFrmAbout::TztFrmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setFixedSize(472, 243);
    setWindowOpacity(200 / 255.0);
    QPalette colours = palette();
    // A Delphi colour keeps blue in its high byte: 16733440 is 0xFF5500, so blue FF, green 55, red
    // 00, which Qt takes in the order red, green, blue.
    colours.setColor(QPalette::Window, QColor(0x00, 0x55, 0xFF));     // 16733440 as a Delphi colour
    colours.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD)); // 14540253: light grey
    setPalette(colours);
    setAutoFillBackground(true);
    if (QFontDatabase::families().contains(QStringLiteral("Verdana"), Qt::CaseInsensitive))
        setFont(QFont(QStringLiteral("Verdana")));

    img = MakeLabel(this, "img", QRect(16, 16, 128, 128), 13, false);
    lblProduct = MakeLabel(this, "lblProduct", QRect(16, 40, 440, 50), 21, true);
    lblProduct->setAlignment(Qt::AlignCenter);
    lblProduct->setWordWrap(true);
    // With a buddy the label reads "&&" as one ampersand, as the doubled title expects.
    lblProduct->setBuddy(this);
    lblVersion = MakeLabel(this, "lblVersion", QRect(176, 96, 224, 16), 13, true);
    lblVersion->setAlignment(Qt::AlignCenter);
    lblCopright = MakeLabel(this, "lblCopright", QRect(184, 208, 280, 16), 13, false);
}

void TztFrmAbout::showEvent(QShowEvent* event)
{
    // A title that is already there stays, also on later showings; the version is read again each
    // time.
    if (lblProduct->text().isEmpty())
        lblProduct->setText(QtText(Project->ProductTitle).replace('&', QStringLiteral("&&")));
    lblVersion->setText(QtText(Project->ProductVersion));
    CentreOnScreen(*this);
    QDialog::showEvent(event);
}

void TztFrmAbout::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void TztFrmAbout::keyPressEvent(QKeyEvent* event)
{
    // The key is not passed on to QDialog, whose own handling closes the box for some keys but not
    // for others.
    event->accept();
    close();
}

void ShowAbout()
{
    // Before the main routine has created the box this does nothing.
    if (FrmAbout)
        FrmAbout->exec();
}
