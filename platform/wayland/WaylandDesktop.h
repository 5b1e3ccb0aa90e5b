#pragma once

#include "platform/desktop/Desktop.h"

#include <QObject>
#include <QPointer>
#include <memory>

class LayerShell;
class PortalShortcuts;
class ScreenCopy;

// The desktop of a Wayland session, where programs may not read the pointer and most may not
// read the screen: the screen's pictures come from the compositor's screen copy where it offers
// one (wlroots' compositors), else from the desktop's screenshot portal; the focused window's
// place from the compositor where it tells it (else the user picks the window in the portal's
// dialog), the pointer's position from our own windows' events, hotkeys from the
// global-shortcuts portal.
// Screen pixels are the desktop's logical layout at the scale of its most finely scaled output
// (that of the portal's pictures), with the layout's top-left corner at 0, 0.
class WaylandDesktop : public QObject, public Desktop {
public:
    WaylandDesktop();
    ~WaylandDesktop() override;
    // Whether the compositor copies the screen for us, so that a capture needs none of Qt's
    // display. The connection made to find out is the one the desktop then uses.
    static bool readsScreenItself();

    QString name() const override { return QStringLiteral("wayland"); }
    unsigned capabilities() const override;
    QRect screenRect() const override;
    std::vector<QRect> monitors() const override;
    // Through a new picture of the whole desktop.
    bool grab(const QRect &area, QImage &dst, QPoint to) override;

    Window desktopWindow() const override { return WholeDesktop; }
    // The focused window where the compositor tells its place; else the one the user will pick.
    Window foregroundWindow() override;
    std::optional<QRect> windowRect(Window window) override;
    std::vector<QRect> visibleWindows() override;
    Shot snapshot(Window window, bool clientOnly) override;

    // The last position our full-screen windows saw the pointer at (the middle of the covered
    // output until they have seen it).
    std::optional<QPoint> pointer() override { return m_pointer; }
    // Makes the pointer seem to move there: our full-screen window under it sees the move.
    bool movePointer(QPoint point) override;
    // Full screen above the others, on the output at the layout's corner.
    void cover(QWidget *window) override;
    // Every output: a window can be full screen on one only. The output at the layout's corner
    // first.
    std::vector<CoverPart> coverParts() const override;
    // Shown anew, never minimised first: a Wayland client cannot restore itself.
    void bringBack(QWidget *window) override;
    // On the compositor's layer shell, where it has one.
    std::unique_ptr<OverlaySurface> overlay(QWidget *widget, QPoint at) override;
    // Until the compositor has done what our windows asked (a hidden one is off the screen
    // before the screen is copied).
    void flush() override;
    bool connectionLost() const override;

    bool registerHotKey(QWidget *window, int id, unsigned modifiers, unsigned virtualKey,
                        const QString &description) override;
    bool unregisterHotKey(QWidget *window, int id) override;
    QString hotkeyGranted(QWidget *window, int id) override;
    void chooseHotkeys(QWidget *window) override;

    QStringList clipboardHelperOptions() const override { return {QStringLiteral("--wayland")}; }
    bool copiesThroughHelper() const override { return true; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Windows as this desktop lets us know them.
    enum : Window { WholeDesktop = 1, Focused, Picked };

    // A new picture of the whole desktop, or of what the user picks (a window, say) in the
    // desktop's own dialog.
    enum class Subject { WholeDesktop, UsersPick };
    Shot screenshot(Subject subject);
    // The outputs in logical desktop coordinates: as the screen copy saw them at its last copy,
    // else Qt's screens.
    std::vector<QRect> outputs() const;
    // Logical desktop coordinates to screen pixels.
    QRect layout() const;
    qreal scale() const;
    QRect toScreen(const QRect &logical) const;
    // The desktop's shortcuts portal, asked for once; null where there is none.
    PortalShortcuts *shortcuts() const;

    std::unique_ptr<ScreenCopy> m_copy;
    std::optional<QPoint> m_pointer;
    std::optional<QRect> m_focused;
    std::optional<QRect> m_picked;
    mutable QPointer<PortalShortcuts> m_shortcuts;
    mutable bool m_askedForShortcuts = false;
    // Made with the first overlay asked for; it ends with the application, after the widgets
    // whose surfaces it made.
    QPointer<LayerShell> m_layers;
    bool m_askedForLayers = false;
};
