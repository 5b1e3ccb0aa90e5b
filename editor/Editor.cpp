/*
 * Turns pointer events from the view into changes to the document's marks or pixels, one tool at a
 * time. A press starts one of three drags: a rectangle for mosaic or crop (m_dragFrom, m_dragTo),
 * a new mark (m_drawing), or a move or handle resize of the selection (m_moveFrom, m_before,
 * m_handle). Move updates the drag, and release commits it as one history step through
 * RecordMarks, Crop or Redact. Moves and resizes rebuild the marks from m_before each time, so
 * offsets count from the press. Follow drops the selection and drag when the document's generation
 * changes.
 */
#include "Editor.h"

#include "document/Redaction.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"

#include <QPainter>
#include <algorithm>

namespace {

// Any other tool id gives a rectangle.
Mark::Kind kindOf(unsigned tool)
{
    switch (tool) {
    case ID_MARK_ELLIPSE:
        return Mark::Kind::Ellipse;
    case ID_MARK_LINE:
        return Mark::Kind::Line;
    case ID_MARK_ARROW:
        return Mark::Kind::Arrow;
    case ID_MARK_PEN:
        return Mark::Kind::Pen;
    case ID_MARK_HIGHLIGHTER:
        return Mark::Kind::Highlighter;
    case ID_MARK_NUMBER:
        return Mark::Kind::Number;
    case ID_MARK_TEXT:
        return Mark::Kind::Text;
    default:
        return Mark::Kind::Rectangle;
    }
}

// Half the side of a selection handle, in picture pixels.
constexpr qreal kHandle = 4;

QRect corners(QPoint a, QPoint b)
{
    // Both corners are included: points (5,5) and (2,8) give the rectangle (2,5)-(5,8), four
    // pixels square.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace

// The editor starts with the select tool and the default mosaic block.
Editor::Editor() : m_tool(ID_MARK_SELECT), m_redactionBlock(Redaction::kDefaultBlock) {}

void Editor::SetTool(unsigned tool)
{
    m_tool = tool;
    // A drag under way is dropped without being committed; every tool but select also clears the
    // selection.
    EndDrag();
    if (tool != ID_MARK_SELECT)
        m_selected.clear();
}

void Editor::SetStyle(CPravikDoc &doc, const Mark &style)
{
    m_style = style;
    Follow(doc);
    if (m_selected.empty())
        return;
    // The marks are copied before the change so the whole style change is one undo step.
    const std::vector<Mark> before = doc.m_marks;
    for (const size_t i : m_selected) {
        // Indices no longer in the list are skipped.
        if (i >= doc.m_marks.size())
            continue;
        Mark &mark = doc.m_marks[i];
        mark.colour = style.colour;
        mark.width = style.width;
        mark.filled = style.filled;
        mark.fontSize = style.fontSize;
    }
    doc.RecordMarks(before);
}

bool Editor::Press(CPravikDoc &doc, QPointF point, bool add)
{
    Follow(doc);
    // Without a picture the press is not taken.
    if (!doc.m_bHasImage)
        return false;
    const QPoint pixel = point.toPoint();
    switch (m_tool) {
    case ID_MARK_MOSAIC:
    case ID_MARK_CROP:
        // Both ends start at the pressed pixel; Move extends the rectangle.
        m_dragFrom = m_dragTo = pixel;
        return true;
    case ID_MARK_SELECT: {
        // A handle of the selected mark resizes it.
        if (const std::optional<int> handle = HandleAt(doc, point)) {
            m_handle = handle;
            // A handle exists only when exactly one valid mark is selected, so begin() names it.
            m_frameBefore = doc.m_marks[*m_selected.begin()].frame();
            m_moveFrom = point;
            m_before = doc.m_marks;
            return true;
        }
        // The topmost mark under the pointer; a click elsewhere selects nothing.
        size_t hit = doc.m_marks.size();
        // The search runs from the end because later marks are painted on top.
        for (size_t i = doc.m_marks.size(); i-- > 0;)
            if (doc.m_marks[i].hit(point)) {
                hit = i;
                break;
            }
        if (hit == doc.m_marks.size()) {
            m_selected.clear();
            return true;
        }
        // Pressing an already selected mark keeps the whole selection so it can be dragged
        // together; add keeps the other marks when a new one is picked.
        if (!m_selected.count(hit)) {
            if (!add)
                m_selected.clear();
            m_selected.insert(hit);
        }
        m_moveFrom = point;
        m_before = doc.m_marks;
        return true;
    }
    case ID_MARK_NUMBER: {
        const std::vector<Mark> before = doc.m_marks;
        Mark mark = m_style;
        mark.kind = Mark::Kind::Number;
        mark.points = {point};
        // A numbered step is placed and recorded at the press, without a drag.
        doc.m_marks.push_back(mark);
        doc.RecordMarks(before);
        return true;
    }
    case ID_MARK_TEXT:
        return false; // the view opens the typing field
    default:
        m_drawing = m_style;
        m_drawing->kind = kindOf(m_tool);
        // The new mark starts with two equal points; Move moves the end or, for strokes, appends
        // to it.
        m_drawing->points = {point, point};
        return true;
    }
}

void Editor::Move(CPravikDoc &doc, QPointF point, bool constrain)
{
    Follow(doc);
    if (m_dragFrom) {
        m_dragTo = point.toPoint();
    } else if (m_drawing) {
        // Strokes gather every point, while other kinds only move their end point.
        if (m_drawing->kind == Mark::Kind::Pen || m_drawing->kind == Mark::Kind::Highlighter)
            m_drawing->points.append(point);
        else
            m_drawing->points.last() =
                constrain ? Mark::constrained(m_drawing->kind, m_drawing->points.first(), point)
                          : point;
    } else if (m_moveFrom && m_handle) {
        // The handle's sides follow the pointer; Shift at a corner keeps the proportions.
        const int h = *m_handle;
        const QRectF was = m_frameBefore;
        qreal left = was.left(), top = was.top(), right = was.right(), bottom = was.bottom();
        const QPointF d = point - *m_moveFrom;
        // Handles are numbered clockwise from the top left: 0, 1, 2 along the top, 3 on the right,
        // 4, 5, 6 along the bottom and 7 on the left; each flag lists the handles that move that
        // side.
        const bool movesLeft = h == 0 || h == 6 || h == 7, movesRight = h >= 2 && h <= 4;
        const bool movesTop = h <= 2, movesBottom = h >= 4 && h <= 6;
        left += movesLeft ? d.x() : 0;
        right += movesRight ? d.x() : 0;
        top += movesTop ? d.y() : 0;
        bottom += movesBottom ? d.y() : 0;
        // Only corner handles (even numbers) keep proportions. The larger ratio wins and the side
        // away from the handle stays fixed: a 100x50 frame dragged to 150x60 becomes 150x75.
        if (constrain && h % 2 == 0 && was.width() > 0 && was.height() > 0) {
            const qreal scale =
                std::max((right - left) / was.width(), (bottom - top) / was.height());
            const qreal w = was.width() * scale, hgt = was.height() * scale;
            (movesLeft ? left : right) = movesLeft ? right - w : left + w;
            (movesTop ? top : bottom) = movesTop ? bottom - hgt : top + hgt;
        }
        // Resizing from the original marks each time keeps successive moves from compounding.
        doc.m_marks = m_before;
        doc.m_marks[*m_selected.begin()].resize(was, QRectF(QPointF(left, top),
                                                            QPointF(right, bottom)));
    } else if (m_moveFrom) {
        doc.m_marks = m_before;
        for (const size_t i : m_selected)
            if (i < doc.m_marks.size())
                doc.m_marks[i].moveBy(point - *m_moveFrom);
    }
}

void Editor::Release(CPravikDoc &doc, QPointF point, bool constrain)
{
    // The release point is applied first, as a last move.
    Move(doc, point, constrain);
    if (m_dragFrom) {
        const QRect area = corners(*m_dragFrom, m_dragTo);
        m_dragFrom.reset();
        // The corners are inclusive, so a click without a drag gives a 1x1 rectangle and changes
        // nothing.
        if (area.width() > 1 || area.height() > 1) {
            if (m_tool == ID_MARK_CROP)
                doc.Crop(area);
            else
                doc.Redact(area, m_covers ? 0 : m_redactionBlock);
        }
    } else if (m_drawing) {
        Mark mark = *m_drawing;
        m_drawing.reset();
        // A click without a drag draws nothing.
        const QRectF extent = QPolygonF(mark.points).boundingRect();
        // Strokes and shapes under two pixels in both directions are dropped.
        if (extent.width() < 2 && extent.height() < 2)
            return;
        const std::vector<Mark> before = doc.m_marks;
        doc.m_marks.push_back(mark);
        doc.RecordMarks(before);
    } else if (m_moveFrom) {
        // A press without movement adds no history step.
        const bool moved = *m_moveFrom != point;
        m_moveFrom.reset();
        m_handle.reset();
        if (moved)
            doc.RecordMarks(m_before);
    }
}

void Editor::AddText(CPravikDoc &doc, QPointF point, const QString &text)
{
    // Empty text adds nothing.
    if (text.isEmpty())
        return;
    const std::vector<Mark> before = doc.m_marks;
    Mark mark = m_style;
    mark.kind = Mark::Kind::Text;
    mark.points = {point};
    mark.text = text;
    doc.m_marks.push_back(mark);
    doc.RecordMarks(before);
}

void Editor::Paste(CPravikDoc &doc, const QImage &picture, QPointF point)
{
    Follow(doc);
    if (picture.isNull())
        return;
    // The image is converted to RGB32 once and used in that form, both as the picture and as a
    // mark.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    if (!doc.m_bHasImage) {
        if (!doc.SetPicture(pixels, {}))
            return;
        doc.RecordReplacement(QImage());
        doc.SetModifiedFlag(TRUE);
        return;
    }
    const std::vector<Mark> before = doc.m_marks;
    Mark mark;
    mark.kind = Mark::Kind::Image;
    // The mark is placed at point at the image's own size.
    mark.points = {point, point + QPointF(pixels.width(), pixels.height())};
    mark.image = pixels;
    doc.m_marks.push_back(mark);
    doc.RecordMarks(before);
    // SetTool ends any drag, and the select tool keeps the selection set here on the new last
    // mark.
    SetTool(ID_MARK_SELECT);
    m_selected = {doc.m_marks.size() - 1};
}

void Editor::SelectAll(const CPravikDoc &doc)
{
    Follow(doc);
    m_selected.clear();
    for (size_t i = 0; i < doc.m_marks.size(); ++i)
        m_selected.insert(i);
}

void Editor::DeleteSelected(CPravikDoc &doc)
{
    Follow(doc);
    if (m_selected.empty())
        return;
    const std::vector<Mark> before = doc.m_marks;
    // Deleting from the highest index down keeps the lower indices valid, e.g. index 5 is removed
    // before index 2.
    for (auto i = m_selected.rbegin(); i != m_selected.rend(); ++i)
        if (*i < doc.m_marks.size())
            doc.m_marks.erase(doc.m_marks.begin() + std::ptrdiff_t(*i));
    m_selected.clear();
    doc.RecordMarks(before);
}

void Editor::Forget()
{
    m_selected.clear();
    EndDrag();
}

void Editor::Abandon(CPravikDoc &doc)
{
    // The moved or resized marks go back only while they still belong to this picture; a mark or
    // rectangle being drawn is simply dropped by EndDrag.
    if (m_moveFrom && doc.Generation() == m_generation)
        doc.m_marks = m_before;
    EndDrag();
}

void Editor::EndDrag()
{
    m_drawing.reset();
    m_dragFrom.reset();
    m_moveFrom.reset();
    m_handle.reset();
}

void Editor::Follow(const CPravikDoc &doc)
{
    // An unchanged generation keeps the selection and drag.
    if (doc.Generation() == m_generation)
        return;
    Forget();
    m_generation = doc.Generation();
}

QVector<QRectF> Editor::Handles(const CPravikDoc &doc) const
{
    if (m_selected.size() != 1 || *m_selected.begin() >= doc.m_marks.size())
        return {};
    const QRectF f = doc.m_marks[*m_selected.begin()].frame();
    // A null frame, as a numbered step has, gives no handles; a level line still gets them.
    if (f.isNull())
        return {};
    const qreal midX = f.center().x(), midY = f.center().y();
    QVector<QRectF> handles;
    for (const QPointF at : {f.topLeft(), QPointF(midX, f.top()), f.topRight(),
                             QPointF(f.right(), midY), f.bottomRight(),
                             QPointF(midX, f.bottom()), f.bottomLeft(),
                             QPointF(f.left(), midY)})
        handles << QRectF(at - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle));
    return handles;
}

