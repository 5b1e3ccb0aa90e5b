#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

// A picture file the screenshot portal gave us. The portal writes one for every request, where
// its desktop keeps screenshots (a temporary folder, or the user's pictures folder for KDE and
// GNOME); it is ours, and would pile up, unless it is one the user keeps.
class PortalPicture {
public:
    // Whether the file at `path`, which the portal named in its answer to a request sent at
    // `asked`, was written for that request and is ours to remove once read: new since the
    // request, and in a temporary folder or named as portals name their screenshots.
    static bool leftForUs(const QString &path, const QDateTime &asked);
    // A picked window as the portal gives it, without the shadow around it (GNOME's pictures
    // have one, partly transparent, that would turn black): cut to where it is opaque, the
    // whole picture where it is nowhere opaque; what is still transparent there (rounded
    // corners) laid on white. Opaque 32-bit.
    static QImage withoutShadow(const QImage &picture);
};
