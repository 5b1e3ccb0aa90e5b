#pragma once

#include <QString>

// The session's autostart entry for this program, $XDG_CONFIG_HOME/autostart/ondrava.desktop.
// It is ours when it is a file (never a link, which is not followed) whose Exec runs a program
// of this one's name; only such an entry is replaced or removed.
class AutostartEntry {
public:
    static QString path();
    static bool isOurs();
    // Puts our entry in place (written whole beside it, then renamed over what was there: a link
    // is replaced, its target left alone), or removes ours. A file there that is not ours stays
    // as it is: false with the reason in `why`, as for every failure.
    static bool set(bool on, QString *why);
};
