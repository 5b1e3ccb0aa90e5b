#include "PortalPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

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
