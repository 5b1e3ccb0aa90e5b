#pragma once

#include "platform/desktop/Desktop.h"

#include <memory>
#include <xcb/xcb.h>

class GlobalHotkeys;
class ScreenGrabber;

// An X server's desktop: the root window is the whole desktop, windows are X windows, the
// screen is read through MIT-SHM, hotkeys are passive key grabs on the root.
class X11Desktop : public Desktop {
public:
    // Null when no X server answers (Qt's connection, or one of our own without Qt's display).
    static X11Desktop *create();
    ~X11Desktop() override;

    QString name() const override { return QStringLiteral("x11"); }
    unsigned capabilities() const override;
    QRect screenRect() const override;
    std::vector<QRect> monitors() const override;
    bool grab(const QRect &area, QImage &dst, QPoint to) override;
    QImage allocate(QSize size) override;
    void expectOneGrab() override;

    Window desktopWindow() const override { return m_root; }
    Window foregroundWindow() override;
    std::optional<QRect> windowRect(Window window) override;
    std::optional<QRect> clientRect(Window window) override;
    std::vector<QRect> visibleWindows() override;
    Shot snapshot(Window window, bool clientOnly) override;

    std::optional<QPoint> pointer() override;
    bool movePointer(QPoint point) override;
    bool scrollWheel(QPoint at, int clicks) override;
    QImage cursorImage() override;

    Qt::WindowFlags coverFlags() const override;
    void pinAbove(QWidget *window) override;
    bool isIconic(QWidget *window) override;
    bool waitUntilIconic(QWidget *window, int timeoutMs) override;
    void flush() override;
    bool connectionLost() const override;

    std::uint32_t atom(const char *name) override;
    bool registerHotKey(QWidget *window, int id, unsigned modifiers, unsigned virtualKey,
                        const QString &description) override;
    bool unregisterHotKey(QWidget *window, int id) override;

    bool clipboardManagerRuns() override;
    ClipboardOffer *clipboardOffer(QObject *parent) override;
    LockKeyState *lockKeys(QObject *parent) override;

private:
    explicit X11Desktop(xcb_connection_t *connection);
    // Made at first use: a run that never grabs (or never holds keys) asks the server nothing.
    ScreenGrabber &grabber() const;
    GlobalHotkeys &hotkeys();
    // The window's geometry in root coordinates, with its border or inside it.
    enum class Extent { WithBorder, Inside };
    std::optional<QRect> rootGeometry(xcb_window_t window, Extent extent) const;
    // The window manager's frame around `window`: its ancestor that is a child of the root.
    xcb_window_t topLevelOf(xcb_window_t window) const;

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    mutable std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    // Where WM_STATE changes are heard while we wait for the window manager (Qt's own
    // connection is read by Qt's event thread).
    xcb_connection_t *m_watcher = nullptr;
};
