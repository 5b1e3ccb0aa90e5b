/*
 * Checks, before Qt starts, whether a platform named in QT_QPA_PLATFORM (xcb when it is unset) can
 * open its display, trying each entry in order with a connection that is closed at once. The first
 * platform that connects, or the first that is neither Wayland nor xcb, ends the check with an
 * empty result. Each failed try adds the environment variable it relied on to the message.
 */
#include "DisplayProbe.h"

#include <QByteArrayList>
#include <wayland-client.h>
#include <xcb/xcb.h>

namespace {

bool waylandAnswers()
{
    wl_display *display = wl_display_connect(nullptr);
    if (display)
        wl_display_disconnect(display);
    // Only whether a connection was made matters; the pointer is not used after disconnecting.
    return display;
}

bool xAnswers()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error is tested and the
    // object is disconnected in both cases.
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return answers;
}

QString described(const char *variable)
{
    const QByteArray value = qgetenv(variable);
    return QStringLiteral("$%1 %2").arg(
        QLatin1String(variable),
        value.isEmpty() ? QStringLiteral("(not set)")
                        : QLatin1Char('"') + QString::fromLocal8Bit(value) + QLatin1Char('"'));
}

} // namespace

QString DisplayProbe::problem()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    QStringList tried;
    for (const QByteArray &candidate :
         chosen.isEmpty() ? QByteArrayList{"xcb"} : chosen.split(';')) {
        // An entry such as "wayland:option" or " xcb " keeps only its name before the colon,
        // trimmed.
        const QByteArray name = candidate.split(':').constFirst().trimmed();
        if (name.startsWith("wayland")) {
            if (waylandAnswers())
                return {};
            tried << described("WAYLAND_DISPLAY");
        } else if (name == "xcb") {
            if (xAnswers())
                return {};
            tried << described("DISPLAY");
        } else {
            return {}; // a platform of Qt's that needs no display of ours to check
        }
    }
    return QStringLiteral("ondrava: cannot connect to the display (tried %1)")
        .arg(tried.join(QLatin1String(" and ")));
}
