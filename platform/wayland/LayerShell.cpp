#include "LayerShell.h"

#include "LayerSurface.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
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

template <class T>
T *bind(wl_registry *registry, std::uint32_t name, const wl_interface &interface,
        std::uint32_t offered, std::uint32_t wanted)
{
    return static_cast<T *>(
        wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

} // namespace

LayerShell *LayerShell::instance()
{
    static QPointer<LayerShell> shell;
    static bool tried = false;
    if (!tried && qApp && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        tried = true;
        auto *made = new LayerShell;
        if (made->connect()) {
            // It ends with the application, after the widgets whose surfaces it made.
            made->setParent(qApp);
            shell = made;
        } else {
            delete made;
        }
    }
    return shell;
}

LayerShell::~LayerShell()
{
    if (m_keyState)
        xkb_state_unref(m_keyState);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_xkb)
        xkb_context_unref(m_xkb);
    if (!m_display)
        return;
    if (m_pointer)
        wl_pointer_destroy(m_pointer);
    if (m_keyboard)
        wl_keyboard_destroy(m_keyboard);
    if (m_seat)
        wl_seat_destroy(m_seat);
    for (const auto &output : m_outputs)
        wl_output_destroy(output->output);
    if (m_wmBase)
        xdg_wm_base_destroy(m_wmBase);
    if (m_layerShell)
        zwlr_layer_shell_v1_destroy(m_layerShell);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

bool LayerShell::connect()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    m_registry = wl_display_get_registry(m_display);
    static const wl_registry_listener registryListener = {
        .global =
            [](void *data, wl_registry *registry, std::uint32_t name, const char *interface,
               std::uint32_t version) {
                auto *self = static_cast<LayerShell *>(data);
                const auto is = [interface](const wl_interface &known) {
                    return std::strcmp(interface, known.name) == 0;
                };
                if (is(wl_compositor_interface)) {
                    self->m_compositor =
                        bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
                } else if (is(wl_shm_interface)) {
                    self->m_shm = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
                } else if (is(zwlr_layer_shell_v1_interface)) {
                    self->m_layerShell = bind<zwlr_layer_shell_v1>(
                        registry, name, zwlr_layer_shell_v1_interface, version, 4);
                    self->m_layerShellVersion = std::min(version, 4u);
                } else if (is(xdg_wm_base_interface)) {
                    self->m_wmBase =
                        bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1);
                    static const xdg_wm_base_listener pong = {
                        .ping = [](void *, xdg_wm_base *base,
                                   std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
                    };
                    xdg_wm_base_add_listener(self->m_wmBase, &pong, self);
                } else if (is(wl_seat_interface) && !self->m_seat) {
                    self->m_seat = bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
                    static const wl_seat_listener seatListener = {
                        .capabilities =
                            [](void *data, wl_seat *, std::uint32_t capabilities) {
                                static_cast<LayerShell *>(data)->setSeatCapabilities(capabilities);
                            },
                        .name = [](void *, wl_seat *, const char *) {},
                    };
                    wl_seat_add_listener(self->m_seat, &seatListener, self);
                } else if (is(wl_output_interface)) {
                    auto output = std::make_unique<Output>();
                    output->name = name;
                    // From version 4 it says its connector's name, which Qt gives its screen.
                    output->output =
                        bind<wl_output>(registry, name, wl_output_interface, version, 4);
                    static const wl_output_listener outputListener = {
                        .geometry = [](void *, wl_output *, std::int32_t, std::int32_t,
                                       std::int32_t, std::int32_t, std::int32_t, const char *,
                                       const char *, std::int32_t) {},
                        .mode = [](void *, wl_output *, std::uint32_t, std::int32_t, std::int32_t,
                                   std::int32_t) {},
                        .done = [](void *, wl_output *) {},
                        .scale = [](void *, wl_output *, std::int32_t) {},
                        .name =
                            [](void *data, wl_output *, const char *connector) {
                                static_cast<Output *>(data)->connector =
                                    QString::fromUtf8(connector);
                            },
                        .description = [](void *, wl_output *, const char *) {},
                    };
                    wl_output_add_listener(output->output, &outputListener, output.get());
                    self->m_outputs.push_back(std::move(output));
                }
            },
        .global_remove =
            [](void *data, wl_registry *, std::uint32_t name) {
                auto &outputs = static_cast<LayerShell *>(data)->m_outputs;
                for (auto it = outputs.begin(); it != outputs.end(); ++it)
                    if ((*it)->name == name) {
                        wl_output_destroy((*it)->output);
                        outputs.erase(it);
                        return;
                    }
            },
    };
    wl_registry_add_listener(m_registry, &registryListener, this);
    if (wl_display_roundtrip(m_display) < 0 || !m_compositor || !m_shm || !m_layerShell)
        return false;
    // The outputs' names and the seat's devices.
    if (wl_display_roundtrip(m_display) < 0)
        return false;
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &LayerShell::dispatch);
    return true;
}

