#include "X11Desktop.h"

#include "GlobalHotkeys.h"
#include "ScreenGrabber.h"
#include "X11ClipboardOffer.h"
#include "X11Connection.h"
#include "Xcb.h"
#include "XkbLockKeys.h"

#include "platform/desktop/WinUser.h"

#include <QMargins>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

namespace {

// The invisible margins (shadows) that a window drawing its own frame declares: left, right,
// top and bottom, or nothing.
std::optional<QMargins> gtkFrameExtents(xcb_connection_t *c, xcb_window_t window)
{
    XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, window, internAtom(c, "_GTK_FRAME_EXTENTS"),
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// Whether `window` is in WM_STATE's iconic state, asked of the server on connection `c`.
bool iconicState(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    XcbReply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr));
    constexpr uint32_t kIconicState = 3;
    return state && xcb_get_property_value_length(state.get()) >= 4 &&
           *static_cast<uint32_t *>(xcb_get_property_value(state.get())) == kIconicState;
}

// The X window that shows `window` now. Qt makes a new one when flags that X cannot change on
// a window change (those of the capture cover among them), which the widget's own winId() does
// not follow: its window's does.
xcb_window_t xWindowOf(QWidget *window)
{
    window->winId(); // made if not yet
    return xcb_window_t(window->windowHandle()->winId());
}

} // namespace

X11Desktop *X11Desktop::create()
{
    xcb_connection_t *c = x11Connection();
    return c ? new X11Desktop(c) : nullptr;
}

X11Desktop::X11Desktop(xcb_connection_t *connection)
    : m_connection(connection),
      m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
{
}

X11Desktop::~X11Desktop()
{
    if (m_watcher)
        xcb_disconnect(m_watcher);
}

ScreenGrabber &X11Desktop::grabber() const
{
    if (!m_grabber)
        m_grabber = std::make_unique<ScreenGrabber>(m_connection);
    return *m_grabber;
}

GlobalHotkeys &X11Desktop::hotkeys()
{
    if (!m_hotkeys)
        m_hotkeys = std::make_unique<GlobalHotkeys>(m_connection);
    return *m_hotkeys;
}

unsigned X11Desktop::capabilities() const
{
    // XWayland shows only its own clients' windows: it can neither read nor steer the desktop.
    if (!grabber().seesDesktop())
        return HasGlobalHotkeys | PlacesWindows;
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_connection, &xcb_test_id);
    return ReadsScreen | MovesPointer | HasGlobalHotkeys | PlacesWindows |
           (xtest && xtest->present ? ScrollsWindows : 0u);
}

QRect X11Desktop::screenRect() const
{
    // The screen's size as it is now: the grabber follows its changes.
    return grabber().screenRect();
}

std::vector<QRect> X11Desktop::monitors() const
{
    return grabber().monitors();
}

bool X11Desktop::grab(const QRect &area, QImage &dst, QPoint to)
{
    return grabber().grab(area, dst, to);
}

QImage X11Desktop::allocate(QSize size)
{
    return grabber().allocate(size);
}

void X11Desktop::expectOneGrab()
{
    grabber().expectOneGrab();
}

