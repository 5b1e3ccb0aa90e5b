#pragma once

#include "document/Mark.h"

#include <QPoint>
#include <QRect>
#include <QVector>
#include <optional>
#include <set>
#include <vector>

class CPravikDoc;
class QPainter;

// The editing tools at work on the picture, outside capture mode: a tool (the commands of
// 标注), the style of new marks, the marks selected, and what a drag is doing. The view hands
// it pointer events in picture pixels; every finished change is a step of the document's
// history.
class Editor {
public:
    Editor();

    unsigned Tool() const { return m_tool; }
    void SetTool(unsigned tool);
    // Colour, width, fill and font size of new marks (and of the selected ones when changed).
    const Mark &Style() const { return m_style; }
    void SetStyle(CPravikDoc &doc, const Mark &style);
    int RedactionBlock() const { return m_redactionBlock; }
    void SetRedactionBlock(int block) { m_redactionBlock = block; }
    bool Covers() const { return m_covers; }
    void SetCovers(bool covers) { m_covers = covers; }

    // Pointer events in picture pixels; `constrain` is Shift held. Press returns whether the
    // tool took it.
    bool Press(CPravikDoc &doc, QPointF point, bool add);
    void Move(CPravikDoc &doc, QPointF point, bool constrain);
    void Release(CPravikDoc &doc, QPointF point, bool constrain);
    // Places a text mark at `point` (the text tool's typing has ended).
    void AddText(CPravikDoc &doc, QPointF point, const QString &text);
    // A pasted picture: the picture itself where there is none, else a mark at `point`, selected
    // so that it can be moved at once.
    void Paste(CPravikDoc &doc, const QImage &picture, QPointF point);

    const std::set<size_t> &Selected() const { return m_selected; }
    // The handles of a single selected mark, around its frame: corners and sides, clockwise
    // from the top left. None for several marks or a numbered step.
    QVector<QRectF> Handles(const CPravikDoc &doc) const;
    // The handle at `point`, if any.
    std::optional<int> HandleAt(const CPravikDoc &doc, QPointF point) const;
    void SelectAll(const CPravikDoc &doc);
    void DeleteSelected(CPravikDoc &doc);
    // The document's marks changed under us (undo, a new picture): the selection goes.
    void Forget();
    // A command comes in the middle of a drag: the drag ends where it began (the marks it moved
    // or resized go back, a mark or rectangle being drawn goes) before the command acts.
    void Abandon(CPravikDoc &doc);

    // Draws the marks, the one being drawn, the selection's outlines and a tool's dragged
    // rectangle, in picture pixels, into `parts` of the picture (all of it when none).
    void Paint(QPainter &painter, const CPravikDoc &doc, const QVector<QRect> &parts = {}) const;
    // The rectangle a redaction or crop is being dragged over, corners included; none else.
    std::optional<QRect> Dragged() const;
    // What the work under way covers on the picture (the mark being drawn, with the last
    // stretch of a stroke only, the selection, a dragged rectangle), outlines included: a
    // pointer move repaints what it covered before and after, and nothing else.
    QVector<QRectF> Damage(const CPravikDoc &doc) const;

private:
    // The selection and a drag belong to the picture they began on: once its pixels are
    // replaced (a capture, an undone crop) they go.
    void Follow(const CPravikDoc &doc);
    // Whatever the pointer was doing ends, changing nothing.
    void EndDrag();

    unsigned m_tool;
    Mark m_style;
    int m_redactionBlock;
    bool m_covers = false;
    std::set<size_t> m_selected;
    std::optional<Mark> m_drawing;
    std::optional<QPoint> m_dragFrom;
    QPoint m_dragTo;
    // Moving the selection: where it began, and the marks before it.
    std::optional<QPointF> m_moveFrom;
    std::vector<Mark> m_before;
    // Resizing the selected mark by a handle: which one, and the mark's frame when it began.
    std::optional<int> m_handle;
    QRectF m_frameBefore;
    quint64 m_generation = 0; // of the picture the selection belongs to
};
