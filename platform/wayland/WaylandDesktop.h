#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

class QWidget;

// The desktop of a Wayland session, where no program may read the screen or the pointer: the
// screen's pictures come from the desktop's screenshot portal, the focused window's place from
// the compositor where it tells it, and the pointer's position from our own windows' events.
// Positions are screen pixels: the desktop's logical layout at the scale of the portal's
// pictures (that of its most finely scaled output), with the layout's top-left corner at 0, 0.
class WaylandDesktop : public QObject {
public:
    // Before the Qt application exists: runs it on its Wayland platform in a Wayland session,
    // unless the user chose a platform (QT_QPA_PLATFORM).
    static void chooseQtPlatform();
    // Null when the application does not run on Wayland.
    static WaylandDesktop *instance();

    QRect screenRect() const;
    // The output that shows `point`, or the nearest one.
    QRect monitorAt(QPoint point) const;
    // A new picture of the whole desktop; `interactive` lets the user pick what (a window, say)
    // in the desktop's own dialog. Null with `why` set when the portal could not give one.
    QImage screenshot(bool interactive, QString *why);
    // Copies `area` of a new picture of the desktop into `dst` at `to`; off the desktop: black.
    bool grab(const QRect &area, QImage &dst, QPoint to);
    // Copies `area` of `from` into `dst` at `to`; what lies outside `from` comes out black.
    static void copyArea(const QImage &from, const QRect &area, QImage &dst, QPoint to);

    // Windows as this desktop lets us know them: the whole desktop, the focused window where the
    // compositor tells its place, or else the one the user picks in the portal's dialog.
    enum Window : quint32 { Desktop = 1, Focused, Picked };
    // Finds the foreground window anew; 0 when there is none (or the user cancelled the pick).
    quint32 foregroundWindow();
    // Its rectangle in screen pixels, decorations included.
    std::optional<QRect> windowRect(quint32 window) const;
    // The other programs' windows shown now, topmost first, in screen pixels, where the
    // compositor tells them; else none.
    std::vector<QRect> visibleWindows() const;
    // What the user picked, as the portal showed it.
    QImage pickedWindow() const { return m_picked; }

    // The last position our full-screen windows saw the pointer at.
    std::optional<QPoint> pointer() const { return m_pointer; }
    // Makes the pointer seem to move there: our full-screen window under it sees the move.
    bool movePointer(QPoint point);
    // Shows `window` full screen above the others, on the output at the layout's corner.
    void cover(QWidget *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WaylandDesktop();
    // Logical desktop coordinates (Qt's screen geometries) to screen pixels and back.
    QRect layout() const;
    qreal scale() const;
    // The focused window with its decorations, where the compositor tells it.
    std::optional<QRect> focusedWindow() const;
    // A rectangle of the compositor's (logical desktop coordinates) in screen pixels.
    QRect toScreen(const QRect &logical) const;

    std::optional<QPoint> m_pointer;
    std::optional<QRect> m_focused;
    QImage m_picked;
};
