#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>
#include <optional>

// The region selected in quick capture, in screen pixels, kept within the screen: made by a drag
// between two corners, then moved by dragging inside it or by keys, and resized by its eight
// handles. Geometry only.
class SelectionFrame {
public:
    // What a press at a point takes hold of: a handle (corners and sides, clockwise from the top
    // left, as the editor numbers a mark's), the inside, or nothing.
    enum class Part {
        TopLeft,
        Top,
        TopRight,
        Right,
        BottomRight,
        Bottom,
        BottomLeft,
        Left,
        Inside,
        None
    };

    explicit SelectionFrame(const QRect &screen) : m_screen(screen) {}

    // The selection; empty while there is none.
    const QRect &Rect() const { return m_rect; }
    bool IsEmpty() const { return m_rect.isEmpty(); }
    void Clear();
    // The pixels between two corners in any order, the larger corner's row and column left out
    // (as a region selection cuts), clipped to the screen.
    void Span(QPoint from, QPoint to);
    // `rect` itself, clipped to the screen.
    void Set(const QRect &rect);

    // The eight handles' squares, `half` pixels from their centre each way.
    QVector<QRect> Handles(int half = 4) const;
    // What a press at `point` takes hold of; handles win over the inside.
    Part PartAt(QPoint point, int half = 4) const;

    // A drag of `part` begins at `point`, goes on to `to`, and ends. A handle's sides follow the
    // pointer (past the opposite side, the selection turns over); the inside moves the whole,
    // stopping at the screen's edges.
    void Begin(Part part, QPoint point);
    void Drag(QPoint to);
    void End();
    bool Dragging() const { return m_part.has_value(); }

    // Moves the selection by (dx, dy), stopping at the screen's edges.
    void MoveBy(int dx, int dy);

private:
    QRect m_screen;
    QRect m_rect;
    std::optional<Part> m_part;
    QPoint m_from;
    QRect m_before;
};
