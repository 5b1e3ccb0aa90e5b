#include "SelectionFrame.h"

#include <algorithm>

void SelectionFrame::Clear()
{
    m_rect = QRect();
    m_part.reset();
}

void SelectionFrame::Span(QPoint from, QPoint to)
{
    m_rect = QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                   QPoint(std::max(from.x(), to.x()) - 1, std::max(from.y(), to.y()) - 1)) &
             m_screen;
    if (m_rect.isEmpty())
        m_rect = QRect();
}

void SelectionFrame::Set(const QRect &rect)
{
    m_rect = rect.normalized() & m_screen;
    if (m_rect.isEmpty())
        m_rect = QRect();
}

QVector<QRect> SelectionFrame::Handles(int half) const
{
    if (m_rect.isEmpty())
        return {};
    // On the outline's pixels: the right and bottom sides are the last column and row.
    const QRect &r = m_rect;
    const int midX = r.left() + r.width() / 2, midY = r.top() + r.height() / 2;
    QVector<QRect> handles;
    for (const QPoint at :
         {r.topLeft(), QPoint(midX, r.top()), r.topRight(), QPoint(r.right(), midY),
          r.bottomRight(), QPoint(midX, r.bottom()), r.bottomLeft(), QPoint(r.left(), midY)})
        handles << QRect(at - QPoint(half, half), QSize(2 * half + 1, 2 * half + 1));
    return handles;
}

SelectionFrame::Part SelectionFrame::PartAt(QPoint point, int half) const
{
    const QVector<QRect> handles = Handles(half);
    for (int i = 0; i < handles.size(); ++i)
        if (handles[i].contains(point))
            return Part(i);
    return m_rect.contains(point) ? Part::Inside : Part::None;
}

void SelectionFrame::Begin(Part part, QPoint point)
{
    if (part == Part::None || m_rect.isEmpty())
        return;
    m_part = part;
    m_from = point;
    m_before = m_rect;
}

void SelectionFrame::Drag(QPoint to)
{
    if (!m_part)
        return;
    const QPoint d = to - m_from;
    if (*m_part == Part::Inside) {
        m_rect = m_before;
        MoveBy(d.x(), d.y());
        return;
    }
    // The edges as lines between pixels: left and top before the first pixel, right and bottom
    // after the last, so that a side dragged past the opposite one turns the selection over.
    const int h = int(*m_part);
    int left = m_before.left(), top = m_before.top();
    int right = m_before.right() + 1, bottom = m_before.bottom() + 1;
    if (h == 0 || h == 6 || h == 7)
        left += d.x();
    if (h >= 2 && h <= 4)
        right += d.x();
    if (h <= 2)
        top += d.y();
    if (h >= 4 && h <= 6)
        bottom += d.y();
    // Never thinner than a pixel: the side dragged onto the other stays one pixel short of it.
    if (left == right)
        (h == 0 || h == 6 || h == 7) ? --left : ++right;
    if (top == bottom)
        h <= 2 ? --top : ++bottom;
    Span(QPoint(left, top), QPoint(right, bottom));
}

void SelectionFrame::End()
{
    m_part.reset();
}

void SelectionFrame::MoveBy(int dx, int dy)
{
    if (m_rect.isEmpty())
        return;
    const int x = std::clamp(m_rect.left() + dx, m_screen.left(),
                             std::max(m_screen.left(), m_screen.right() + 1 - m_rect.width()));
    const int y = std::clamp(m_rect.top() + dy, m_screen.top(),
                             std::max(m_screen.top(), m_screen.bottom() + 1 - m_rect.height()));
    m_rect.moveTo(x, y);
}
