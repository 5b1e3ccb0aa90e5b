/*
 * Win32-style atom, hotkey, window, cursor and screen functions answered from the Wayland desktop
 * wherever a WaylandDesktop instance exists, and from the X server over Qt's xcb connection
 * otherwise. Hotkeys go to desktop-portal shortcuts when those exist and to X key grabs otherwise.
 * Window rectangles come from the window manager's frame windows or from a window's own declared
 * shadow margins. Device contexts are ScreenDC objects made by GetDC and GetWindowDC, owned by the
 * caller and deleted by ReleaseDC. WaitUntilIconic keeps a second X connection of its own for
 * listening to property changes.
 */
#include "WinUser.h"

#include "GlobalHotkeys.h"
#include "ScreenDC.h"
#include "ScreenGrabber.h"
#include "X11Connection.h"

#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/WaylandDesktop.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <xcb/xfixes.h>

namespace {

// Atoms where there is no X server, by name.
QHash<QByteArray, ATOM> &stringAtoms()
{
    // Filled only by GlobalAddAtomA when there is no X connection; RegisterHotKey reads names back
    // from it by id.
    static QHash<QByteArray, ATOM> atoms;
    return atoms;
}

} // namespace

ATOM GlobalAddAtomA(const char *name)
{
    // A null or empty name gives 0, the same value as a failed intern.
    if (!name || !*name)
        return 0;
    // With an X server the name is interned there (created if new), so its number is the server's
    // atom.
    if (xcb_connection_t *c = x11Connection()) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr),
            &free);
        return reply ? reply->atom : 0;
    }
    QHash<QByteArray, ATOM> &atoms = stringAtoms();
    const auto found = atoms.constFind(name);
    if (found != atoms.constEnd())
        return *found;
    // New names are numbered upward from 0xC000 in the order they come: the first is 0xC000, the
    // second 0xC001. Names are never removed, so numbers are not reused.
    const ATOM atom = ATOM(0xC000 + atoms.size());
    atoms.insert(name, atom);
    return atom;
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey,
                    const QString &description)
{
    // The portal is used whenever it exists and a window is given; the modifiers and key become a
    // trigger text, e.g. MOD_CONTROL | MOD_SHIFT with VK_SNAPSHOT gives CTRL+SHIFT+Print.
    if (PortalShortcuts *shortcuts = PortalShortcuts::instance(); shortcuts && window) {
        QString trigger;
        for (const auto &[flag, name] :
             {std::pair{MOD_CONTROL, "CTRL+"}, std::pair{MOD_SHIFT, "SHIFT+"},
              std::pair{MOD_ALT, "ALT+"}, std::pair{MOD_WIN, "LOGO+"}})
            if (modifiers & flag)
                trigger += QLatin1String(name);
        // VK_F1 to VK_F1 + 23 become F1 to F24; any other key is written as the character of its
        // code, so 'A' gives A.
        if (virtualKey == VK_SNAPSHOT)
            trigger += QLatin1String("Print");
        else if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24)
            trigger += QStringLiteral("F%1").arg(virtualKey - VK_F1 + 1);
        else
            trigger += QChar(char16_t(virtualKey));
        // The shortcut's name is the one GlobalAddAtomA gave this id without an X server; an id it
        // did not give finds no key and so an empty name.
        shortcuts->add(window, id, QString::fromLatin1(stringAtoms().key(ATOM(id))), description,
                       trigger);
        return TRUE;
    }
    GlobalHotkeys *hotkeys = GlobalHotkeys::instance();
    // Without the portal, X key grabs are used; without either, or without a window, registration
    // fails.
    if (!hotkeys || !window)
        return FALSE;
    // Win32 modifier flags map onto X modifier masks: Alt onto Mod1, Win onto Mod4.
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
    // Letters are lowered ('A' becomes 'a'), Print and F1 to F24 take their keysyms (F5 gives
    // kF1Keysym + 4), digits keep their codes, and any other key is refused before anything is
    // grabbed.
    uint32_t keysym = virtualKey;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        keysym = virtualKey - 'A' + 'a';
    else if (virtualKey == VK_SNAPSHOT)
        keysym = kPrintKeysym;
    else if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24)
        keysym = kF1Keysym + (virtualKey - VK_F1);
    else if (virtualKey < '0' || virtualKey > '9')
        return FALSE;
    return hotkeys->add(window, id, mask, keysym);
}

