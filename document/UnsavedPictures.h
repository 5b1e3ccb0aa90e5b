#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Pictures that could not wait for the save prompt (the program was told to end by a signal):
// kept as PNG files under $XDG_STATE_HOME/ondrava (~/.local/state/ondrava), and listed in a
// notice that the next start reads once.
class UnsavedPictures {
public:
    // Writes `picture` as unsaved-<date>-<time>.png (with a counter where that name is taken) and
    // notes it; the file's path, or empty when it could not be written.
    static QString keep(const QImage &picture);
    // The pictures kept since the notice was last taken; the notice is gone afterwards.
    static QStringList takeNotice();

private:
    static QString folder();
};