Desktop::Window X11Desktop::foregroundWindow()
{
    XcbReply<xcb_get_property_reply_t> active(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_root, internAtom(m_connection, "_NET_ACTIVE_WINDOW"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (active && xcb_get_property_value_length(active.get()) == 4) {
        const xcb_window_t window =
            *static_cast<xcb_window_t *>(xcb_get_property_value(active.get()));
        if (window != XCB_WINDOW_NONE)
            return window;
    }
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // No focus, the pointer root or the root itself: nothing is in the foreground.
    if (!focus || focus->focus <= XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_root)
        return 0;
    return focus->focus;
}

std::optional<QRect> X11Desktop::rootGeometry(xcb_window_t window, Extent extent) const
{
    if (window == m_root)
        return screenRect();
    // Both questions in one round trip.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, window);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    const int border = extent == Extent::WithBorder ? geometry->border_width : 0;
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

xcb_window_t X11Desktop::topLevelOf(xcb_window_t window) const
{
    while (window != m_root) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == m_root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}

std::optional<QRect> X11Desktop::windowRect(Window window)
{
    if (!window)
        return std::nullopt;
    // A window that draws its own frame: the window less its invisible margins. Any other: the
    // window manager's frame around it.
    const std::optional<QMargins> margins =
        window == m_root ? std::nullopt : gtkFrameExtents(m_connection, window);
    const xcb_window_t top = margins ? window : topLevelOf(window);
    std::optional<QRect> area = top ? rootGeometry(top, Extent::WithBorder) : std::nullopt;
    if (area && margins)
        area = area->marginsRemoved(*margins);
    return area;
}

std::optional<QRect> X11Desktop::clientRect(Window window)
{
    return window ? rootGeometry(window, Extent::Inside) : std::nullopt;
}

std::vector<QRect> X11Desktop::visibleWindows()
{
    xcb_connection_t *c = m_connection;
    XcbReply<xcb_get_property_reply_t> stacking(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, m_root, internAtom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                         0, 4096),
        nullptr));
    if (!stacking || stacking->format != 32)
        return {};
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(stacking.get()));
    const int count = xcb_get_property_value_length(stacking.get()) / 4;
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
    const xcb_atom_t typeAtom = internAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = internAtom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    // Each window's questions asked at once, the answers read after: one wait, not three each.
    struct Asked {
        xcb_get_property_cookie_t pid, type;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Asked> asked(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        asked[size_t(i)] = {xcb_get_property(c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                            xcb_get_property(c, 0, windows[i], typeAtom, XCB_ATOM_ATOM, 0, 16),
                            xcb_get_window_attributes(c, windows[i])};
    std::vector<QRect> rects;
    for (int i = count; i-- > 0;) {
        XcbReply<xcb_get_property_reply_t> pid(
            xcb_get_property_reply(c, asked[size_t(i)].pid, nullptr));
        XcbReply<xcb_get_property_reply_t> type(
            xcb_get_property_reply(c, asked[size_t(i)].type, nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, asked[size_t(i)].attributes, nullptr));
        // Our own windows (the capture surface above all) are passed over.
        if (pid && xcb_get_property_value_length(pid.get()) == 4 &&
            *static_cast<const uint32_t *>(xcb_get_property_value(pid.get())) == uint32_t(getpid()))
            continue;
        if (type) {
            const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.get()));
            const int n = xcb_get_property_value_length(type.get()) / 4;
            if (std::find(types, types + n, desktopType) != types + n)
                continue;
        }
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (const std::optional<QRect> rect = windowRect(windows[i]))
            rects.push_back(*rect);
    }
    return rects;
}

Desktop::Shot X11Desktop::snapshot(Window window, bool clientOnly)
{
    if (!grabber().seesDesktop())
        return {Shot::Failed,
                {},
                {},
                QStringLiteral("this X server is XWayland, which cannot see the Wayland desktop; "
                               "run Ondrava on Wayland (without QT_QPA_PLATFORM=xcb)")};
    return Desktop::snapshot(window, clientOnly);
}

std::optional<QPoint> X11Desktop::pointer()
{
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!pointer)
        return std::nullopt;
    return QPoint(pointer->root_x, pointer->root_y);
}

bool X11Desktop::movePointer(QPoint point)
{
    const QRect screen = screenRect();
    xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0,
                     int16_t(std::clamp(point.x(), 0, screen.width() - 1)),
                     int16_t(std::clamp(point.y(), 0, screen.height() - 1)));
    xcb_flush(m_connection);
    return true;
}

bool X11Desktop::scrollWheel(QPoint at, int clicks)
{
    if (!can(ScrollsWindows))
        return false;
    const std::optional<QPoint> before = pointer();
    if (!before)
        return false;
    // X numbers the wheel's notches as buttons: 4 up, 5 down. The server handles the fake
    // events in order, so each notch reaches the window under `at` and the pointer is back
    // before anyone sees it elsewhere.
    const uint8_t button = clicks < 0 ? 4 : 5;
    auto moveTo = [this](QPoint point) {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            int16_t(point.x()), int16_t(point.y()), 0);
    };
    moveTo(at);
    for (int i = 0; i < std::abs(clicks); ++i) {
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
    }
    moveTo(*before);
    xcb_flush(m_connection);
    return true;
}

QImage X11Desktop::cursorImage()
{
    xcb_connection_t *c = m_connection;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return {};
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!version || !cursor || !cursor->width || !cursor->height)
        return {};
    // Deep-copied before the reply goes.
    const QImage shape(
        reinterpret_cast<const uchar *>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
        cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    return shape.copy();
}