BOOL UnregisterHotKey(HWND window, int id)
{
    // Removal goes to the portal whenever it exists, without the window check that registration
    // makes.
    if (PortalShortcuts *shortcuts = PortalShortcuts::instance())
        return shortcuts->remove(window, id);
    GlobalHotkeys *hotkeys = GlobalHotkeys::instance();
    return hotkeys && hotkeys->remove(window, id);
}

BOOL HotKeysAvailable()
{
    return GlobalHotkeys::instance() != nullptr || PortalShortcuts::instance() != nullptr;
}

namespace {

// Owns a reply that xcb allocated and gives it back with free.
template <class T> using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_window_t rootOf(xcb_connection_t *c)
{
    // Only the connection's first screen is used throughout this file.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr),
        &free);
    // XCB_ATOM_NONE where the server sends no reply.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's geometry in root coordinates, border included.
std::optional<QRect> rootGeometry(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_window_t root = rootOf(c);
    // The root's size needs no round trip: the grabber's tracked size where there is a grabber,
    // else the size given when the connection was set up.
    if (window == root) {
        // The screen's size as it is now: the grabber follows its changes.
        if (ScreenGrabber *grabber = ScreenGrabber::instance())
            return grabber->screenRect();
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    }
    // Both questions in one round trip.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(c, window, root, 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr),
                                             &free);
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, originCookie, nullptr), &free);
    if (!geometry || !origin)
        return std::nullopt;
    // X gives the size without the border and the origin inside it, so the origin moves out by the
    // border and each side grows by it: a 100x50 window with border 2 whose inside starts at
    // (10,10) gives (8,8) 104x54.
    const int border = geometry->border_width;
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

// The window manager's frame around `window`: its ancestor that is a child of the root.
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_window_t root = rootOf(c);
    while (window != root) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
        // A failed query, such as on a window already gone, gives XCB_WINDOW_NONE, which
        // GetWindowRect treats as failure.
        if (!tree)
            return XCB_WINDOW_NONE;
        // A window with no parent is returned as its own top level.
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    // Reached only when the root itself was given; it is returned unchanged.
    return window;
}

} // namespace

WindowId GetDesktopWindow()
{
    // On Wayland the desktop is a symbolic id, not a window; with no display at all, 0.
    if (WaylandDesktop::instance())
        return WaylandDesktop::Desktop;
    xcb_connection_t *c = x11Connection();
    return c ? rootOf(c) : 0;
}

WindowId GetForegroundWindow()
{
    if (WaylandDesktop *desktop = WaylandDesktop::instance())
        return desktop->foregroundWindow();
    xcb_connection_t *c = x11Connection();
    if (!c)
        return 0;
    const xcb_window_t root = rootOf(c);
    // The window manager's active window as one 32-bit id on the root; an empty, missing or none
    // value falls back to the input focus.
    Reply<xcb_get_property_reply_t> active(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &free);
    if (active && xcb_get_property_value_length(active.get()) == 4) {
        const xcb_window_t window =
            *static_cast<xcb_window_t *>(xcb_get_property_value(active.get()));
        if (window != XCB_WINDOW_NONE)
            return window;
    }
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    // No focus, the pointer root or the root itself: nothing is in the foreground.
    if (!focus || focus->focus <= XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root)
        return 0;
    return focus->focus;
}

