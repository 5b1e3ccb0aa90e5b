/*
 * Turns one wl_seat's pointer and keyboard events into Qt events, sent at once to the widget that
 * the constructor's widgetOf function gives for the focused surface. The seat's capabilities
 * create or destroy the wl_pointer and wl_keyboard. Pointer handlers keep the focus surface, the
 * position, the held buttons and a wheel total that each pointer frame sends off. Keyboard
 * handlers load an xkb keymap, follow the modifiers and send key presses with their text. Surfaces
 * are kept as raw pointers, which forget clears. Events carry surface-local positions, and global
 * ones add the widget's geometry top-left.
 */
#include "SeatInput.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <cstring>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// A wheel's notch as the compositors' continuous axis values count it (15 degrees).
constexpr double kNotch = 15;

// Other buttons, such as side buttons, give NoButton, which pointerButton drops.
Qt::MouseButton qtButton(std::uint32_t button)
{
    switch (button) {
    case BTN_LEFT:
        return Qt::LeftButton;
    case BTN_RIGHT:
        return Qt::RightButton;
    case BTN_MIDDLE:
        return Qt::MiddleButton;
    default:
        return Qt::NoButton;
    }
}

// The keys our widgets act on; others reach them as unknown keys with their text.
int qtKey(xkb_keysym_t sym)
{
    // Both cases of a letter give the same key: XKB_KEY_c and XKB_KEY_C are both Qt::Key_C. Keypad
    // digits are other keysyms and come out unknown.
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return Qt::Key_A + int(sym - XKB_KEY_a);
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z)
        return Qt::Key_A + int(sym - XKB_KEY_A);
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
        return Qt::Key_0 + int(sym - XKB_KEY_0);
    switch (sym) {
    case XKB_KEY_Escape:
        return Qt::Key_Escape;
    case XKB_KEY_Return:
        return Qt::Key_Return;
    case XKB_KEY_KP_Enter:
        return Qt::Key_Enter;
    case XKB_KEY_Up:
        return Qt::Key_Up;
    case XKB_KEY_Down:
        return Qt::Key_Down;
    case XKB_KEY_Left:
        return Qt::Key_Left;
    case XKB_KEY_Right:
        return Qt::Key_Right;
    case XKB_KEY_space:
        return Qt::Key_Space;
    default:
        return Qt::Key_unknown;
    }
}

} // namespace

// The seat is owned from here on and destroyed with this object.
SeatInput::SeatInput(wl_seat *seat, std::function<QWidget *(wl_surface *)> widgetOf)
    : m_seat(seat), m_widgetOf(std::move(widgetOf))
{
    // One listener serves every instance, with the instance passed as data; the capabilities
    // arrive when the connection is next dispatched.
    static const wl_seat_listener listener = {
        .capabilities =
            [](void *data, wl_seat *, std::uint32_t capabilities) {
                static_cast<SeatInput *>(data)->setCapabilities(capabilities);
            },
        .name = [](void *, wl_seat *, const char *) {},
    };
    wl_seat_add_listener(m_seat, &listener, this);
}

SeatInput::~SeatInput()
{
    // Released in the order state, keymap, context, since each holds a reference to the next.
    if (m_keyState)
        xkb_state_unref(m_keyState);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_xkb)
        xkb_context_unref(m_xkb);
    if (m_pointer)
        wl_pointer_destroy(m_pointer);
    if (m_keyboard)
        wl_keyboard_destroy(m_keyboard);
    wl_seat_destroy(m_seat);
}

void SeatInput::forget(wl_surface *surface)
{
    // Afterwards no stored focus or double-click memory refers to `surface`.
    if (m_pointerFocus == surface)
        m_pointerFocus = nullptr;
    if (m_keyboardFocus == surface)
        m_keyboardFocus = nullptr;
    if (m_lastPressOn == surface)
        m_lastPressOn = nullptr;
}

QWidget *SeatInput::widgetOf(wl_surface *surface) const
{
    // A null surface gives null without calling the function.
    return surface ? m_widgetOf(surface) : nullptr;
}

