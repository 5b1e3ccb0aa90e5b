#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>
#include <optional>

// What the user chose in 选项 and what Ondrava keeps between runs, in the settings file
// $XDG_CONFIG_HOME/Ondrava/Ondrava.conf (INI), or the file --config names. A missing key, or one
// whose value is not usable, has its default; a damaged or unreadable file gives every default.
class Settings {
public:
    // [hotkeys]: Qt's portable key-sequence text ("Ctrl+Shift+0"); empty for none.
    QString region = QStringLiteral("Ctrl+Shift+0");
    QString window = QStringLiteral("Ctrl+Shift+9");
    QString desktop = QStringLiteral("Ctrl+Shift+8");
    QString regionPin = QStringLiteral("Ctrl+Shift+7");
    QString quick = QStringLiteral("Ctrl+Alt+A");
    // [after_capture]: where a capture goes, the folder, name template (strftime's fields) and
    // format (bmp, jpg, gif, png, tif) of automatic saving, and the sound.
    bool show = true;
    bool copy = false;
    bool save = false;
    bool pin = false;
    bool sound = true;
    // Quick capture's pictures shown in the main window too (its own: off by default).
    bool quickShow = false;
    QString folder = defaultFolder();
    QString nameTemplate = QStringLiteral("截图_%Y%m%d_%H%M%S");
    QString format = QStringLiteral("png");
    // [capture]: the mouse cursor drawn into region captures; seconds the window and desktop
    // hotkeys wait (0 to 10); how tall a scrolling capture may grow, in pixels (1,000 to
    // 100,000).
    bool cursor = true;
    int delay = 0;
    int scrollLimit = 20000;
    static constexpr int kLeastScrollLimit = 1000, kMostScrollLimit = 100000;
    // Started with the session: the session's autostart entry is ours (AutostartEntry), kept there
    // and not in the file.
    bool autostart = false;
    // [General]: the tray icon, the close box keeps it in the tray.
    bool tray = true;
    bool closeToTray = false;

    bool operator==(const Settings &) const = default;

    // The capture hotkeys by number: 0 region, 1 window, 2 desktop, 3 region and pin, 4 quick
    // capture.
    static constexpr int kHotkeys = 5;
    QString &hotkey(int which) { return this->*kHotkeyKeys[which]; }
    const QString &hotkey(int which) const { return this->*kHotkeyKeys[which]; }

    // The file's settings; what was wrong with the file as a whole in `problem` (empty when
    // nothing was).
    static Settings load(QString *problem = nullptr);
    // Writes every key; false with the reason in `why` when the file could not be written (a
    // damaged file is never written over).
    bool write(QString *why = nullptr) const;

    // The file: --config's, else $XDG_CONFIG_HOME/Ondrava/Ondrava.conf.
    static QString path();
    static void usePath(const QString &file);
    static QString defaultFolder();

    // The last region selected, in screen pixels ([last_region] x, y, width, height); none
    // before the first selection, or when the file does not hold a usable one: then why not in
    // `unusable` (left empty where no region was ever kept).
    static std::optional<QRect> lastRegion(QString *unusable = nullptr);
    // Keeps `region` as the last region; false when the file could not be written.
    static bool setLastRegion(const QRect &region);

private:
    static constexpr QString Settings::*kHotkeyKeys[kHotkeys] = {
        &Settings::region, &Settings::window, &Settings::desktop, &Settings::regionPin,
        &Settings::quick};

public:
    // Where a capture made at `when` is saved automatically: the template's fields filled in,
    // the format's extension, in `folder`; " (2)", " (3)"... added while a file of that name
    // exists.
    QString autoSavePath(const QDateTime &when) const;
};