// A rectangle of screen pixels as a RECT.
static RECT toRect(const QRect &area)
{
    // QRect's right and bottom are inclusive, RECT's are exclusive: (0,0) 10x10 becomes {0, 0, 10,
    // 10}.
    return {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

std::vector<RECT> VisibleWindowRects()
{
    if (const WaylandDesktop *desktop = WaylandDesktop::instance()) {
        std::vector<RECT> rects;
        for (const QRect &window : desktop->visibleWindows())
            rects.push_back(toRect(window));
        return rects;
    }
    xcb_connection_t *c = x11Connection();
    if (!c)
        return {};
    const xcb_window_t root = rootOf(c);
    // The stacking list runs from bottom to top; at most 4096 ids are read, and any property that
    // is not 32-bit gives no windows.
    Reply<xcb_get_property_reply_t> stacking(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, root, atom(c, "_NET_CLIENT_LIST_STACKING"),
                                                XCB_ATOM_WINDOW, 0, 4096),
                               nullptr),
        &free);
    if (!stacking || stacking->format != 32)
        return {};
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(stacking.get()));
    const int count = xcb_get_property_value_length(stacking.get()) / 4;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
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
    std::vector<RECT> rects;
    // Walked from the top of the stack down, so the result lists the topmost window first.
    for (int i = count; i-- > 0;) {
        Reply<xcb_get_property_reply_t> pid(
            xcb_get_property_reply(c, asked[size_t(i)].pid, nullptr), &free);
        Reply<xcb_get_property_reply_t> type(
            xcb_get_property_reply(c, asked[size_t(i)].type, nullptr), &free);
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, asked[size_t(i)].attributes, nullptr), &free);
        // Our own windows (the capture surface above all) are passed over.
        if (pid && xcb_get_property_value_length(pid.get()) == 4 &&
            *static_cast<const uint32_t *>(xcb_get_property_value(pid.get())) == uint32_t(getpid()))
            continue;
        // A window that lists the desktop type among up to 16 types is left out.
        if (type) {
            const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.get()));
            const int n = xcb_get_property_value_length(type.get()) / 4;
            if (std::find(types, types + n, desktopType) != types + n)
                continue;
        }
        RECT rect;
        // Only viewable windows count, each measured as GetWindowRect measures it (frame or shadow
        // margins applied); one whose rectangle cannot be had is left out. Each GetWindowRect
        // makes further round trips of its own.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            GetWindowRect(windows[i], &rect))
            rects.push_back(rect);
    }
    return rects;
}

// The invisible margins (shadows) that a window drawing its own frame declares: left, right,
// top and bottom, or nothing.
std::optional<QMargins> gtkFrameExtents(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t extents = atom(c, "_GTK_FRAME_EXTENTS");
    Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &free);
    // Exactly four 32-bit values, 16 bytes, or nothing.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    // The property lists left, right, top, bottom while QMargins takes left, top, right, bottom,
    // hence the order 0, 2, 1, 3.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

BOOL GetWindowRect(WindowId window, RECT *rect)
{
    if (WaylandDesktop *desktop = WaylandDesktop::instance()) {
        const std::optional<QRect> area = desktop->windowRect(window);
        if (!area || !rect)
            return FALSE;
        *rect = toRect(*area);
        return TRUE;
    }
    xcb_connection_t *c = x11Connection();
    if (!c || !window || !rect)
        return FALSE;
    // A window that draws its own frame: the window less its invisible margins. Any other: the
    // window manager's frame around it.
    const std::optional<QMargins> margins =
        window == rootOf(c) ? std::nullopt : gtkFrameExtents(c, window);
    const xcb_window_t top = margins ? window : topLevelOf(c, window);
    // A top level of XCB_WINDOW_NONE gives no area and so FALSE.
    std::optional<QRect> area = top ? rootGeometry(c, top) : std::nullopt;
    // Each side shrinks by its margin: a 400x300 window at (0,0) with extents left 10, right 10,
    // top 5, bottom 15 gives (10,5) 380x280.
    if (area && margins)
        area = area->marginsRemoved(*margins);
    if (!area)
        return FALSE;
    *rect = toRect(*area);
    return TRUE;
}

