#include "PortalPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace {

bool inside(const QString &path, const QString &directory)
{
    return !directory.isEmpty() && path.startsWith(QDir::cleanPath(directory) + QLatin1Char('/'));
}

} // namespace

bool PortalPicture::leftForUs(const QString &path, const QDateTime &asked)
{
    const QFileInfo file(path);
    // Filesystems keep times to the second at worst.
    if (!file.isFile() || file.lastModified() < asked.addSecs(-1))
        return false;
    const QString where = file.absoluteFilePath();
    for (const QString &temporary :
         {QDir::tempPath(), QStringLiteral("/tmp"),
          QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)})
        if (inside(where, temporary))
            return true;
    // KDE's "Screenshot_20261213_061500.png", GNOME's "Screenshot from 2026-12-13 06-15-00.png",
    // each with " (2)" and the like where the name was taken.
    static const QRegularExpression portalName(
        QStringLiteral("^Screenshot(_\\d{8}_\\d{6}| from \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2})"
                       "(-\\d+| \\(\\d+\\))?\\.png$"));
    return portalName.match(file.fileName()).hasMatch();
}

QImage PortalPicture::withoutShadow(const QImage &picture)
{
    QRect opaque;
    if (picture.hasAlphaChannel()) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        int left = argb.width(), right = -1, top = -1, bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            int first = 0;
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
        if (right >= 0)
            opaque = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    const QImage cut = opaque.isValid() ? picture.copy(opaque) : picture;
    if (!cut.hasAlphaChannel())
        return cut.convertToFormat(QImage::Format_RGB32);
    // What is left transparent (rounded corners) on white, as on paper: the desktop beneath is
    // not in the picture.
    QImage flat(cut.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, cut);
    return flat;
}
