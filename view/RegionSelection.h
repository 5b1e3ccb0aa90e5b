#pragma once

#include "platform/gdi/WinGdi.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <vector>

class CPravikView;
class QKeyEvent;

// Region selection on the frozen screen that the view shows in capture mode: the crosshair, the
// outline of the window under the pointer, the selection's outline and its size label, drawn
// inverted onto the view's surface over the snapshot. Two clicks (or Return and Space where the
// pointer is) mark the corners, a double-click takes the window or, outside all windows, the
// monitor; Esc or the right button drops a selection begun, else cancels; O asks for the text.
// It reports what was chosen and decides nothing else.
class RegionSelection : public QObject {
    Q_OBJECT

public:
    explicit RegionSelection(CPravikView *view);

    // The other programs' windows (screen pixels, topmost first), read once as the selection
    // starts. Before the first click the one under the pointer is outlined, and a double-click
    // takes it (outside them all, the monitor).
    void SetWindowsToSnap(std::vector<QRect> windows);
    // The topmost of them under `p`, clipped to the screen; empty for none.
    QRect WindowAt(POINT p) const;
    // That window, or where none is, the monitor under `p`: what a double-click takes.
    QRect WindowOrMonitorAt(POINT p) const;
    // The window outlined now; empty for none.
    QRect OutlinedWindow() const { return m_outlined; }

    // Draws what the selection shows with the pointer at `pointer` on `dc`, over the snapshot
    // just drawn there.
    void Draw(HDC dc, POINT pointer);
    void DrawCrossLines(int x, int y);
    void DrawSelection(HDC dc, POINT from, POINT to);
    void EraseSelection(HDC dc, POINT from, POINT to);
    // Where the size label of a selection from `from` to `to` goes: centred when the outline is
    // more than 100 wide and 40 high, else just beyond its larger corner, kept on the screen.
    static QRect LabelRect(POINT from, POINT to, SIZE extent, SIZE screen);

    void OnMouseMove(POINT point);
    void OnLButtonDown(POINT point);
    void OnRButtonDown();
    // Esc is a right click, Return and Space a left click at `pointer`, the arrows move the
    // pointer by a screen pixel (ten with Shift), O asks for the text: a selection can be made
    // exactly without the mouse. False for any other key.
    bool OnKey(const QKeyEvent *event, POINT pointer);

    POINT m_ptStart = {0, 0};
    POINT m_ptEnd = {0, 0};
    POINT m_ptLast = {0, 0};
    BOOL m_bDrawn = FALSE;
    BOOL m_bStarted = FALSE;

signals:
    // A rectangle of the screen chosen with two clicks (screen pixels; the larger corner's row
    // and column are not part of it); a window or monitor chosen with a double-click.
    void RectangleSelected(const QRect &area);
    void WindowSelected(const QRect &area);
    void Cancelled();
    // The text of `area` asked for: the selection so far, else the window or monitor under the
    // pointer. The selection is over.
    void TextAsked(const QRect &area);

private:
    // Outlines `window` on `dc` and labels it with its size, or takes that away again (the
    // frozen screen comes back there).
    void DrawWindowOutline(HDC dc, const QRect &window);
    void EraseWindowOutline(HDC dc, const QRect &window);
    // Outlines the window under `p` instead of the one outlined so far, if it is another.
    void OutlineWindowAt(HDC dc, POINT p);
    // The text of the selection so far, else of the window or monitor under `pointer`.
    void AskText(POINT pointer);
    // The frozen screen the selection is drawn over.
    HDC Snapshot() const;

    CPravikView *m_view;
    std::vector<QRect> m_windows;
    QRect m_outlined;
    // What a second click at the first one's spot, soon enough, takes; and how long ago it was.
    QRect m_doubleClickTarget;
    QElapsedTimer m_sinceFirstClick;
};