BOOL GetClientRect(WindowId window, RECT *rect)
{
    // Wayland tells nothing of other programs' client areas: the whole window stands for it.
    if (WaylandDesktop::instance()) {
        if (!GetWindowRect(window, rect))
            return FALSE;
        *rect = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
        return TRUE;
    }
    xcb_connection_t *c = x11Connection();
    if (!c || !window || !rect)
        return FALSE;
    // The window's own size, border excluded, at (0,0) as Win32 gives a client rectangle.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
    if (!geometry)
        return FALSE;
    *rect = {0, 0, geometry->width, geometry->height};
    return TRUE;
}

HDC GetWindowDC(WindowId window)
{
    RECT r;
    WaylandDesktop *desktop = WaylandDesktop::instance();
    // A context needs something that can read pixels: the X grabber or the Wayland desktop.
    if ((!ScreenGrabber::instance() && !desktop) || !GetWindowRect(window, &r))
        return nullptr;
    // Back from RECT to an inclusive QRect: {0, 0, 10, 10} gives (0,0) to (9,9), which is 10x10.
    const QRect area(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    // A window the user picked in the portal's dialog is the picture the portal gave.
    if (desktop && window == WaylandDesktop::Picked)
        return new ScreenDC(area, desktop->pickedWindow());
    // The caller owns the context and hands it back to ReleaseDC, which deletes it.
    return new ScreenDC(area);
}

HDC GetDC(WindowId window)
{
    // On Wayland a window's inside is not known, so the whole window is used.
    if (WaylandDesktop::instance())
        return GetWindowDC(window);
    xcb_connection_t *c = x11Connection();
    if (!c || !window || !ScreenGrabber::instance())
        return nullptr;
    // Unlike GetWindowRect, the area is the window's own inside, border and frame excluded, at its
    // root position; each request is awaited before the next is sent.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &free);
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, rootOf(c), 0, 0),
                                        nullptr),
        &free);
    if (!geometry || !origin)
        return nullptr;
    return new ScreenDC(QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height));
}

int ReleaseDC(WindowId, HDC dc)
{
    // Deleting null does nothing; 1 reports that a context was released.
    delete dc;
    return dc ? 1 : 0;
}

int GetSystemMetrics(int index)
{
    // The grabber's root size first, then the Wayland desktop's, both in screen pixels; only
    // SM_CXSCREEN and SM_CYSCREEN are answered, every other index gives 0.
    std::optional<QRect> screen;
    if (ScreenGrabber *grabber = ScreenGrabber::instance())
        screen = grabber->screenRect();
    else if (WaylandDesktop *desktop = WaylandDesktop::instance())
        screen = desktop->screenRect();
    if (screen)
        return index == SM_CXSCREEN   ? screen->width()
               : index == SM_CYSCREEN ? screen->height()
                                      : 0;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    // Qt's geometry is in logical pixels, so it is scaled by the screen's ratio: 1280x720 at ratio
    // 1.5 gives 1920x1080.
    const QSize size = primary->geometry().size() * primary->devicePixelRatio();
    return index == SM_CXSCREEN ? size.width() : index == SM_CYSCREEN ? size.height() : 0;
}

