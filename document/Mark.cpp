/*
 * Holds the geometry and drawing of a single mark. paint renders each kind with a QPainter. bounds
 * gives the rectangle the mark covers, used for repaint clipping and selection outlines, and hit
 * tests a click against the drawn shape. frame, resize and moveBy change the points for the
 * editor's handles and drags. For shapes and pictures, the first and last entries of points are
 * the two corners; strokes use every entry. constrained snaps a dragged end point, and fontFamily
 * is resolved once and shared by painting and measuring text.
 */
#include "Mark.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>
#include <cmath>

namespace {

// The arrow's head: a solid triangle at `to` whose size follows the line's width.
QPolygonF arrowHead(QPointF from, QPointF to, int width)
{
    // The line runs from the tip back toward the tail, so the unit vector along points from to
    // toward from and the base lies behind the tip. With width 4, the head is 24 pixels long and
    // 12 pixels to each side of the shaft.
    const QLineF line(to, from);
    const qreal length = 4.0 * width + 8, half = 2.0 * width + 4;
    // A segment shorter than a pixel has no direction to divide by; the empty polygon makes paint
    // draw the shaft to to without a head.
    if (line.length() < 1)
        return {};
    const QPointF along = (from - to) / line.length();
    // across is along turned a quarter turn, which puts the two base corners on either side of the
    // shaft.
    const QPointF across(-along.y(), along.x());
    const QPointF base = to + along * length;
    return QPolygonF({to, base + across * half, base - across * half});
}

} // namespace

