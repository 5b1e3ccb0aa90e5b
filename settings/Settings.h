#pragma once

#include <QRect>
#include <QString>
#include <optional>

// The settings file, $XDG_CONFIG_HOME/Ondrava/Ondrava.conf (INI): what Ondrava keeps between
// runs. A missing, damaged or unreadable file gives the defaults.
class Settings {
public:
    // The file's path.
    static QString path();
    // The last region selected, in screen pixels ([last_region] x, y, width, height); none
    // before the first selection, or when the file does not hold a usable one.
    static std::optional<QRect> lastRegion();
    // Keeps `region` as the last region; false when the file could not be written.
    static bool setLastRegion(const QRect &region);
};
