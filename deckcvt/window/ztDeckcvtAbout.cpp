/*
 * Fits the common about box to the converter: sizes the picture label to the drawn picture and
 * leaves the title empty for the base to fill on showing.
 */
#include "deckcvt/window/ztDeckcvtAbout.h"

#include "deckcvt/window/ztProductPicture.h"

#include <QLabel>
#include <QPixmap>

TztFrmDeckcvtAbout::TztFrmDeckcvtAbout(QWidget* parent) : TztFrmAbout(parent)
{
    setObjectName(QStringLiteral("frmDeckcvtAbout"));
    const QPixmap picture = QPixmap::fromImage(ProductPicture(128));
    img->setPixmap(picture);
    img->setGeometry(16, 16, picture.width(), picture.height());
    lblProduct->setGeometry(160, 40, 256, 50);
    lblCopright->setText(QStringLiteral("© the Slidewright Converter authors"));
    lblCopright->adjustSize();
}