void LayerShell::dispatch()
{
    // Reads only what is there (the connection's reads do not wait), then handles it.
    if ((wl_display_prepare_read(m_display) == 0 && wl_display_read_events(m_display) < 0) ||
        wl_display_dispatch_pending(m_display) < 0 || !flush()) {
        qWarning("ondrava: the compositor closed the connection of the pinned pictures");
        m_notifier->setEnabled(false);
        for (LayerSurface *surface : m_surfaces)
            surface->closedByCompositor();
    }
}

bool LayerShell::flush()
{
    return wl_display_flush(m_display) >= 0 || errno == EAGAIN;
}

void LayerShell::forget(LayerSurface *surface)
{
    m_surfaces.remove(surface->m_surface);
    if (m_pointerFocus == surface)
        m_pointerFocus = nullptr;
    if (m_keyboardFocus == surface)
        m_keyboardFocus = nullptr;
    if (m_lastPressOn == surface)
        m_lastPressOn = nullptr;
}

wl_output *LayerShell::outputNamed(const QString &connector) const
{
    for (const auto &output : m_outputs)
        if (output->connector == connector)
            return output->output;
    return nullptr;
}

std::unique_ptr<LayerSurface> LayerShell::overlay(QWidget *widget)
{
    const QPoint corner = widget->geometry().topLeft();
    QScreen *screen = QGuiApplication::screenAt(corner);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int scale = screen ? std::max(1, int(std::ceil(screen->devicePixelRatio()))) : 1;
    std::unique_ptr<LayerSurface> surface(new LayerSurface(*this, widget, scale));
    surface->m_outputCorner = screen ? screen->geometry().topLeft() : QPoint();
    surface->m_surface = wl_compositor_create_surface(m_compositor);
    // Where the output has no name we know, the compositor chooses (the one with the focus).
    surface->m_layer = zwlr_layer_shell_v1_get_layer_surface(
        m_layerShell, surface->m_surface, screen ? outputNamed(screen->name()) : nullptr,
        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "ondrava");
    static const zwlr_layer_surface_v1_listener listener = {
        .configure = [](void *data, zwlr_layer_surface_v1 *, std::uint32_t serial, std::uint32_t,
                        std::uint32_t) { static_cast<LayerSurface *>(data)->configured(serial); },
        .closed =
            [](void *data, zwlr_layer_surface_v1 *) {
                static_cast<LayerSurface *>(data)->closedByCompositor();
            },
    };
    zwlr_layer_surface_v1_add_listener(surface->m_layer, &listener, surface.get());
    zwlr_layer_surface_v1_set_anchor(surface->m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // The keys when clicked, as a window that does not take the focus when it appears; before
    // version 4 a surface either takes all the keys or none.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        surface->m_layer, m_layerShellVersion >= 4
                              ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    m_surfaces.insert(surface->m_surface, surface.get());
    return surface;
}

std::unique_ptr<LayerSurface> LayerShell::popup(QWidget *widget, LayerSurface &parent,
                                                const QRect &anchor)
{
    if (!m_wmBase || !m_seat || !m_lastPress || !parent.m_surface)
        return nullptr;
    std::unique_ptr<LayerSurface> surface(new LayerSurface(*this, widget, parent.scale()));
    surface->m_surface = wl_compositor_create_surface(m_compositor);
    surface->m_xdgSurface = xdg_wm_base_get_xdg_surface(m_wmBase, surface->m_surface);
    static const xdg_surface_listener surfaceListener = {
        .configure =
            [](void *data, xdg_surface *, std::uint32_t serial) {
                static_cast<LayerSurface *>(data)->configured(serial);
            },
    };
    xdg_surface_add_listener(surface->m_xdgSurface, &surfaceListener, surface.get());
    xdg_positioner *positioner = xdg_wm_base_create_positioner(m_wmBase);
    const QSize size = widget->size().expandedTo(QSize(1, 1));
    xdg_positioner_set_size(positioner, size.width(), size.height());
    xdg_positioner_set_anchor_rect(positioner, anchor.x(), anchor.y(), std::max(1, anchor.width()),
                                   std::max(1, anchor.height()));
    // Right of the anchor and down from its top, flipped or slid back where the output ends.
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_RIGHT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    surface->m_popup =
        xdg_surface_get_popup(surface->m_xdgSurface, parent.m_xdgSurface, positioner);
    xdg_positioner_destroy(positioner);
    if (parent.m_layer)
        zwlr_layer_surface_v1_get_popup(parent.m_layer, surface->m_popup);
    static const xdg_popup_listener popupListener = {
        .configure = [](void *, xdg_popup *, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {},
        .popup_done = [](void *data,
                         xdg_popup *) { static_cast<LayerSurface *>(data)->closedByCompositor(); },
        .repositioned = [](void *, xdg_popup *, std::uint32_t) {},
    };
    xdg_popup_add_listener(surface->m_popup, &popupListener, surface.get());
    xdg_popup_grab(surface->m_popup, m_seat, m_lastPress);
    m_surfaces.insert(surface->m_surface, surface.get());
    surface->place();
    return surface;
}

void LayerShell::setSeatCapabilities(std::uint32_t capabilities)
{
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        static const wl_pointer_listener listener = {
            .enter =
                [](void *data, wl_pointer *, std::uint32_t, wl_surface *surface, wl_fixed_t x,
                   wl_fixed_t y) {
                    auto *self = static_cast<LayerShell *>(data);
                    self->m_pointerFocus = self->m_surfaces.value(surface);
                    self->pointerMotion(x, y);
                },
            .leave =
                [](void *data, wl_pointer *, std::uint32_t, wl_surface *) {
                    auto *self = static_cast<LayerShell *>(data);
                    LayerSurface *left = std::exchange(self->m_pointerFocus, nullptr);
                    if (left && left->widget()) {
                        QEvent leave(QEvent::Leave);
                        QCoreApplication::sendEvent(left->widget(), &leave);
                    }
                },
            .motion = [](void *data, wl_pointer *, std::uint32_t, wl_fixed_t x,
                         wl_fixed_t y) { static_cast<LayerShell *>(data)->pointerMotion(x, y); },
            .button =
                [](void *data, wl_pointer *, std::uint32_t serial, std::uint32_t time,
                   std::uint32_t button, std::uint32_t state) {
                    static_cast<LayerShell *>(data)->pointerButton(
                        serial, time, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
                },
            .axis =
                [](void *data, wl_pointer *, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
                    auto *self = static_cast<LayerShell *>(data);
                    if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL && !self->m_wheelDiscrete)
                        self->m_wheel += wl_fixed_to_double(value) / kNotch;
                    if (wl_pointer_get_version(self->m_pointer) < WL_POINTER_FRAME_SINCE_VERSION)
                        self->pointerWheel();
                },
            .frame = [](void *data,
                        wl_pointer *) { static_cast<LayerShell *>(data)->pointerWheel(); },
            .axis_source = [](void *, wl_pointer *, std::uint32_t) {},
            .axis_stop = [](void *, wl_pointer *, std::uint32_t, std::uint32_t) {},
            .axis_discrete =
                [](void *data, wl_pointer *, std::uint32_t axis, std::int32_t discrete) {
                    auto *self = static_cast<LayerShell *>(data);
                    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL)
                        return;
                    // The notches replace the frame's continuous motion.
                    if (!self->m_wheelDiscrete)
                        self->m_wheel = 0;
                    self->m_wheelDiscrete = true;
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
                   std::uint32_t size) {
                    auto *self = static_cast<LayerShell *>(data);
                    void *text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                                     : MAP_FAILED;
                    close(fd);
                    if (text == MAP_FAILED)
                        return;
                    if (!self->m_xkb)
                        self->m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
                    xkb_keymap *keymap =
                        self->m_xkb ? xkb_keymap_new_from_buffer(
                                          self->m_xkb, static_cast<const char *>(text),
                                          strnlen(static_cast<const char *>(text), size),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                    : nullptr;
                    munmap(text, size);
                    if (!keymap)
                        return;
                    if (self->m_keyState)
                        xkb_state_unref(self->m_keyState);
                    if (self->m_keymap)
                        xkb_keymap_unref(self->m_keymap);
                    self->m_keymap = keymap;
                    self->m_keyState = xkb_state_new(keymap);
                },
            .enter =
                [](void *data, wl_keyboard *, std::uint32_t, wl_surface *surface, wl_array *) {
                    auto *self = static_cast<LayerShell *>(data);
                    self->m_keyboardFocus = self->m_surfaces.value(surface);
                },
            .leave =
                [](void *data, wl_keyboard *, std::uint32_t, wl_surface *) {
                    static_cast<LayerShell *>(data)->m_keyboardFocus = nullptr;
                },
            .key =
                [](void *data, wl_keyboard *, std::uint32_t, std::uint32_t, std::uint32_t key,
                   std::uint32_t state) {
                    static_cast<LayerShell *>(data)->key(key,
                                                         state == WL_KEYBOARD_KEY_STATE_PRESSED);
                },
            .modifiers =
                [](void *data, wl_keyboard *, std::uint32_t, std::uint32_t depressed,
                   std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
                    auto *self = static_cast<LayerShell *>(data);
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

void LayerShell::pointerMotion(int x, int y)
{
    m_pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
    QWidget *widget = m_pointerFocus ? m_pointerFocus->widget() : nullptr;
    if (!widget)
        return;
    QMouseEvent event(QEvent::MouseMove, m_pointerAt,
                      QPointF(widget->geometry().topLeft()) + m_pointerAt, Qt::NoButton, m_buttons,
                      modifiers());
    QCoreApplication::sendEvent(widget, &event);
}

void LayerShell::pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                               bool pressed)
{
    const Qt::MouseButton which = qtButton(button);
    LayerSurface *on = m_pointerFocus;
    if (which == Qt::NoButton || !on || !on->widget())
        return;
    if (pressed) {
        m_buttons |= which;
        m_lastPress = serial;
    } else {
        m_buttons &= ~which;
    }
    QPointer<QWidget> widget = on->widget();
    const QPointF local = m_pointerAt;
    const QPointF global = QPointF(widget->geometry().topLeft()) + local;
    QMouseEvent event(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                      global, which, m_buttons, modifiers());
    QCoreApplication::sendEvent(widget, &event);
    if (!pressed)
        return;
    // The second press of a double-click, as Qt tells it: a press and then the double-click.
    const QStyleHints *hints = QGuiApplication::styleHints();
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
    if (widget && which == Qt::RightButton) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local.toPoint(), global.toPoint(),
                               modifiers());
        QCoreApplication::sendEvent(widget, &menu);
    }
}

void LayerShell::pointerWheel()
{
    const int steps = int(m_wheel); // whole notches; the rest waits for more
    m_wheel -= steps;
    if (m_wheelDiscrete)
        m_wheel = 0;
    m_wheelDiscrete = false;
    QWidget *widget = m_pointerFocus ? m_pointerFocus->widget() : nullptr;
    if (!steps || !widget)
        return;
    // Wayland's axis grows downwards, Qt's angle upwards (away from the user).
    QWheelEvent event(m_pointerAt, QPointF(widget->geometry().topLeft()) + m_pointerAt, QPoint(),
                      QPoint(0, -120 * steps), m_buttons, modifiers(), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void LayerShell::key(std::uint32_t key, bool pressed)
{
    QWidget *widget = m_keyboardFocus ? m_keyboardFocus->widget() : nullptr;
    if (!pressed || !m_keyState || !widget)
        return;
    // Evdev's codes are XKB's less 8.
    const xkb_keycode_t code = key + 8;
    char text[16] = {};
    xkb_state_key_get_utf8(m_keyState, code, text, sizeof text);
    QKeyEvent event(QEvent::KeyPress, qtKey(xkb_state_key_get_one_sym(m_keyState, code)),
                    modifiers(), QString::fromUtf8(text));
    QCoreApplication::sendEvent(widget, &event);
}

Qt::KeyboardModifiers LayerShell::modifiers() const
{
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
