/*
 * Gives the desktop's services their Windows names. Most functions forward to the Desktop
 * singleton and turn its optional results into a BOOL plus an out-parameter, and its QRects into
 * RECTs. The two conversions between screen pixels and Qt's logical coordinates work on
 * QGuiApplication's screens instead. They scale from each screen's top-left corner by its device
 * pixel ratio.
 */
#include "WinUser.h"

#include "Desktop.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace {

// A rectangle of screen pixels as a RECT.
RECT toRect(const QRect &area)
{
    // RECT's right and bottom lie one past the edge, while QRect's right() and bottom() are on it:
    // a 10×5 rectangle at (0,0) becomes {0, 0, 10, 5}.
    return {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

} // namespace

ATOM GlobalAddAtomA(const char *name)
{
    return Desktop::instance().atom(name);
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey,
                    const QString &description)
{
    return Desktop::instance().registerHotKey(window, id, modifiers, virtualKey, description);
}

BOOL UnregisterHotKey(HWND window, int id)
{
    return Desktop::instance().unregisterHotKey(window, id);
}

QString HotKeyGranted(HWND window, int id)
{
    return Desktop::instance().hotkeyGranted(window, id);
}

BOOL HotKeysAvailable()
{
    return Desktop::instance().can(Desktop::HasGlobalHotkeys);
}

WindowId GetDesktopWindow()
{
    return Desktop::instance().desktopWindow();
}

WindowId GetForegroundWindow()
{
    return Desktop::instance().foregroundWindow();
}

std::vector<QRect> VisibleWindowRects()
{
    return Desktop::instance().visibleWindows();
}

BOOL GetWindowRect(WindowId window, RECT *rect)
{
    const std::optional<QRect> area = Desktop::instance().windowRect(window);
    if (area && rect)
        *rect = toRect(*area);
    // FALSE both for a window the desktop does not know and for a null rect; nothing is written
    // then.
    return area && rect;
}

int GetSystemMetrics(int index)
{
    const QRect screen = Desktop::instance().screenRect();
    // Any index other than the two screen sizes gives 0.
    return index == SM_CXSCREEN ? screen.width() : index == SM_CYSCREEN ? screen.height() : 0;
}

RECT MonitorRectFromPoint(POINT point)
{
    return toRect(Desktop::instance().monitorAt(QPoint(point.x, point.y)));
}

// Qt keeps each screen's top-left corner in screen pixels and scales from there.
QPoint PhysicalToLogicalPoint(POINT point)
{
    const QPoint physical(point.x, point.y);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // A screen covers its logical size times the ratio, measured from the same corner: a
        // 1920×1080 screen at (0,0) with ratio 2 covers pixels up to 3840×2160, and pixel
        // (3000,1000) maps to (1500,500).
        if (QRect(g.topLeft(), (QSizeF(g.size()) * ratio).toSize()).contains(physical))
            return g.topLeft() + ((physical - g.topLeft()).toPointF() / ratio).toPoint();
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    // A point on no screen is divided by the primary screen's ratio, measured from the origin;
    // with no screen at all it is returned unchanged.
    return primary ? (physical.toPointF() / primary->devicePixelRatio()).toPoint() : physical;
}

RECT LogicalToPhysicalRect(const QRect &rect)
{
    // The screen is chosen by the rectangle's top-left corner alone. It falls back to the primary
    // screen, and without any screen there is no scaling.
    const QScreen *screen = QGuiApplication::screenAt(rect.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    const QPoint topLeft = origin + ((rect.topLeft() - origin).toPointF() * ratio).toPoint();
    // Width and height are truncated after scaling: with ratio 1.5, a width of 3 gives 4.
    return {topLeft.x(), topLeft.y(), topLeft.x() + int(rect.width() * ratio),
            topLeft.y() + int(rect.height() * ratio)};
}

BOOL GetCursorPos(POINT *point)
{
    const std::optional<QPoint> seen = Desktop::instance().pointer();
    if (seen && point)
        *point = {seen->x(), seen->y()};
    return seen && point;
}

BOOL SetCursorPos(int x, int y)
{
    return Desktop::instance().movePointer(QPoint(x, y));
}

QImage GetCursorImage()
{
    return Desktop::instance().cursorImage();
}

void ShowOverDesktop(HWND window)
{
    Desktop::instance().cover(window);
}

void ShowAsOrdinaryWindow(HWND window)
{
    Desktop::instance().uncover(window);
}

void BringBack(HWND window)
{
    Desktop::instance().bringBack(window);
}

void PinAboveOthers(HWND window)
{
    Desktop::instance().pinAbove(window);
}

BOOL IsIconic(HWND window)
{
    return Desktop::instance().isIconic(window);
}

BOOL WaitUntilIconic(HWND window, int timeoutMs)
{
    return Desktop::instance().waitUntilIconic(window, timeoutMs);
}

void FlushDisplay()
{
    Desktop::instance().flush();
}