Qt::WindowFlags X11Desktop::coverFlags() const
{
    // A window manager's full screen is one monitor (few honour _NET_WM_FULLSCREEN_MONITORS), so
    // the cover leaves the window manager's care meanwhile: every window manager lets such a
    // window lie where it is put, above the others.
    return Desktop::coverFlags() | Qt::X11BypassWindowManagerHint;
}

void X11Desktop::pinAbove(QWidget *window)
{
    Desktop::pinAbove(window);
    // Before the window is mapped the property is ours to set: Qt adds its own states (above
    // the others) to it when it maps the window, and the window manager reads it then.
    const xcb_atom_t states[] = {internAtom(m_connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(m_connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, xWindowOf(window),
                        internAtom(m_connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(m_connection);
}

bool X11Desktop::isIconic(QWidget *window)
{
    return window && iconicState(m_connection, xWindowOf(window));
}

bool X11Desktop::waitUntilIconic(QWidget *window, int timeoutMs)
{
    // Qt's connection is read by Qt's own event thread: the window's property changes are heard
    // on a connection of our own, which nothing else reads, and no queued event of the program
    // is handled meanwhile.
    if (!m_watcher)
        m_watcher = xcb_connect(nullptr, nullptr);
    if (!window || xcb_connection_has_error(m_watcher))
        return isIconic(window);
    // What the window manager is to act on must reach it first: Qt's requests wait in its
    // connection's buffer until something flushes it.
    xcb_flush(m_connection);
    const xcb_window_t id = xWindowOf(window);
    const xcb_atom_t wmState = internAtom(m_watcher, "WM_STATE");
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_watcher, id, XCB_CW_EVENT_MASK, &mask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Asked once after listening begins, then again at each change of WM_STATE.
    bool iconic = iconicState(m_watcher, id);
    while (!iconic) {
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_watcher)) {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            changed |= (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                       property->window == id && property->atom == wmState;
            free(event);
        }
        if (changed) {
            iconic = iconicState(m_watcher, id);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || xcb_connection_has_error(m_watcher))
            break;
        pollfd ready{xcb_get_file_descriptor(m_watcher), POLLIN, 0};
        poll(&ready, 1, int(left));
    }
    mask = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_watcher, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_watcher);
    return iconic;
}

void X11Desktop::flush()
{
    xcb_flush(m_connection);
}

bool X11Desktop::connectionLost() const
{
    return xcb_connection_has_error(m_connection) != 0;
}

std::uint32_t X11Desktop::atom(const char *name)
{
    return name && *name ? internAtom(m_connection, name) : 0;
}

bool X11Desktop::registerHotKey(QWidget *window, int id, unsigned modifiers, unsigned virtualKey,
                                const QString &)
{
    if (!window)
        return false;
    uint16_t mask = 0;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_WIN)
        mask |= XCB_MOD_MASK_4;
    // Digit and letter keys have the keysyms of their (lower-case) characters.
    constexpr uint32_t kPrintKeysym = 0xFF61, kF1Keysym = 0xFFBE;
    uint32_t keysym = virtualKey;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        keysym = virtualKey - 'A' + 'a';
    else if (virtualKey == VK_SNAPSHOT)
        keysym = kPrintKeysym;
    else if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24)
        keysym = kF1Keysym + (virtualKey - VK_F1);
    else if (virtualKey < '0' || virtualKey > '9')
        return false;
    return hotkeys().add(window, id, mask, keysym);
}

bool X11Desktop::unregisterHotKey(QWidget *window, int id)
{
    return hotkeys().remove(window, id);
}

bool X11Desktop::clipboardManagerRuns()
{
    const xcb_atom_t manager = internAtom(m_connection, "CLIPBOARD_MANAGER", AtomIfUnnamed::None);
    if (manager == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, manager), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

ClipboardOffer *X11Desktop::clipboardOffer(QObject *parent)
{
    auto *offer = new X11ClipboardOffer(m_connection, parent);
    offer->ask();
    return offer;
}

LockKeyState *X11Desktop::lockKeys(QObject *parent)
{
    return XkbLockKeys::create(m_connection, parent);
}
