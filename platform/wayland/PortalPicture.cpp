/*
 * Tells whether a screenshot file named by a portal was written for this request: the constructor
 * takes the time and the names in the candidate folders, and leftForUs later checks the file's
 * folder, whether its name is new and its modification time. The object must therefore be made
 * before the request is sent. withoutShadow flattens a picked window's picture by cutting off its
 * partly transparent border and laying what stays transparent on white.
 */
#include "PortalPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>

// m_asked is the lower bound on a new file's modification time.
PortalPicture::PortalPicture(const QStringList &folders)
    : m_asked(QDateTime::currentDateTime())
{
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        // Canonical paths turn a folder and a symbolic link to it into one key, so the duplicate
        // check skips the second one, and leftForUs looks folders up the same way.
        const QString canonical = info.canonicalFilePath();
        // A folder we cannot list is not one whose new files we would know.
        if (canonical.isEmpty() || !info.isDir() || !info.isReadable() ||
            m_before.contains(canonical))
            continue;
        // Hidden and system entries count too, so no entry that was already there, whatever its
        // kind, can pass for new.
        const QStringList names = QDir(canonical).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        m_before.insert(canonical, QSet<QString>(names.begin(), names.end()));
    }
}

QStringList PortalPicture::portalFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath(),
            QDir::tempPath(), QStringLiteral("/tmp"),
            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)};
}

bool PortalPicture::leftForUs(const QString &path) const
{
    const QFileInfo file(path);
    // Symbolic links are refused even when they point into a listed folder; only a regular file
    // can be ours.
    if (!file.isFile() || file.isSymLink())
        return false;
    // The file's folder is made canonical just as the keys were, so the lookup matches whatever
    // form of path the portal gave.
    const auto before = m_before.constFind(QFileInfo(file.absolutePath()).canonicalFilePath());
    // Filesystems keep times to the second at worst.
    return before != m_before.constEnd() && !before->contains(file.fileName()) &&
           file.lastModified() >= m_asked.addSecs(-1);
}

QImage PortalPicture::withoutShadow(const QImage &picture)
{
    QRect opaque;
    if (picture.hasAlphaChannel()) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        // right stays at -1 until an opaque pixel is found.
        int left = argb.width(), right = -1, top = -1, bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            int first = 0;
            // Each row is scanned from both ends for a fully opaque pixel, and a row with none
            // leaves the bounds alone; the scan from the right stops at first at the latest, since
            // that pixel is opaque.
            while (first < argb.width() && qAlpha(row[first]) != 255)
                ++first;
            if (first == argb.width())
                continue;
            int last = argb.width() - 1;
            while (qAlpha(row[last]) != 255)
                --last;
            left = std::min(left, first);
            right = std::max(right, last);
            top = top < 0 ? y : top;
            bottom = y;
        }
        // For example, opaque pixels spanning x 10 to 89 in rows 8 to 91 give the 80x84 rectangle
        // at (10, 8).
        if (right >= 0)
            opaque = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    // With no opaque pixel, or no alpha channel, the picture is kept whole.
    const QImage cut = opaque.isValid() ? picture.copy(opaque) : picture;
    // A picture without alpha only needs its format changed.
    if (!cut.hasAlphaChannel())
        return cut.convertToFormat(QImage::Format_RGB32);
    // What is left transparent (rounded corners) on white, as on paper: the desktop beneath is
    // not in the picture.
    QImage flat(cut.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // QPainter's default SourceOver blends the remaining translucent pixels onto the white fill.
    QPainter(&flat).drawImage(0, 0, cut);
    return flat;
}
