#pragma once

#include <QPointF>
#include <Qt>
#include <cstdint>
#include <functional>

class QWidget;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// The seat's pointer and keys on a Wayland connection of our own, told to the widget that a
// surface of ours shows as Qt tells a window's widget: moves, presses and releases, the second
// press of a double-click, the right button's context menu, whole notches of the wheel, leaving,
// and the keys with their text under the keyboard's layout.
class SeatInput {
public:
    // Takes `seat`; `widgetOf` names the widget a surface shows (null for none of ours).
    SeatInput(wl_seat *seat, std::function<QWidget *(wl_surface *)> widgetOf);
    ~SeatInput();
    SeatInput(const SeatInput &) = delete;
    SeatInput &operator=(const SeatInput &) = delete;

    wl_seat *seat() const { return m_seat; }
    // The serial of the last press, which a popup's grab needs; 0 before the first.
    std::uint32_t lastPress() const { return m_lastPress; }
    // `surface` is going: nothing more is told of it.
    void forget(wl_surface *surface);

private:
    void setCapabilities(std::uint32_t capabilities);
    QWidget *widgetOf(wl_surface *surface) const;
    // Where the pointer is on the surface it is over (wl_fixed_t), as a Qt move.
    void pointerMotion(int x, int y);
    void pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                       bool pressed);
    void pointerWheel();
    void key(std::uint32_t key, bool pressed);
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    Qt::KeyboardModifiers modifiers() const;

    wl_seat *m_seat;
    std::function<QWidget *(wl_surface *)> m_widgetOf;
    wl_pointer *m_pointer = nullptr;
    wl_keyboard *m_keyboard = nullptr;
    wl_surface *m_pointerFocus = nullptr;
    wl_surface *m_keyboardFocus = nullptr;
    QPointF m_pointerAt; // on the focused surface, logical
    Qt::MouseButtons m_buttons;
    std::uint32_t m_lastPress = 0;
    // For double-clicks: the last press's button, time, place and surface.
    Qt::MouseButton m_lastButton = Qt::NoButton;
    std::uint32_t m_lastPressTime = 0;
    QPointF m_lastPressAt;
    wl_surface *m_lastPressOn = nullptr;
    double m_wheel = 0; // a frame's wheel motion not yet handed on, in notches
    bool m_wheelDiscrete = false;

    xkb_context *m_xkb = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_keyState = nullptr;
};
