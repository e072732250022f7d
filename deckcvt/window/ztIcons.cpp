/*
 * Supplies icons by index, each made once and then kept. TztIcons::Icon looks in its cache and on
 * a miss calls LoadIcon, which finds the index in kEntries and tries the theme names listed there
 * in order. When the theme has none of them, DrawnIcon paints the picture through Draw on a
 * transparent pixmap. A new index therefore needs an entry in kEntries and a case in Draw: without
 * the entry it yields a null icon, without the case a blank one wherever the theme has no match.
 */
#include "deckcvt/window/ztIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <initializer_list>
#include <map>

namespace {

struct TztIconEntry {
    int index;
    // The list only refers to its names and does not own them. They live as long as the static
    // kEntries, so an entry built inside a function must not outlive it.
    std::initializer_list<const char*> themeNames; // freedesktop names, best first
};

const TztIconEntry kEntries[] = {
    {TztIcons::Pending, {"appointment-soon", "content-loading"}},
    {TztIcons::Success, {"emblem-ok", "object-select", "dialog-ok"}},
    {TztIcons::Failure, {"dialog-error", "emblem-important"}},
    {TztIcons::Open, {"document-open"}},
    {TztIcons::New, {"document-new"}},
    {TztIcons::Save, {"document-save"}},
    {TztIcons::SaveAs, {"document-save-as"}},
    {TztIcons::Update, {"system-software-update", "software-update-available"}},
    {TztIcons::Help, {"help-contents", "help-browser"}},
    {TztIcons::Home, {"go-home", "user-home"}},
    {TztIcons::Support, {"mail-send", "mail-message-new"}},
    {TztIcons::About, {"help-about"}},
    {TztIcons::Converting, {"media-playback-start", "view-refresh"}},
    {TztIcons::Config, {"preferences-system", "document-properties"}},
};

// Gives null for an index without an entry, such as 13, which lies in the gap between Converting
// (12) and Config (14).
const TztIconEntry* FindEntry(int index)
{
    for (const auto& entry : kEntries)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

// A one-unit pen centred on 1.5 covers exactly the pixels from 1 to 2, which keeps edges sharp
// under antialiasing; hence the many .5 coordinates. The circle runs from 1.5 to 14.5, so its
// centre is (8, 8). Pen and brush stay set to the badge's colours, and the caller must choose its
// own for the mark on top.
void DrawBadge(QPainter& p, const QColor& colour)
{
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

void DrawPage(QPainter& p)
{
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawPath(page);
    // The fold: together with the page's slanted edge from (9.5, 1.5) to (12.5, 4.5) these two
    // lines close a small triangle.
    p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
}

void DrawFloppy(QPainter& p)
{
    p.setPen(QColor(20, 50, 110));
    p.setBrush(QColor(50, 100, 190));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

// The letter-like marks of help and about, drawn as shapes: the offscreen platform may have no fonts.
void DrawQuestionMark(QPainter& p)
{
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // drawPath would also fill an open path, so the brush left by the badge is switched off.
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    // Moving to the arc's start first avoids a stray line from the origin (0, 0).
    hook.arcMoveTo(QRectF(5, 3.5, 6, 5), 160);
    // Angles count anticlockwise from three o'clock, so the sweep of -250 runs clockwise from 160
    // to -90, the bottom of the ellipse at (8, 8.5). The next line adds the stem down to 9.5.
    hook.arcTo(QRectF(5, 3.5, 6, 5), 160, -250);
    hook.lineTo(8, 9.5);
    p.drawPath(hook);
    // With a round cap, a point is a dot as wide as the pen, here 2.
    p.drawPoint(QPointF(8, 12));
}

void DrawInfoMark(QPainter& p)
{
    QPen pen(Qt::white, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawPoint(QPointF(8, 4.5));
    p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
}

// Paints on a 16 x 16 grid whose origin is the top left corner. Later shapes cover earlier ones,
// so backgrounds come first. An unknown index leaves the picture untouched.
void Draw(QPainter& p, int index)
{
    switch (index) {
    case TztIcons::Pending: { // a clock
        DrawBadge(p, QColor(235, 235, 235));
        p.setPen(QPen(QColor(70, 70, 70), 1.5));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    case TztIcons::Converting: { // a blue badge with an arrow
        DrawBadge(p, QColor(40, 110, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(11.5, 8), QPointF(6, 11.5)}));
        break;
    }
    case TztIcons::Success: {
        DrawBadge(p, QColor(40, 160, 60));
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
        break;
    }
    case TztIcons::Failure: {
        DrawBadge(p, QColor(200, 40, 40));
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    case TztIcons::Open: { // an open folder
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(230, 190, 80));
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6.5, 3.5), QPointF(7.5, 5.5), QPointF(13.5, 5.5),
                                 QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        p.setBrush(QColor(250, 220, 120));
        // The front flap shares its bottom edge with the back, but its top edge is moved 2 to the
        // right, which makes the folder look open.
        p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        break;
    }
    case TztIcons::New: {
        DrawPage(p);
        p.setPen(QPen(QColor(230, 170, 0), 1.5));
        p.drawLine(QPointF(6, 9.5), QPointF(10, 9.5));
        p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
        break;
    }
    case TztIcons::Save:
        DrawFloppy(p);
        break;
    case TztIcons::SaveAs: { // the floppy with a pen across its corner
        DrawFloppy(p);
        QPen pen(QColor(200, 120, 0), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(9, 15), QPointF(15, 9));
        break;
    }
    case TztIcons::Update: { // an arrow down onto a tray
        QPen pen(QColor(30, 130, 60), 2);
        p.setPen(pen);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        p.setBrush(QColor(30, 130, 60));
        // Without an outline the arrowhead keeps its exact size; the 2-wide pen of the shaft would
        // swell it.
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(4, 7), QPointF(12, 7), QPointF(8, 11.5)}));
        p.setPen(QPen(QColor(80, 80, 80), 1.5));
        p.drawPolyline(QPolygonF({QPointF(2, 11), QPointF(2, 14.5), QPointF(14, 14.5), QPointF(14, 11)}));
        break;
    }
    case TztIcons::Help:
        DrawBadge(p, QColor(40, 100, 200));
        DrawQuestionMark(p);
        break;
    case TztIcons::Home: {
        p.setPen(QColor(120, 50, 30));
        p.setBrush(QColor(200, 70, 50));
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 8), QPointF(1, 8)}));
        p.setPen(QColor(90, 90, 90));
        p.setBrush(QColor(240, 230, 200));
        p.drawRect(QRectF(3.5, 8, 9, 6.5));
        p.setBrush(QColor(120, 80, 40));
        // The door ends on the same line as the wall: 10.5 + 4 and 8 + 6.5 are both 14.5.
        p.drawRect(QRectF(6.5, 10.5, 3, 4));
        break;
    }
    case TztIcons::Support: { // an envelope
        p.setPen(QColor(90, 90, 90));
        p.setBrush(QColor(250, 245, 225));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
        break;
    }
    case TztIcons::About:
        DrawBadge(p, QColor(40, 100, 200));
        DrawInfoMark(p);
        break;
    case TztIcons::Config: { // a gear
        // Rotation turns about the origin, so the origin moves to the centre first. It is not
        // moved back, so the painter suits no further drawing on the grid afterwards.
        p.translate(8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 110, 120));
        // Eight steps of 45 degrees make a full turn. Each tooth reaches from 7.5 to 3.5 from the
        // centre, so the body of radius 5 drawn next covers its inner end.
        for (int tooth = 0; tooth < 8; ++tooth) {
            p.drawRect(QRectF(-1.5, -7.5, 3, 4));
            p.rotate(45);
        }
        p.drawEllipse(QRectF(-5, -5, 10, 10));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(-2, -2, 4, 4));
        break;
    }
    default:
        break;
    }
}

QIcon DrawnIcon(int index)
{
    QPixmap pixmap(TztIcons::Size, TztIcons::Size);
    // A new pixmap has undefined contents, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Draw(painter, index);
    // Painting ends before the icon takes its copy, so no painter is active on shared pixmap data.
    painter.end();
    return QIcon(pixmap);
}

QIcon LoadIcon(int index)
{
    const TztIconEntry* entry = FindEntry(index);
    if (!entry)
        return QIcon();
    for (const char* name : entry->themeNames) {
        const QString themeName = QString::fromLatin1(name);
        // Asking first lets the next name have its turn: Success tries "object-select" when the
        // theme lacks "emblem-ok".
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    return DrawnIcon(index);
}

} // namespace

QIcon TztIcons::Icon(int index)
{
    static std::map<int, QIcon> cache;
    auto found = cache.find(index);
    // Null icons are stored too, so an unknown index is looked up once. A choice made here stays
    // for the rest of the run, even if the theme changes.
    if (found == cache.end())
        found = cache.emplace(index, LoadIcon(index)).first;
    return found->second;
}