std::optional<int> Editor::HandleAt(const CPravikDoc &doc, QPointF point) const
{
    const QVector<QRectF> handles = Handles(doc);
    for (int i = 0; i < handles.size(); ++i)
        if (handles[i].adjusted(-1, -1, 1, 1).contains(point))
            return i;
    return std::nullopt;
}

void Editor::Paint(QPainter &painter, const CPravikDoc &doc, const QVector<QRect> &parts) const
{
    // Each mark is measured once and drawn once, clipped to the parts it reaches: one plain
    // rectangle (the painter's fast path) or the region of several. No parts: everything,
    // unclipped.
    const QRectF all = QRectF(-1e9, -1e9, 2e9, 2e9);
    auto into = [&](const QRectF &bounds, const auto &draw) {
        if (parts.isEmpty()) {
            draw();
            return;
        }
        QRegion reached;
        // toAlignedRect rounds outward, so a part touching only a fraction of a pixel still
        // counts.
        const QRect box = bounds.toAlignedRect();
        for (const QRect &part : parts)
            if (part.intersects(box))
                reached += part;
        if (reached.isEmpty())
            return;
        painter.save();
        if (reached.rectCount() == 1)
            painter.setClipRect(reached.boundingRect());
        else
            painter.setClipRegion(reached);
        draw();
        painter.restore();
    };
    int number = 0;
    for (const Mark &mark : doc.m_marks) {
        // Numbered steps are counted in list order; other kinds get 0.
        const int place = mark.kind == Mark::Kind::Number ? ++number : 0;
        into(mark.bounds(), [&] { mark.paint(painter, place); });
    }
    if (m_drawing)
        into(all, [&] { m_drawing->paint(painter); });
    // Selected marks and a dragged rectangle: a thin dashed outline that shows on any picture.
    into(all, [&] {
        // Antialiasing is off so the one-pixel dashes stay crisp.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
        for (const size_t i : m_selected)
            if (i < doc.m_marks.size())
                painter.drawRect(doc.m_marks[i].bounds());
        painter.setPen(QColor(0, 120, 215));
        painter.setBrush(Qt::white);
        for (const QRectF &handle : Handles(doc))
            painter.drawRect(handle.adjusted(0.5, 0.5, -0.5, -0.5));
        if (const std::optional<QRect> area = Dragged())
            painter.drawRect(QRectF(*area).adjusted(-0.5, -0.5, 0.5, 0.5));
    });
}