QString Mark::fontFamily()
{
    // Asked of the font database once: every repaint of a text mark needs it.
    static const QString chosen = [] {
        // The listed families are tried in order and the first installed one is kept; if neither
        // is installed, the desktop's general font family is used.
        for (const char *family : {"Noto Sans CJK SC", "WenQuanYi Zen Hei"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
                return QString::fromLatin1(family);
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return chosen;
}

void Mark::paint(QPainter &painter, int number) const
{
    // first() and last() below need at least one point, so an empty mark draws nothing.
    if (points.isEmpty())
        return;
    // Every kind changes pen, brush, hints or composition mode, and restore at the end keeps these
    // from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // For the one-point kinds (number, text), from and to are the same point.
    const QPointF from = points.first(), to = points.last();
    switch (kind) {
    case Kind::Rectangle:
    case Kind::Ellipse: {
        // The stroke lies inside the dragged rectangle, so that its edges are where the drag was.
        const QRectF box = QRectF(from, to).normalized().adjusted(width / 2.0, width / 2.0,
                                                                  -width / 2.0, -width / 2.0);
        // Square caps and miter joins give sharp corners. A width-4 rectangle dragged from (10,10)
        // to (50,30) is drawn on (12,12)-(48,28), so its outer edge lands on the drag.
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // A filled shape is filled in its own stroke colour.
        painter.setBrush(filled ? QBrush(colour) : Qt::NoBrush);
        if (kind == Kind::Rectangle)
            painter.drawRect(box);
        else
            painter.drawEllipse(box);
        break;
    }
    case Kind::Line:
        painter.setPen(pen);
        painter.drawLine(from, to);
        break;
    case Kind::Arrow: {
        const QPolygonF head = arrowHead(from, to, width);
        painter.setPen(pen);
        // The shaft ends inside the head, whose point is sharp.
        painter.drawLine(from, head.isEmpty() ? to : (head[1] + head[2]) / 2);
        // The head is filled without an outline, so a round pen cannot blunt its tip.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(head);
        break;
    }
    case Kind::Pen:
    case Kind::Highlighter: {
        QColor ink = colour;
        int stroke = width;
        if (kind == Kind::Highlighter) {
            // Translucent and wide, multiplied: dark text under it stays dark.
            ink.setAlpha(255);
            // The stroke is four times the chosen width, e.g. 16 pixels for width 4; bounds and
            // hit widen their margins to match.
            stroke = width * 4;
            // Multiply stays in force until the restore at the end of paint.
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        }
        painter.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Only the runs of a long stroke that reach the area being painted are stroked.
        const QRectF clip =
            painter.hasClipping()
                ? painter.clipBoundingRect().adjusted(-stroke, -stroke, stroke, stroke)
                : QRectF();
        const qsizetype n = points.size();
        qsizetype run = -1; // the first point of the run being gathered
        // Consecutive reaching segments are gathered into one polyline so their joins stay smooth.
        // The first segment that does not reach closes the run at point j, the shared end of the
        // last reaching segment. Example: segments 0-1 and 1-2 reach and 2-3 does not, so at j=2
        // points 0 to 2 (three points) are drawn. Without clipping, clip is empty and every
        // segment counts as reaching.
        for (qsizetype j = 0; j + 1 < n; ++j) {
            // Each segment's box is padded by a pixel so a level or upright segment, whose box has
            // zero size, can still intersect.
            const QRectF segment =
                QRectF(points[j], points[j + 1]).normalized().adjusted(-1, -1, 1, 1);
            const bool reaches = clip.isEmpty() || clip.intersects(segment);
            if (reaches && run < 0)
                run = j;
            if (!reaches && run >= 0) {
                painter.drawPolyline(points.constData() + run, int(j - run + 1));
                run = -1;
            }
        }
        // A run still open at the end goes on to the last point, n - run points.
        if (run >= 0)
            painter.drawPolyline(points.constData() + run, int(n - run));
        break;
    }
    case Kind::Number: {
        // With width 4 the radius is 20 and the digits are 24 pixels high.
        const int r = numberRadius();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(from, r, r);
        QFont font(fontFamily());
        font.setPixelSize(int(r * 1.2));
        font.setBold(true);
        painter.setFont(font);
        // Light fills get black digits and dark fills white ones.
        painter.setPen(colour.lightness() > 160 ? Qt::black : Qt::white);
        painter.drawText(QRectF(from.x() - r, from.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                         QString::number(number));
        break;
    }
    case Kind::Text: {
        QFont font(fontFamily());
        font.setPixelSize(fontSize);
        painter.setFont(font);
        painter.setPen(colour);
        // The huge rectangle keeps the text from wrapping except at its own line breaks, anchored
        // at its top-left point.
        painter.drawText(QRectF(from, QSizeF(1e5, 1e5)), Qt::AlignLeft | Qt::AlignTop, text);
        break;
    }
    case Kind::Image: {
        // Enlarged, its pixels stay sharp; reduced, they are smoothed.
        const QRectF box = QRectF(from, to).normalized();
        // Smoothing is used only when the box is smaller than the picture in either direction.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              box.width() < image.width() || box.height() < image.height());
        painter.drawImage(box, image);
        break;
    }
    }
    painter.restore();
}

QRectF Mark::bounds() const
{
    if (points.isEmpty())
        return {};
    const QPointF from = points.first();
    switch (kind) {
    // This is the square around the circle paint draws.
    case Kind::Number: {
        const int r = numberRadius();
        return QRectF(from.x() - r, from.y() - r, 2 * r, 2 * r);
    }
    case Kind::Text: {
        QFont font(fontFamily());
        font.setPixelSize(fontSize);
        // The text is measured with the same font paint uses, line breaks included, so the box
        // matches the drawn text.
        return QRectF(from, QFontMetricsF(font).size(0, text));
    }
    case Kind::Image:
        return QRectF(from, points.last()).normalized();
    default: {
        QRectF box = QPolygonF(points).boundingRect();
        // The margin covers half the drawn stroke plus a pixel. For width 4: a pen gets 3, a
        // highlighter 9 (its stroke is 16 wide), and an arrow 15, which takes in its head's
        // 12-pixel half-width.
        const qreal margin = (kind == Kind::Highlighter ? width * 2.0 : width / 2.0) +
                             (kind == Kind::Arrow ? 2.0 * width + 4 : 0) + 1;
        return box.adjusted(-margin, -margin, margin, margin);
    }
    }
}

bool Mark::hit(QPointF point) const
{
    if (points.isEmpty())
        return false;
    // Width 4 gives a reach of 5 pixels; thin marks still get at least 4.
    const qreal reach = std::max(4.0, width / 2.0 + 3);
    switch (kind) {
    case Kind::Number:
    case Kind::Text:
    case Kind::Image:
        // These kinds are hit anywhere inside their bounds rectangle.
        return bounds().contains(point);
    case Kind::Rectangle:
    case Kind::Ellipse:
        if (filled)
            return QRectF(points.first(), points.last()).normalized().contains(point);
        break;
    default:
        break;
    }
    // Outlines and strokes are hit only near their drawn line.
    QPainterPath path;
    if (kind == Kind::Rectangle) {
        path.addRect(QRectF(points.first(), points.last()).normalized());
    } else if (kind == Kind::Ellipse) {
        path.addEllipse(QRectF(points.first(), points.last()).normalized());
    } else {
        path.moveTo(points.first());
        for (const QPointF &p : points)
            path.lineTo(p);
    }
    QPainterPathStroker stroker;
    // A stroke of width 2 * reach extends reach on each side of the path. A highlighter adds 3 *
    // width, e.g. 22 in all for width 4, or 11 per side against its 8-pixel half-stroke.
    stroker.setWidth(2 * reach + (kind == Kind::Highlighter ? 3 * width : 0));
    return stroker.createStroke(path).contains(point);
}

void Mark::moveBy(QPointF offset)
{
    for (QPointF &p : points)
        p += offset;
}

QRectF Mark::frame() const
{
    switch (kind) {
    case Kind::Number:
        // An empty frame gives a numbered step no handles.
        return {};
    case Kind::Text:
    case Kind::Image:
        return bounds();
    default:
        // The frame is the bare box of the points, without stroke margins, so resize maps the
        // points exactly onto the new frame.
        return QPolygonF(points).boundingRect();
    }
}

void Mark::resize(const QRectF &from, const QRectF &to)
{
    // A flat side (a level line) keeps its coordinate; the other one is stretched.
    auto map = [](qreal v, qreal from0, qreal fromSize, qreal to0, qreal toSize) {
        // Example: from x 10 with width 40 to x 20 with width 80 maps 30 to 20 + 20 * 2 = 60. A
        // zero size cannot be scaled, so that coordinate is only shifted by to0 - from0.
        return fromSize == 0 ? v - from0 + to0 : to0 + (v - from0) * toSize / fromSize;
    };
    if (kind == Kind::Text) {
        // The font scales with the height, e.g. 20 pixels with the frame going from 30 to 45 high
        // gives 30, and never drops below 6. A zero source height leaves the size alone.
        if (from.height() > 0)
            fontSize = std::max(6, int(std::lround(fontSize * to.height() / from.height())));
        // The text is placed at the new top-left corner; its width follows from the font, not from
        // the width of to.
        points = {to.topLeft()};
        return;
    }
    for (QPointF &p : points)
        p = QPointF(map(p.x(), from.x(), from.width(), to.x(), to.width()),
                    map(p.y(), from.y(), from.height(), to.y(), to.height()));
}

QPointF Mark::constrained(Kind kind, QPointF from, QPointF to)
{
    const QPointF d = to - from;
    if (kind == Kind::Rectangle || kind == Kind::Ellipse) {
        // The larger side is used in both directions, keeping the drag's quadrant: d = (30,-10)
        // gives (30,-30).
        const qreal side = std::max(std::abs(d.x()), std::abs(d.y()));
        return from + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
    }
    if (kind == Kind::Line || kind == Kind::Arrow) {
        // The angle is rounded to the nearest multiple of 45 degrees and the length is kept: d =
        // (10,3) becomes about (10.44, 0).
        const qreal angle = std::round(std::atan2(d.y(), d.x()) / (M_PI / 4)) * (M_PI / 4);
        const qreal length = std::hypot(d.x(), d.y());
        return from + QPointF(std::cos(angle) * length, std::sin(angle) * length);
    }
    // Other kinds keep the point as dragged.
    return to;
}