RECT MonitorRectFromPoint(POINT point)
{
    // The whole screen stands for the monitor when neither the grabber nor the Wayland desktop
    // exists.
    QRect monitor(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (ScreenGrabber *grabber = ScreenGrabber::instance())
        monitor = grabber->monitorAt(QPoint(point.x, point.y));
    else if (WaylandDesktop *desktop = WaylandDesktop::instance())
        monitor = desktop->monitorAt(QPoint(point.x, point.y));
    return toRect(monitor);
}

// Qt keeps each screen's top-left corner in screen pixels and scales from there.
QPoint PhysicalToLogicalPoint(POINT point)
{
    const QPoint physical(point.x, point.y);
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // A screen's physical extent is its logical size times its ratio from the same top-left: a
        // screen at (1920,0), 1920x1080 logical at ratio 2, holds physical x 1920 to 5759, and
        // (2920,100) maps to (2420,50).
        if (QRect(g.topLeft(), (QSizeF(g.size()) * ratio).toSize()).contains(physical))
            return g.topLeft() + ((physical - g.topLeft()).toPointF() / ratio).toPoint();
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    // A point on no screen is scaled from the origin by the primary's ratio; with no screen at all
    // it comes back unchanged.
    return primary ? (physical.toPointF() / primary->devicePixelRatio()).toPoint() : physical;
}

RECT LogicalToPhysicalRect(const QRect &rect)
{
    // The inverse of PhysicalToLogicalPoint, using the screen under the top-left: on the screen
    // above, (2420,50) 100x100 gives {2920, 100, 3120, 300}. The size is cut down to whole pixels
    // by int().
    const QScreen *screen = QGuiApplication::screenAt(rect.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    // Without any screen, ratio 1 and origin (0,0) leave the rectangle as it is.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    const QPoint topLeft = origin + ((rect.topLeft() - origin).toPointF() * ratio).toPoint();
    return {topLeft.x(), topLeft.y(), topLeft.x() + int(rect.width() * ratio),
            topLeft.y() + int(rect.height() * ratio)};
}

BOOL GetCursorPos(POINT *point)
{
    if (WaylandDesktop *desktop = WaylandDesktop::instance()) {
        const std::optional<QPoint> seen = desktop->pointer();
        if (!seen || !point)
            return FALSE;
        *point = {seen->x(), seen->y()};
        return TRUE;
    }
    xcb_connection_t *c = x11Connection();
    if (!c || !point)
        return FALSE;
    // The pointer's position relative to the root, which is screen pixels.
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootOf(c)), nullptr), &free);
    if (!pointer)
        return FALSE;
    *point = {pointer->root_x, pointer->root_y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (WaylandDesktop *desktop = WaylandDesktop::instance())
        return desktop->movePointer(QPoint(x, y));
    xcb_connection_t *c = x11Connection();
    if (!c)
        return FALSE;
    // Clamped inside the screen before the 16-bit cast X requires: (-5,5000) on 1920x1080 becomes
    // (0,1079).
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    xcb_warp_pointer(c, XCB_NONE, rootOf(c), 0, 0, 0, 0, int16_t(std::clamp(x, 0, w - 1)),
                     int16_t(std::clamp(y, 0, h - 1)));
    // Sent now rather than whenever Qt next flushes its connection.
    xcb_flush(c);
    return TRUE;
}

QImage GetCursorImage()
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return {};
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return {};
    // XFIXES expects its version to be asked before its other requests; a failed answer to either
    // gives a null image.
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr), &free);
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr), &free);
    // A cursor of zero width or height gives a null image.
    if (!version || !cursor || !cursor->width || !cursor->height)
        return {};
    // Deep-copied before the reply goes.
    const QImage shape(
        reinterpret_cast<const uchar *>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
        cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    return shape.copy();
}

void ShowOverDesktop(HWND window)
{
    // On Wayland the desktop object covers the screen with the window itself.
    if (WaylandDesktop *desktop = WaylandDesktop::instance()) {
        desktop->cover(window);
        return;
    }
    // One surface over every monitor. A window manager's full screen is one monitor (few honour
    // _NET_WM_FULLSCREEN_MONITORS), so the window leaves the window manager's care meanwhile:
    // every window manager lets such a window lie where it is put, above the others.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    // The size is in logical pixels, rounded up so every physical pixel is covered: 1366 at ratio
    // 1.25 gives 1093, which is 1366.25 pixels.
    const qreal ratio = window->devicePixelRatioF();
    window->setGeometry(0, 0, int(std::ceil(GetSystemMetrics(SM_CXSCREEN) / ratio)),
                        int(std::ceil(GetSystemMetrics(SM_CYSCREEN) / ratio)));
    // Shown first, then raised and activated, so that it takes the keyboard.
    window->show();
    window->raise();
    window->activateWindow();
}

