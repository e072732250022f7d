#include "pfpack/ztDialGauge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double StartDegrees = 225; // angle of 0, counter-clockwise from three o'clock
constexpr double SpanDegrees = 270;  // clockwise from 0 to 100

double AngleOf(double value)
{
    return StartDegrees - SpanDegrees * value / 100;
}

QPointF OnCircle(QPointF centre, double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {centre.x() + radius * std::cos(radians), centre.y() - radius * std::sin(radians)};
}

} // namespace

TztDialGauge::TztDialGauge(QWidget* parent) : QWidget(parent) {}

void TztDialGauge::SetValue(double value)
{
    value_ = std::clamp(value, 0.0, 100.0);
    update();
}

void TztDialGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 4;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = side / 2;

    QRadialGradient face(centre, radius);
    face.setColorAt(0, QColor(250, 250, 250));
    face.setColorAt(1, QColor(200, 210, 220));
    painter.setPen(QPen(QColor(90, 100, 120), 2));
    painter.setBrush(face);
    painter.drawEllipse(centre, radius, radius);

    // The bands: three arcs of 30 % each, ending at the top of the scale.
    const double bandRadius = radius * 0.78;
    const QRectF bandBox(centre.x() - bandRadius, centre.y() - bandRadius, 2 * bandRadius, 2 * bandRadius);
    const struct {
        double from, to;
        QColor colour;
    } bands[] = {{10, 40, QColor(40, 170, 60)}, {40, 70, QColor(235, 200, 30)}, {70, 100, QColor(210, 40, 40)}};
    for (const auto& band : bands) {
        painter.setPen(QPen(band.colour, radius * 0.08, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(bandBox, static_cast<int>(AngleOf(band.from) * 16),
                        static_cast<int>(-SpanDegrees * (band.to - band.from) / 100 * 16));
    }

    // Ticks: a major one with its label every 10, three minor ones between.
    QFont labelFont = font();
    labelFont.setPixelSize(std::max(8, static_cast<int>(radius * 0.12)));
    painter.setFont(labelFont);
    for (int step = 0; step <= 40; ++step) {
        const double value = step * 2.5;
        const bool major = step % 4 == 0;
        const double angle = AngleOf(value);
        painter.setPen(QPen(QColor(30, 30, 60), major ? 2 : 1));
        painter.drawLine(OnCircle(centre, radius * 0.86, angle), OnCircle(centre, radius * (major ? 0.70 : 0.76), angle));
        if (major) {
            const QPointF at = OnCircle(centre, radius * 0.56, angle);
            const QRectF box(at.x() - 16, at.y() - 8, 32, 16);
            painter.drawText(box, Qt::AlignCenter, QString::number(static_cast<int>(value)));
        }
    }

    // The needle and its hub.
    const double angle = AngleOf(value_);
    QPainterPath needle;
    needle.moveTo(OnCircle(centre, radius * 0.82, angle));
    needle.lineTo(OnCircle(centre, radius * 0.06, angle + 90));
    needle.lineTo(OnCircle(centre, radius * 0.15, angle + 180));
    needle.lineTo(OnCircle(centre, radius * 0.06, angle - 90));
    needle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawPath(needle);
    painter.setBrush(QColor(50, 50, 70));
    painter.drawEllipse(centre, radius * 0.08, radius * 0.08);
}