void SeatInput::keymap(std::uint32_t format, int fd, std::uint32_t size)
{
    // The compositor's keymap is mapped read-only, and the fd is closed in every case; formats
    // other than XKB v1 are dropped.
    void *text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED)
        return;
    if (!m_xkb)
        m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // strnlen stops the text at its terminating NUL or at size. On any failure the previous keymap
    // and state stay in use.
    xkb_keymap *keymap =
        m_xkb ? xkb_keymap_new_from_buffer(m_xkb, static_cast<const char *>(text),
                                           strnlen(static_cast<const char *>(text), size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
              : nullptr;
    munmap(text, size);
    if (!keymap)
        return;
    if (m_keyState)
        xkb_state_unref(m_keyState);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    // A new state has no modifiers active until the next modifiers event.
    m_keyState = xkb_state_new(keymap);
}

void SeatInput::setCapabilities(std::uint32_t capabilities)
{
    // The pointer is made once; losing the capability destroys it and clears its focus.
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        static const wl_pointer_listener listener = {
            .enter =
                [](void *data, wl_pointer *, std::uint32_t, wl_surface *surface, wl_fixed_t x,
                   wl_fixed_t y) {
                    auto *self = static_cast<SeatInput *>(data);
                    // The entry position is sent on as a move, so the widget learns where the
                    // pointer is.
                    self->m_pointerFocus = surface;
                    self->pointerMotion(x, y);
                },
            .leave =
                [](void *data, wl_pointer *, std::uint32_t, wl_surface *) {
                    auto *self = static_cast<SeatInput *>(data);
                    QWidget *left = self->widgetOf(std::exchange(self->m_pointerFocus, nullptr));
                    if (left) {
                        QEvent leave(QEvent::Leave);
                        QCoreApplication::sendEvent(left, &leave);
                    }
                },
            .motion = [](void *data, wl_pointer *, std::uint32_t, wl_fixed_t x,
                         wl_fixed_t y) { static_cast<SeatInput *>(data)->pointerMotion(x, y); },
            .button =
                [](void *data, wl_pointer *, std::uint32_t serial, std::uint32_t time,
                   std::uint32_t button, std::uint32_t state) {
                    static_cast<SeatInput *>(data)->pointerButton(
                        serial, time, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
                },
            .axis =
                [](void *data, wl_pointer *, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
                    auto *self = static_cast<SeatInput *>(data);
                    // Continuous vertical motion is counted in notches, so 30 becomes 2. After a
                    // discrete event in this frame, further continuous values are ignored.
                    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL && !self->m_wheelDiscrete)
                        self->m_wheel += wl_fixed_to_double(value) / kNotch;
                    // Pointers too old for frame events send the total on after each axis event.
                    if (wl_pointer_get_version(self->m_pointer) < WL_POINTER_FRAME_SINCE_VERSION)
                        self->pointerWheel();
                },
            .frame = [](void *data,
                        wl_pointer *) { static_cast<SeatInput *>(data)->pointerWheel(); },
            .axis_source = [](void *, wl_pointer *, std::uint32_t) {},
            .axis_stop = [](void *, wl_pointer *, std::uint32_t, std::uint32_t) {},
            .axis_discrete =
                [](void *data, wl_pointer *, std::uint32_t axis, std::int32_t discrete) {
                    auto *self = static_cast<SeatInput *>(data);
                    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL)
                        return;
                    // The notches replace the frame's continuous motion.
                    if (!self->m_wheelDiscrete)
                        self->m_wheel = 0;
                    self->m_wheelDiscrete = true;
                    // Notches are added as they come: -1 is one notch upwards.
                    self->m_wheel += discrete;
                },
            .axis_value120 = [](void *, wl_pointer *, std::uint32_t, std::int32_t) {},
        };
        wl_pointer_add_listener(m_pointer, &listener, this);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && m_pointer) {
        wl_pointer_destroy(std::exchange(m_pointer, nullptr));
        m_pointerFocus = nullptr;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !m_keyboard) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        static const wl_keyboard_listener listener = {
            .keymap =
                [](void *data, wl_keyboard *, std::uint32_t format, std::int32_t fd,
                   std::uint32_t size) { static_cast<SeatInput *>(data)->keymap(format, fd, size); },
            .enter =
                [](void *data, wl_keyboard *, std::uint32_t, wl_surface *surface, wl_array *) {
                    auto *self = static_cast<SeatInput *>(data);
                    // The keys already held on entry are ignored.
                    self->m_keyboardFocus = surface;
                },
            .leave =
                [](void *data, wl_keyboard *, std::uint32_t, wl_surface *) {
                    static_cast<SeatInput *>(data)->m_keyboardFocus = nullptr;
                },
            .key =
                [](void *data, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t key,
                   std::uint32_t state) {
                    static_cast<SeatInput *>(data)->key(key,
                                                         state == WL_KEYBOARD_KEY_STATE_PRESSED);
                },
            .modifiers =
                [](void *data, wl_keyboard *, std::uint32_t, std::uint32_t depressed,
                   std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
                    auto *self = static_cast<SeatInput *>(data);
                    // Modifier events that arrive before the first keymap are dropped.
                    if (self->m_keyState)
                        xkb_state_update_mask(self->m_keyState, depressed, latched, locked, 0, 0,
                                              group);
                },
            .repeat_info = [](void *, wl_keyboard *, std::int32_t, std::int32_t) {},
        };
        wl_keyboard_add_listener(m_keyboard, &listener, this);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && m_keyboard) {
        wl_keyboard_destroy(std::exchange(m_keyboard, nullptr));
        m_keyboardFocus = nullptr;
    }
}

void SeatInput::pointerMotion(int x, int y)
{
    // x and y are wl_fixed_t values, local to the focused surface.
    m_pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
    QWidget *widget = widgetOf(m_pointerFocus);
    if (!widget)
        return;
    QMouseEvent event(QEvent::MouseMove, m_pointerAt,
                      QPointF(widget->geometry().topLeft()) + m_pointerAt, Qt::NoButton, m_buttons,
                      modifiers());
    QCoreApplication::sendEvent(widget, &event);
}

