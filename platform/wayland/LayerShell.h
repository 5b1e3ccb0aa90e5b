#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class LayerSurface;
class QSocketNotifier;
class QWidget;
class SeatInput;
class WaylandGlobals;
struct wl_compositor;
struct wl_output;
struct wl_shm;
struct wl_surface;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;

// The desktop's overlay layer where the compositor offers wlroots' layer shell (sway, Hyprland,
// river, KDE Plasma): surfaces above every window, full-screen ones too, placed by us, on a
// Wayland connection of our own beside Qt's. Each surface shows a hidden widget of ours and hands
// it the seat's pointer and keys as Qt events, so the widget works as if Qt showed it.
class LayerShell : public QObject {
public:
    // A child of `parent`, which is to outlive the surfaces it makes; null where there is no
    // Wayland display or it has no layer shell.
    static LayerShell *connect(QObject *parent);
    ~LayerShell() override;

    // A surface on the overlay layer for `widget`, on the output that shows `at` (Qt's logical
    // coordinates); it shows the widget once placed (LayerSurface::place).
    std::unique_ptr<LayerSurface> overlay(QWidget *widget, QPoint at);
    // A popup of `parent` showing `widget`, its corner at `anchor` in the parent's coordinates
    // (moved by the compositor to stay on the output), with the pointer and keys while it is
    // open. Null when no press of ours is there to open it with.
    std::unique_ptr<LayerSurface> popup(QWidget *widget, LayerSurface &parent, const QRect &anchor);

    struct Output {
        std::uint32_t name = 0; // the registry's
        wl_output *output = nullptr;
        QString connector; // as Qt's screens are named
        ~Output();
    };

private:
    friend class LayerSurface;
    LayerShell();
    bool connectToCompositor();
    void dispatch();
    // Sends what is waiting to go; false when the connection is lost.
    bool flush();
    void forget(LayerSurface *surface);
    wl_output *outputNamed(const QString &connector) const;

    // Declared first, so that what was bound on it goes before it.
    std::unique_ptr<WaylandGlobals> m_globals;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_layer_shell_v1 *m_layerShell = nullptr;
    std::uint32_t m_layerShellVersion = 0;
    xdg_wm_base *m_wmBase = nullptr;
    std::unique_ptr<SeatInput> m_input;
    std::vector<std::unique_ptr<Output>> m_outputs;
    QSocketNotifier *m_notifier = nullptr;
    QHash<wl_surface *, LayerSurface *> m_surfaces;
};
