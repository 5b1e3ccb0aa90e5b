/*
 * Picks the helper's server by its options and takes the clipboard. Fresh, not yet made encodings
 * of the picture are stored before the back end claims it.
 */
#include "ClipboardServer.h"

#include "platform/wayland/WaylandClipboardServer.h"
#include "platform/x11/X11ClipboardServer.h"

std::unique_ptr<ClipboardServer> ClipboardServer::make(const QStringList &options)
{
    if (options.isEmpty())
        return std::make_unique<X11ClipboardServer>();
    if (options == QStringList{QStringLiteral("--wayland")})
        return std::make_unique<WaylandClipboardServer>();
    return nullptr;
}

ClipboardServer::~ClipboardServer() = default;

bool ClipboardServer::take(const QImage &picture, QString *why)
{
    // Replaced before claim, so claiming and serving both use this picture's encodings.
    m_encodings = ClipboardEncodings(picture);
    return claim(why);
}