void SeatInput::pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                               bool pressed)
{
    const Qt::MouseButton which = qtButton(button);
    wl_surface *on = m_pointerFocus;
    // A QPointer, because a handler of the press may delete the widget before the double-click and
    // menu events are sent.
    QPointer<QWidget> widget = widgetOf(on);
    if (which == Qt::NoButton || !widget)
        return;
    if (pressed) {
        m_buttons |= which;
        // The press's serial is kept in m_lastPress.
        m_lastPress = serial;
    } else {
        m_buttons &= ~which;
    }
    const QPointF local = m_pointerAt;
    const QPointF global = QPointF(widget->geometry().topLeft()) + local;
    QMouseEvent event(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                      global, which, m_buttons, modifiers());
    QCoreApplication::sendEvent(widget, &event);
    if (!pressed)
        return;
    // The second press of a double-click, as Qt tells it: a press and then the double-click.
    const QStyleHints *hints = QGuiApplication::styleHints();
    // Same surface, same button, within Qt's double-click interval and drag distance. Example:
    // presses at (10,10) and (12,13) 250 ms apart match if 5 is within startDragDistance and 250
    // within the interval. The unsigned subtraction stays right when the millisecond counter
    // wraps.
    const bool second =
        on == m_lastPressOn && which == m_lastButton &&
        time - m_lastPressTime <= std::uint32_t(hints->mouseDoubleClickInterval()) &&
        (local - m_lastPressAt).manhattanLength() <= hints->startDragDistance();
    m_lastButton = second ? Qt::NoButton : which; // a third press starts anew
    m_lastPressTime = time;
    m_lastPressAt = local;
    m_lastPressOn = on;
    if (widget && second) {
        QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, which, m_buttons,
                          modifiers());
        QCoreApplication::sendEvent(widget, &twice);
    }
    // A right press also sends a context-menu event, after the press and any double-click.
    if (widget && which == Qt::RightButton) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local.toPoint(), global.toPoint(),
                               modifiers());
        QCoreApplication::sendEvent(widget, &menu);
    }
}

void SeatInput::pointerWheel()
{
    // int truncates toward zero: 1.7 sends one notch and keeps 0.7, while -0.5 sends nothing.
    const int steps = int(m_wheel); // whole notches; the rest waits for more
    m_wheel -= steps;
    // Notches leave no remainder for the next frame.
    if (m_wheelDiscrete)
        m_wheel = 0;
    m_wheelDiscrete = false;
    QWidget *widget = widgetOf(m_pointerFocus);
    // Notches counted while no widget is under the pointer are dropped.
    if (!steps || !widget)
        return;
    // Wayland's axis grows downwards, Qt's angle upwards (away from the user).
    QWheelEvent event(m_pointerAt, QPointF(widget->geometry().topLeft()) + m_pointerAt, QPoint(),
                      QPoint(0, -120 * steps), m_buttons, modifiers(), Qt::NoScrollPhase, false);
    // Two notches down give an angle delta of (0, -240), one notch being 120 eighths of a degree.
    QCoreApplication::sendEvent(widget, &event);
}

void SeatInput::key(std::uint32_t key, bool pressed)
{
    QWidget *widget = widgetOf(m_keyboardFocus);
    // Only presses become events: no KeyRelease is sent, and held keys do not repeat.
    if (!pressed || !m_keyState || !widget)
        return;
    // Evdev's codes are XKB's less 8.
    const xkb_keycode_t code = key + 8;
    // xkb writes at most 15 bytes of text and a terminating NUL here, truncating anything longer.
    char text[16] = {};
    xkb_state_key_get_utf8(m_keyState, code, text, sizeof text);
    // Example: evdev's KEY_A (30) is xkb keycode 38.
    QKeyEvent event(QEvent::KeyPress, qtKey(xkb_state_key_get_one_sym(m_keyState, code)),
                    modifiers(), QString::fromUtf8(text));
    QCoreApplication::sendEvent(widget, &event);
}

Qt::KeyboardModifiers SeatInput::modifiers() const
{
    // Effective modifiers, so latched and locked ones count too; empty before any keymap.
    Qt::KeyboardModifiers held;
    if (!m_keyState)
        return held;
    for (const auto &[name, modifier] : {std::pair{XKB_MOD_NAME_CTRL, Qt::ControlModifier},
                                         std::pair{XKB_MOD_NAME_SHIFT, Qt::ShiftModifier},
                                         std::pair{XKB_MOD_NAME_ALT, Qt::AltModifier},
                                         std::pair{XKB_MOD_NAME_LOGO, Qt::MetaModifier}})
        if (xkb_state_mod_name_is_active(m_keyState, name, XKB_STATE_MODS_EFFECTIVE) > 0)
            held |= modifier;
    return held;
}
