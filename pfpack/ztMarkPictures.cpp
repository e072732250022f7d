#include "pfpack/ztMarkPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int Width = 64;
constexpr int Height = 75;

} // namespace

QPixmap EmptyBoxPicture()
{
    QPixmap picture(Width, Height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(6, 14, 50, 50);
    QLinearGradient shade(box.topLeft(), box.bottomRight());
    shade.setColorAt(0, Qt::white);
    shade.setColorAt(1, QColor(205, 215, 230));
    painter.setPen(QPen(QColor(40, 60, 110), 3));
    painter.setBrush(shade);
    painter.drawRoundedRect(box, 7, 7);
    return picture;
}

// The empty box with a green tick reaching out of it.
QPixmap TickedBoxPicture()
{
    QPixmap picture = EmptyBoxPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(14, 38);
    tick.lineTo(28, 56);
    tick.lineTo(58, 6);
    painter.setPen(QPen(QColor(20, 150, 40), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return picture;
}
