#include "Settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <memory>

namespace {

// The file, opened for reading and writing; null when what lies at its path is no file (a
// directory, a pipe that would block the read) or cannot be parsed, so that nothing of a
// damaged file is overwritten.
std::unique_ptr<QSettings> openFile()
{
    const QString path = Settings::path();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return nullptr;
    auto file = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (file->status() != QSettings::NoError)
        return nullptr;
    return file;
}

} // namespace

QString Settings::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Ondrava/Ondrava.conf");
}

std::optional<QRect> Settings::lastRegion()
{
    const std::unique_ptr<QSettings> file = openFile();
    if (!file)
        return std::nullopt;
    file->beginGroup(QStringLiteral("last_region"));
    int values[4];
    const char *keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = file->value(QLatin1String(keys[i])).toString().trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // A picture is at least a pixel, and no screen is larger than X11's coordinates reach.
    const QRect region(values[0], values[1], values[2], values[3]);
    if (region.width() < 1 || region.height() < 1 || region.width() > 32767 ||
        region.height() > 32767 || std::abs(region.x()) > 32767 || std::abs(region.y()) > 32767)
        return std::nullopt;
    return region;
}

bool Settings::setLastRegion(const QRect &region)
{
    const std::unique_ptr<QSettings> file = openFile();
    if (!file)
        return false;
    file->beginGroup(QStringLiteral("last_region"));
    file->setValue(QStringLiteral("x"), region.x());
    file->setValue(QStringLiteral("y"), region.y());
    file->setValue(QStringLiteral("width"), region.width());
    file->setValue(QStringLiteral("height"), region.height());
    file->endGroup();
    file->sync();
    return file->status() == QSettings::NoError;
}
