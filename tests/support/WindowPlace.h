#pragma once

#include "platform/x11/X11Connection.h"
#include "platform/x11/Xcb.h"

#include <QProcess>
#include <QRect>
#include <xcb/xcb.h>

// Where another program's window lies on the test's X server.
namespace WindowPlace {

inline xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(x11Connection())).data->root;
}

// The visible window titled `title`, once there is one.
inline xcb_window_t windowNamed(const QString &title)
{
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", title});
    search.waitForFinished(10000);
    return xcb_window_t(search.readAllStandardOutput().split('\n').value(0).toULong());
}

// The client's rectangle on the root, grown by `frame` (left, right, top, bottom) or shrunk by
// `shadow`.
inline QRect placed(xcb_window_t window, const char *property, int sign)
{
    xcb_connection_t *c = x11Connection();
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rootWindow(), 0, 0), nullptr));
    XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, internAtom(c, property), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!geometry || !origin)
        return {};
    QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    if (extents && xcb_get_property_value_length(extents.get()) == 16) {
        const auto *e = static_cast<const uint32_t *>(xcb_get_property_value(extents.get()));
        rect.adjust(-sign * int(e[0]), -sign * int(e[2]), sign * int(e[1]), sign * int(e[3]));
    }
    return rect;
}

// The whole 1920 x 1080 screen as the X server shows it.
inline QImage screen()
{
    xcb_connection_t *c = x11Connection();
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow(), 0, 0, 1920, 1080, ~0u),
        nullptr));
    return reply ? QImage(xcb_get_image_data(reply.get()), 1920, 1080, QImage::Format_RGB32).copy()
                 : QImage();
}

} // namespace WindowPlace
