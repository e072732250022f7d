#include "deckcvt/window/ztProductPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// One slide: a rounded card with a title bar and three text lines.
void DrawSlide(QPainter& p, const QRectF& card, const QColor& colour)
{
    p.setPen(QPen(colour.darker(150), 2.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 8, card.width() - 16, 12), 3, 3);
    p.setBrush(colour.lighter(150));
    for (int line = 0; line < 3; ++line)
        p.drawRect(QRectF(card.left() + 10, card.top() + 28 + line * 9, card.width() * (0.7 - 0.15 * line), 4));
}

} // namespace

QImage ProductPicture(int Size)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Size / 128.0, Size / 128.0); // drawn on a 128 x 128 grid

    DrawSlide(p, QRectF(6, 10, 72, 56), QColor(0xC4, 0x3E, 0x1C));  // the older format
    DrawSlide(p, QRectF(50, 62, 72, 56), QColor(0xD2, 0x6A, 0x1E));  // the newer one

    // The arrow from the first slide round to the second.
    QPainterPath arc;
    arc.moveTo(92, 14);
    arc.cubicTo(118, 18, 122, 38, 112, 52);
    p.setPen(QPen(QColor(0x1E, 0x6F, 0xC4), 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(100, 48);
    head.lineTo(118, 46);
    head.lineTo(110, 62);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x6F, 0xC4));
    p.drawPath(head);
    return image;
}

QIcon ProductIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(ProductPicture(size)));
    return icon;
}
