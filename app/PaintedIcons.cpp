/*
 * Paints the annotation toolbar's icons at run time instead of loading image files. Every icon
 * comes from one helper that prepares a transparent 32 x 32 pixmap with an antialiased 2-pixel
 * dark pen and then runs a drawing function. tool picks that function from a table by command id,
 * and colour passes one that fills a square.
 */
#include "PaintedIcons.h"

#include "Resource.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>
#include <utility>

namespace {

QIcon icon(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    draw(painter);
    return QIcon(pixmap);
}

} // namespace

QIcon PaintedIcons::tool(unsigned id)
{
    // Searched linearly; an id not in the table yields a null QIcon.
    const std::pair<unsigned, std::function<void(QPainter &)>> shapes[] = {
        {ID_MARK_SELECT,
         [](QPainter &p) {
             p.setBrush(Qt::white);
             p.drawPolygon(
                 QPolygonF({{9, 5}, {9, 25}, {14, 20}, {18, 28}, {21, 27}, {17, 19}, {24, 19}}));
         }},
        {ID_MARK_MOSAIC,
         [](QPainter &p) {
             // Nine 7-pixel cells at an 8-pixel pitch; (x + y) % 2 alternates light (value 190)
             // and dark (80), so cell (0,0) is light and cell (1,0) dark.
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 3; ++x)
                     p.fillRect(QRect(5 + 8 * x, 5 + 8 * y, 7, 7),
                                QColor::fromHsv(0, 0, (x + y) % 2 ? 80 : 190));
         }},
        {ID_MARK_CROP,
         [](QPainter &p) {
             // Two interlocking L shapes forming crop marks.
             p.drawPolyline(QPolygon({{9, 3}, {9, 23}, {29, 23}}));
             p.drawPolyline(QPolygon({{3, 9}, {23, 9}, {23, 29}}));
         }},
        {ID_MARK_RECTANGLE, [](QPainter &p) { p.drawRect(6, 9, 20, 14); }},
        {ID_MARK_ELLIPSE, [](QPainter &p) { p.drawEllipse(5, 8, 22, 16); }},
        {ID_MARK_LINE, [](QPainter &p) { p.drawLine(6, 26, 26, 6); }},
        {ID_MARK_ARROW,
         [](QPainter &p) {
             p.drawLine(6, 26, 22, 10);
             p.setBrush(QColor(40, 40, 40));
             // The shaft's end at (22,10) lies inside this filled head, whose tip is at (26,6).
             p.drawPolygon(QPolygon({{26, 6}, {15, 10}, {22, 17}}));
         }},
        {ID_MARK_PEN,
         [](QPainter &p) {
             QPainterPath path(QPointF(5, 22));
             path.cubicTo(10, 5, 18, 30, 27, 9);
             p.drawPath(path);
         }},
        {ID_MARK_HIGHLIGHTER,
         [](QPainter &p) {
             p.fillRect(QRect(4, 12, 24, 9), QColor(255, 220, 0));
             p.drawLine(7, 16, 25, 16);
         }},
        {ID_MARK_TEXT,
         [](QPainter &p) {
             QFont font = p.font();
             font.setPixelSize(24);
             font.setBold(true);
             p.setFont(font);
             p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("T"));
         }},
        {ID_MARK_NUMBER, [](QPainter &p) {
             p.drawEllipse(5, 5, 22, 22);
             QFont font = p.font();
             font.setPixelSize(14);
             font.setBold(true);
             p.setFont(font);
             p.drawText(QRect(5, 5, 22, 22), Qt::AlignCenter, QStringLiteral("1"));
         }}};
    for (const auto &[tool, draw] : shapes)
        if (tool == id)
            return icon(draw);
    return {};
}

QIcon PaintedIcons::colour(QRgb rgb)
{
    return icon([rgb](QPainter &p) {
        p.setBrush(QColor::fromRgb(rgb));
        // The helper's dark pen outlines the square, so a white swatch still shows on a light bar.
        p.drawRect(7, 7, 18, 18);
    });
}