QVector<QRectF> Editor::Damage(const CPravikDoc &doc) const
{
    QVector<QRectF> areas;
    if (m_drawing) {
        // A copy is measured so the mark being drawn keeps all its points; for strokes only the
        // last two points count, the segment just added.
        Mark tail = *m_drawing;
        if ((tail.kind == Mark::Kind::Pen || tail.kind == Mark::Kind::Highlighter) &&
            tail.points.size() > 2)
            tail.points = tail.points.mid(tail.points.size() - 2);
        const QRectF box = tail.bounds();
        if (tail.kind == Mark::Kind::Rectangle && !tail.filled) {
            // An outline: its four sides, not what lies inside.
            const qreal side = tail.width + 2;
            areas << QRectF(box.left(), box.top(), box.width(), side)
                  << QRectF(box.left(), box.bottom() - side, box.width(), side)
                  << QRectF(box.left(), box.top(), side, box.height())
                  << QRectF(box.right() - side, box.top(), side, box.height());
        } else {
            areas << box;
        }
    }
    for (const size_t i : m_selected)
        if (i < doc.m_marks.size())
            areas << doc.m_marks[i].bounds();
    areas << Handles(doc);
    if (const std::optional<QRect> dragged = Dragged())
        areas << QRectF(*dragged);
    for (QRectF &area : areas)
        area.adjust(-2, -2, 2, 2);
    return areas;
}

std::optional<QRect> Editor::Dragged() const
{
    if (!m_dragFrom)
        return std::nullopt;
    return corners(*m_dragFrom, m_dragTo);
}
