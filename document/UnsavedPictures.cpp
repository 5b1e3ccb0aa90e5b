/*
 * Keeps pictures on disk when they cannot go through the usual save, and hands their paths to the
 * next run. keep writes a uniquely named PNG into a state folder and appends its path to a notice
 * file there. takeNotice reads every listed path back and deletes the notice, so each path is
 * reported once.
 */
#include "UnsavedPictures.h"

#include "platform/framework/ImageFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const char kNotice[] = "unsaved.txt";

} // namespace

QString UnsavedPictures::folder()
{
    // A relative or empty XDG_STATE_HOME is ignored in favour of the folder under home.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    return (QDir::isAbsolutePath(state) ? state
                                        : QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/ondrava");
}

QString UnsavedPictures::keep(const QImage &picture)
{
    const QDir dir(folder());
    // mkpath creates any missing parent folders; if it fails, no file is written and the empty
    // path is returned.
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    const QString stem = QStringLiteral("unsaved-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = dir.filePath(stem + QStringLiteral(".png"));
    // The counter starts at 2, so a second picture kept within the same second gets the suffix -2.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.png").arg(stem).arg(n));
    if (ImageFile::save(picture, path) != S_OK)
        return {};
    QFile notice(dir.filePath(QLatin1String(kNotice)));
    // If the notice cannot be opened, the PNG stays written and its path is still returned, but
    // the next start will not list it.
    if (notice.open(QIODevice::Append | QIODevice::Text))
        notice.write(QFile::encodeName(path) + '\n');
    return path;
}

QStringList UnsavedPictures::takeNotice()
{
    QFile notice(QDir(folder()).filePath(QLatin1String(kNotice)));
    // With no notice there is nothing to report.
    if (!notice.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList paths;
    for (const QByteArray &line : notice.readAll().split('\n'))
        if (!line.isEmpty())
            paths << QFile::decodeName(line);
    notice.remove();
    return paths;
}
