#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;

// A mark drawn over the picture: a shape, a stroke, a numbered step, a text or a pasted picture. Marks stay
// editable above the pixels until the picture itself is changed; saving, copying and printing
// draw them in. Coordinates are picture pixels.
class Mark {
public:
    enum class Kind { Rectangle, Ellipse, Line, Arrow, Pen, Highlighter, Number, Text, Image };

    Kind kind = Kind::Rectangle;
    // Two points (from, to) for shapes, lines and pasted pictures, every point of a stroke, the
    // centre of a numbered step, the top-left corner of a text.
    QVector<QPointF> points;
    QColor colour = QColor(255, 0, 0);
    int width = 4;
    bool filled = false;
    QString text;
    int fontSize = 20;
    // A pasted picture, drawn into the rectangle of its two points.
    QImage image;

    // Draws the mark; `number` is its place among the numbered steps.
    void paint(QPainter &painter, int number = 1) const;
    // What the mark covers, its stroke and head included.
    QRectF bounds() const;
    // Whether a click at `point` hits the mark.
    bool hit(QPointF point) const;
    void moveBy(QPointF offset);
    // The rectangle the selection's handles sit on; none for a numbered step, whose size
    // follows its width.
    QRectF frame() const;
    // Stretches the mark from `from` (its frame) to `to`: points are mapped, a text's size
    // follows the height.
    void resize(const QRectF &from, const QRectF &to);
    // The radius of a numbered step's circle.
    int numberRadius() const { return 8 + 3 * width; }
    // With Shift held: squares and circles, lines at multiples of 45 degrees.
    static QPointF constrained(Kind kind, QPointF from, QPointF to);
    // The font text marks are drawn in: the desktop's Simplified Chinese face.
    static QString fontFamily();
};
