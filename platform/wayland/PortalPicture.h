#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

// The picture file the screenshot portal writes for one request of ours. Where and under what
// name is the desktop's choice (a temporary folder, the user's pictures folder or the home
// folder, "Screenshot-1.png" or its translation), not ours to guess: made just before the
// request, this lists the folders a portal saves to, and the file it names in its answer is
// ours to remove when it is in one of them, was not there before and was written since.
class PortalPicture {
public:
    // Lists `folders`: by default the user's pictures folder (as ~/.config/user-dirs.dirs says),
    // the home folder (GNOME's where there is no pictures folder), the temporary folders and
    // the runtime folder.
    explicit PortalPicture(const QStringList &folders = portalFolders());

    // Whether the file at `path`, named in the answer to the request that followed, was written
    // for it and is ours to remove once read. Never a file that was there before, nor one outside
    // the folders listed.
    bool leftForUs(const QString &path) const;

    // A picked window as the portal gives it, without the shadow around it (GNOME's pictures
    // have one, partly transparent, that would turn black): cut to where it is opaque, the
    // whole picture where it is nowhere opaque; what is still transparent there (rounded
    // corners) laid on white. Opaque 32-bit.
    static QImage withoutShadow(const QImage &picture);

private:
    static QStringList portalFolders();

    QDateTime m_asked;
    // Each folder (its canonical path) with the names it held.
    QHash<QString, QSet<QString>> m_before;
};
