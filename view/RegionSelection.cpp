/*
 * Draws and tracks the capture-mode selection on the view's surface: a crosshair that follows the
 * pointer, a solid outline of the window under it, and after a first left click a rubber-band
 * rectangle labelled with its size. The crosshair and rectangle are drawn with an inverting pen,
 * so drawing the same shape again erases it. The labels and the window outline are opaque and are
 * erased by copying pixels back from the document's memory DC. m_bStarted records a first click,
 * m_bDrawn whether the last shape is still on the surface, and m_ptLast where it was drawn.
 * Finished selections, text requests and cancelling leave through signals.
 */
#include "RegionSelection.h"

#include "CPravikView.h"

#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/WinUser.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

RegionSelection::RegionSelection(CPravikView *view) : m_view(view) {}

HDC RegionSelection::Snapshot() const
{
    // The erase functions copy from this DC, so it must hold the pixels the surface showed before
    // anything was drawn over them.
    return m_view->GetDocument()->m_hMemDC;
}

namespace {

// The crosshair pen selected and R2_NOTXORPEN set on `dc` while `draw` runs.
template <class Draw> void WithCrosshairPen(HDC dc, Draw draw)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN old = SelectObject(dc, pen);
    // With a black pen, R2_NOTXORPEN inverts every pixel it touches, so drawing a line twice
    // restores it.
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    draw();
    SetROP2(dc, oldRop);
    // The old pen is put back before the new one is deleted, because the new pen must not be
    // deleted while it is still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

void RegionSelection::Draw(HDC dc, POINT pointer)
{
    // Redraws the whole current state and sets m_bDrawn, so the next pointer move erases this
    // drawing first. The crosshair goes through the view's own DC, not `dc`.
    m_ptLast = pointer;
    WithCrosshairPen(dc, [&] {
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextColor(dc, RGB(255, 255, 255));
        if (m_bStarted) {
            DrawSelection(dc, m_ptStart, m_ptLast);
        } else {
            if (!m_outlined.isEmpty())
                DrawWindowOutline(dc, m_outlined);
            DrawCrossLines(m_ptLast.x, m_ptLast.y);
        }
    });
    m_bDrawn = TRUE;
}

void RegionSelection::DrawCrossLines(int x, int y)
{
    // The lines span the primary screen's full width and height.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HDC dc = m_view->GetDC();
    // Four segments, each without its end point: the pointer's own pixel is inverted twice.
    WithCrosshairPen(dc, [&] {
        const POINT segments[4][2] = {
            {{0, y}, {x, y}}, {{x, y}, {sw, y}}, {{x, 0}, {x, y}}, {{x, y}, {x, sh}}};
        for (const auto &s : segments) {
            MoveToEx(dc, s[0].x, s[0].y, nullptr);
            LineTo(dc, s[1].x, s[1].y);
        }
    });
    m_view->ReleaseDC(dc);
}

QRect RegionSelection::LabelRect(POINT from, POINT to, SIZE extent, SIZE screen)
{
    const int dx = to.x - from.x, dy = to.y - from.y;
    int x, y;
    if (std::abs(dx) > 100 && std::abs(dy) > 40) {
        // A selection wider than 100 and taller than 40 gets its label centred; for example, from
        // (10,10) to (300,200) with a label of 80 x 16 puts it at (115,97).
        x = from.x + dx / 2 - extent.cx / 2;
        y = from.y + dy / 2 - extent.cy / 2;
    } else {
        // Otherwise the label goes just past the far corner and flips left or up when it would
        // leave the screen; for example, on a 1920-wide screen, x = 1901 + 80 exceeds the width,
        // so x becomes 1900 - 80 = 1820.
        x = std::max(from.x, to.x) + 1;
        y = std::max(from.y, to.y) + 1;
        if (x + extent.cx > screen.cx)
            x = std::max(from.x, to.x) - extent.cx;
        if (y + extent.cy > screen.cy)
            y = std::max(from.y, to.y) - extent.cy;
    }
    return QRect(x, y, extent.cx, extent.cy);
}

static void drawOutline(HDC dc, POINT from, POINT to)
{
    // LineTo leaves out each end pixel, so for distinct corners each outline pixel, corners
    // included, is inverted exactly once.
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, from.x, to.y);
    LineTo(dc, to.x, to.y);
    LineTo(dc, to.x, from.y);
    LineTo(dc, from.x, from.y);
}

