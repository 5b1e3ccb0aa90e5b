#include "X11Connection.h"

#include <QGuiApplication>

xcb_connection_t *x11Connection()
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    }
    // A run without Qt's display at all (a capture from the command line that opens no window,
    // which spares itself Qt's platform start): a connection of its own to $DISPLAY, kept for
    // the run.
    if (!QCoreApplication::instance())
        return nullptr;
    static xcb_connection_t *const own = [] {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c))
            return c;
        xcb_disconnect(c);
        return static_cast<xcb_connection_t *>(nullptr);
    }();
    return own;
}
