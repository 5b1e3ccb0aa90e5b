#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

class LayerSurface;
class QSocketNotifier;
class QWidget;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xdg_wm_base;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwlr_layer_shell_v1;

// The desktop's overlay layer where the compositor offers wlroots' layer shell (sway, Hyprland,
// river, KDE Plasma): surfaces above every window, full-screen ones too, placed by us, on a
// Wayland connection of our own beside Qt's. Each surface shows a hidden widget of ours and hands
// it the seat's pointer and keys as Qt events, so the widget works as if Qt showed it.
class LayerShell : public QObject {
public:
    // Null where there is no Wayland display or it has no layer shell.
    static LayerShell *instance();
    ~LayerShell() override;

    // A surface on the overlay layer for `widget`, on the output under the widget's top-left
    // corner; it shows the widget once placed (LayerSurface::place).
    std::unique_ptr<LayerSurface> overlay(QWidget *widget);
    // A popup of `parent` showing `widget`, its corner at `anchor` in the parent's coordinates
    // (moved by the compositor to stay on the output), with the pointer and keys while it is
    // open. Null when no press of ours is there to open it with.
    std::unique_ptr<LayerSurface> popup(QWidget *widget, LayerSurface &parent, const QRect &anchor);

    struct Output {
        std::uint32_t name = 0; // the registry's
        wl_output *output = nullptr;
        QString connector; // as Qt's screens are named
    };

private:
    friend class LayerSurface;
    LayerShell() = default;
    bool connect();
    void dispatch();
    // Sends what is waiting to go; false when the connection is lost.
    bool flush();
    void forget(LayerSurface *surface);
    wl_output *outputNamed(const QString &connector) const;

    // The seat's input, to the surface under the pointer or with the keys.
    void setSeatCapabilities(std::uint32_t capabilities);
    // Where the pointer is on the surface it is over (wl_fixed_t), as a Qt move.
    void pointerMotion(int x, int y);
    void pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                       bool pressed);
    void pointerWheel();
    void key(std::uint32_t key, bool pressed);
    Qt::KeyboardModifiers modifiers() const;

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_layer_shell_v1 *m_layerShell = nullptr;
    std::uint32_t m_layerShellVersion = 0;
    xdg_wm_base *m_wmBase = nullptr;
    wl_seat *m_seat = nullptr;
    wl_pointer *m_pointer = nullptr;
    wl_keyboard *m_keyboard = nullptr;
    std::vector<std::unique_ptr<Output>> m_outputs;
    QSocketNotifier *m_notifier = nullptr;

    QHash<wl_surface *, LayerSurface *> m_surfaces;
    LayerSurface *m_pointerFocus = nullptr;
    LayerSurface *m_keyboardFocus = nullptr;
    QPointF m_pointerAt; // on the focused surface, logical
    Qt::MouseButtons m_buttons;
    std::uint32_t m_lastPress = 0; // the serial a popup's grab needs
    // For double-clicks: the last press's button, time and place.
    Qt::MouseButton m_lastButton = Qt::NoButton;
    std::uint32_t m_lastPressTime = 0;
    QPointF m_lastPressAt;
    LayerSurface *m_lastPressOn = nullptr;
    double m_wheel = 0; // a frame's wheel motion not yet handed on, in notches
    bool m_wheelDiscrete = false;

    xkb_context *m_xkb = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_keyState = nullptr;
};