static QString labelText(POINT from, POINT to)
{
    return CPravikView::SizeText(to.x - from.x, to.y - from.y);
}

static QRect labelRectIn(HDC dc, POINT from, POINT to)
{
    SIZE extent;
    // The label is measured in the DC's current font, and its placement is judged against the
    // primary screen's size.
    GetTextExtentPoint32(dc, labelText(from, to), &extent);
    return RegionSelection::LabelRect(
        from, to, extent, {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

void RegionSelection::DrawSelection(HDC dc, POINT from, POINT to)
{
    // Callers select the inverting pen and set white-on-black text, so the outline inverts while
    // the label is drawn opaque.
    drawOutline(dc, from, to);
    const QRect label = labelRectIn(dc, from, to);
    TextOut(dc, label.x(), label.y(), labelText(from, to));
}

void RegionSelection::EraseSelection(HDC dc, POINT from, POINT to)
{
    // It must get the same corners as the DrawSelection it undoes, or the inversion leaves traces.
    drawOutline(dc, from, to);
    // The label is not inverted: the snapshot is copied back over it, which also mends the
    // outline pixels it covered.
    const QRect label = labelRectIn(dc, from, to);
    BitBlt(dc, label.x(), label.y(), label.width(), label.height(), Snapshot(), label.x(),
           label.y(), SRCCOPY);
}

void RegionSelection::SetWindowsToSnap(std::vector<QRect> windows)
{
    // Windows are clipped to the primary screen, and those entirely off it are dropped. The list
    // order is kept, so WindowAt gives the earliest of overlapping windows.
    const QRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    m_windows.clear();
    for (const QRect &window : windows)
        if (const QRect shown = window & screen; !shown.isEmpty())
            m_windows.push_back(shown);
    // This forgets the outlined window without erasing its outline.
    m_outlined = QRect();
}

QRect RegionSelection::WindowAt(POINT p) const
{
    for (const QRect &window : m_windows)
        if (window.contains(p.x, p.y))
            return window;
    // An empty rectangle means no window contains the point.
    return {};
}

QRect RegionSelection::WindowOrMonitorAt(POINT p) const
{
    if (const QRect window = WindowAt(p); !window.isEmpty())
        return window;
    const RECT monitor = MonitorRectFromPoint(p);
    // RECT's right and bottom are exclusive, while this QRect constructor takes inclusive corners;
    // for example, a monitor of 0,0,1920,1080 becomes 1920 x 1080 at the origin.
    return QRect(QPoint(monitor.left, monitor.top), QPoint(monitor.right - 1, monitor.bottom - 1));
}

namespace {

// The outline of the window under the pointer: solid and thicker than the selection's inverted
// line, so the two are never taken for each other.
const COLORREF kWindowOutline = RGB(0, 150, 255);
constexpr int kWindowOutlineWidth = 3;

QString windowLabelText(const QRect &window)
{
    return CPravikView::SizeText(window.width(), window.height());
}

// Inside the window's top-left corner, within the outline.
QRect windowLabelRect(HDC dc, const QRect &window)
{
    SIZE extent;
    GetTextExtentPoint32(dc, windowLabelText(window), &extent);
    // The box is 6 wider and 2 taller than the text, which DrawWindowOutline draws at +3,+1, so
    // the text has 3 pixels of padding at the sides and 1 at the top and bottom.
    return QRect(window.left() + kWindowOutlineWidth, window.top() + kWindowOutlineWidth,
                 extent.cx + 6, extent.cy + 2);
}

// The outline's four sides.
std::array<QRect, 4> outlineSides(const QRect &w)
{
    // The thickness is capped by the window's size, so the sides of a window narrower than 3
    // pixels stay inside it.
    const int t = std::min({kWindowOutlineWidth, w.width(), w.height()});
    return {
        QRect(w.left(), w.top(), w.width(), t), QRect(w.left(), w.bottom() - t + 1, w.width(), t),
        QRect(w.left(), w.top(), t, w.height()), QRect(w.right() - t + 1, w.top(), t, w.height())};
}

} // namespace

void RegionSelection::DrawWindowOutline(HDC dc, const QRect &window)
{
    HBRUSH brush = CreateSolidBrush(kWindowOutline);
    HBRUSH oldBrush = SelectObject(dc, brush);
    for (const QRect &side : outlineSides(window))
        PatBlt(dc, side.x(), side.y(), side.width(), side.height(), PATCOPY);
    const QRect label = windowLabelRect(dc, window);
    PatBlt(dc, label.x(), label.y(), label.width(), label.height(), PATCOPY);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    const COLORREF oldBack = SetBkColor(dc, kWindowOutline);
    const COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255));
    TextOut(dc, label.x() + 3, label.y() + 1, windowLabelText(window));
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
}

void RegionSelection::EraseWindowOutline(HDC dc, const QRect &window)
{
    HDC snapshot = Snapshot();
    for (const QRect &part : outlineSides(window))
        BitBlt(dc, part.x(), part.y(), part.width(), part.height(), snapshot, part.x(), part.y(),
               SRCCOPY);
    const QRect label = windowLabelRect(dc, window);
    // The label box is measured again in `dc`'s font, so it matches what DrawWindowOutline painted
    // only while that font is unchanged.
    BitBlt(dc, label.x(), label.y(), label.width(), label.height(), snapshot, label.x(), label.y(),
           SRCCOPY);
}

void RegionSelection::OutlineWindowAt(HDC dc, POINT p)
{
    const QRect window = WindowAt(p);
    // Nothing is redrawn while the pointer stays over the same window, or over no window.
    if (window == m_outlined)
        return;
    if (!m_outlined.isEmpty())
        EraseWindowOutline(dc, m_outlined);
    m_outlined = window;
    if (!window.isEmpty())
        DrawWindowOutline(dc, window);
}

void RegionSelection::OnMouseMove(POINT p)
{
    // An unmoved pointer would erase and redraw the same shapes for nothing.
    if (p.x == m_ptLast.x && p.y == m_ptLast.y)
        return;
    HDC dc = m_view->GetDC();
    if (m_bStarted) {
        WithCrosshairPen(dc, [&] {
            SetBkColor(dc, RGB(0, 0, 0));
            SetTextColor(dc, RGB(255, 255, 255));
            if (m_bDrawn)
                EraseSelection(dc, m_ptStart, m_ptLast);
            DrawSelection(dc, m_ptStart, p);
        });
    } else {
        if (m_bDrawn)
            DrawCrossLines(m_ptLast.x, m_ptLast.y);
        OutlineWindowAt(dc, p);
        DrawCrossLines(p.x, p.y);
    }
    m_bDrawn = TRUE;
    // The colour as the screen now shows it, after the new drawing.
    AfxGetApp()->MoveInfoWindow(p.x, p.y, GetPixel(dc, p.x, p.y), m_bStarted ? 2 : 1);
    m_ptLast = p;
    m_view->ReleaseDC(dc);
}

void RegionSelection::OnLButtonDown(POINT p)
{
    if (!m_bStarted) {
        // The crosshair and the window's outline go; the selection's outline comes with the next
        // pointer move. A double-click here takes that window, or outside all windows the
        // monitor.
        if (m_bDrawn)
            DrawCrossLines(m_ptLast.x, m_ptLast.y);
        // The double-click target is taken at the first press, so a double-click selects what lay
        // under that press.
        m_doubleClickTarget = WindowOrMonitorAt(p);
        m_sinceFirstClick.start();
        if (!m_outlined.isEmpty()) {
            HDC dc = m_view->GetDC();
            EraseWindowOutline(dc, std::exchange(m_outlined, QRect()));
            m_view->ReleaseDC(dc);
        }
        m_ptStart = p;
        m_ptLast = p;
        m_bStarted = TRUE;
        m_bDrawn = FALSE;
        return;
    }
    // A double-click needs the second press on the very same pixel, within the platform's
    // double-click interval.
    const bool doubleClick =
        p.x == m_ptStart.x && p.y == m_ptStart.y && m_sinceFirstClick.isValid() &&
        m_sinceFirstClick.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (doubleClick) {
        m_ptStart = {m_doubleClickTarget.left(), m_doubleClickTarget.top()};
        // QRect's right and bottom are inclusive, hence + 1; for example, a window of 400 x 300 at
        // (100,50) ends at (500,350), and the area is 400 x 300 again.
        p = {m_doubleClickTarget.right() + 1, m_doubleClickTarget.bottom() + 1};
    } else if (p.x == m_ptStart.x || p.y == m_ptStart.y) {
        // A second click in the start point's row or column would make an empty picture.
        return;
    }
    m_ptEnd = p;
    m_bStarted = FALSE;
    m_bDrawn = FALSE;
    // The area runs between the two clicks with the end pixel left out; for example, (300,200) and
    // (100,50) give 200 x 150 at (100,50).
    const QRect area(QPoint(std::min(m_ptStart.x, m_ptEnd.x), std::min(m_ptStart.y, m_ptEnd.y)),
                     QSize(std::abs(m_ptStart.x - m_ptEnd.x), std::abs(m_ptStart.y - m_ptEnd.y)));
    if (doubleClick)
        emit WindowSelected(area);
    else
        emit RectangleSelected(area);
}

void RegionSelection::OnRButtonDown()
{
    HDC dc = m_view->GetDC();
    // Right-clicking during a rectangle only drops the rectangle and returns to the crosshair; a
    // right-click after that emits Cancelled.
    if (m_bStarted) {
        m_bStarted = FALSE;
        m_bDrawn = FALSE;
        WithCrosshairPen(dc, [&] { EraseSelection(dc, m_ptStart, m_ptLast); });
    } else {
        emit Cancelled();
    }
    m_view->ReleaseDC(dc);
}

bool RegionSelection::OnKey(const QKeyEvent *event, POINT pointer)
{
    // Shift makes the arrow keys move the system pointer 10 pixels at a time instead of 1.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    POINT p;
    switch (event->key()) {
    case Qt::Key_Escape:
        OnRButtonDown();
        return true;
    case Qt::Key_O:
        AskText(pointer);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Keys make single clicks only: two of them are never a double-click.
        m_sinceFirstClick.invalidate();
        OnLButtonDown(pointer);
        m_sinceFirstClick.invalidate();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (GetCursorPos(&p)) {
            const int key = event->key();
            SetCursorPos(p.x + (key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0),
                         p.y + (key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0));
        }
        return true;
    default:
        return false;
    }
}

void RegionSelection::AskText(POINT pointer)
{
    // During a rectangle the area spans the start point and the pointer, both inclusive; otherwise
    // it is the window, or else the monitor, under the pointer.
    const QRect area =
        m_bStarted
            ? QRect(QPoint(m_ptStart.x, m_ptStart.y), QPoint(pointer.x, pointer.y)).normalized()
            : WindowOrMonitorAt(pointer);
    // The selection ends without erasing what is drawn.
    m_bStarted = FALSE;
    m_bDrawn = FALSE;
    emit TextAsked(area);
}