void PinAboveOthers(HWND window)
{
    // These flags are set on every platform; the X properties below are only for an X display.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint);
    // On Wayland, or without an X connection, only the flags apply.
    xcb_connection_t *c = WaylandDesktop::instance() ? nullptr : x11Connection();
    if (!c)
        return;
    // Before the window is mapped the property is ours to set: Qt adds its own states (above
    // the others) to it when it maps the window, and the window manager reads it then.
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Two 32-bit atoms replace the whole property, so any state set on it earlier is dropped.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    xcb_flush(c);
}

namespace {

// Whether `window` is in WM_STATE's iconic state, asked of the server on connection `c`.
bool iconicState(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    Reply<xcb_get_property_reply_t> state(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr),
        &free);
    constexpr uint32_t kIconicState = 3;
    // At least one 32-bit field is needed; the first field is the state.
    return state && xcb_get_property_value_length(state.get()) >= 4 &&
           *static_cast<uint32_t *>(xcb_get_property_value(state.get())) == kIconicState;
}

} // namespace

BOOL IsIconic(HWND window)
{
    xcb_connection_t *c = x11Connection();
    // A null window is never iconic.
    if (!window)
        return FALSE;
    // Without X, as on Wayland, Qt's own view of the window answers.
    if (!c)
        return window->isMinimized();
    return iconicState(c, xcb_window_t(window->winId()));
}

BOOL WaitUntilIconic(HWND window, int timeoutMs)
{
    // Qt's connection is read by Qt's own event thread: the window's property changes are heard
    // on a connection of our own, which nothing else reads, and no queued event of the program
    // is handled meanwhile.
    static xcb_connection_t *watcher = x11Connection() ? xcb_connect(nullptr, nullptr) : nullptr;
    // The watcher is made once, at the first call, and kept; without it, or once it has failed,
    // one check is made with no wait.
    if (!window || !watcher || xcb_connection_has_error(watcher))
        return IsIconic(window);
    // What the window manager is to act on must reach it first: Qt's requests wait in its
    // connection's buffer until something flushes it.
    xcb_flush(x11Connection());
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t wmState = atom(watcher, "WM_STATE");
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // X keeps event masks per client and window, so selecting PropertyChange on the watcher leaves
    // Qt's own selection on the window as it was.
    xcb_change_window_attributes(watcher, id, XCB_CW_EVENT_MASK, &mask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Asked once after listening begins, then again at each change of WM_STATE.
    bool iconic = iconicState(watcher, id);
    while (!iconic) {
        bool changed = false;
        // Every queued event is drained; only a WM_STATE change on this window leads to a new
        // read.
        while (xcb_generic_event_t *event = xcb_poll_for_event(watcher)) {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            changed |= (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                       property->window == id && property->atom == wmState;
            free(event);
        }
        if (changed) {
            iconic = iconicState(watcher, id);
            // Back to the loop's condition at once, without waiting.
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A timeout or a broken connection ends the wait with the last state read; a timeout of 0
        // or less allows only the first read.
        if (left <= 0 || xcb_connection_has_error(watcher))
            break;
        pollfd ready{xcb_get_file_descriptor(watcher), POLLIN, 0};
        // Wakes on new data or once the time left is over; events are read on the next pass.
        poll(&ready, 1, int(left));
    }
    // The selection is taken away again, and flushed because nothing else sends the watcher's
    // requests.
    mask = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(watcher, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(watcher);
    return iconic;
}

void FlushDisplay()
{
    // Sends whatever requests Qt's connection still holds in its buffer.
    if (xcb_connection_t *c = x11Connection())
        xcb_flush(c);
}
