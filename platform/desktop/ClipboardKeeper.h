#pragma once

#include <QImage>
#include <QString>

// Keeps what this program put on the clipboard there after it exits: when it still owns the
// clipboard and no clipboard manager runs to take the contents, it hands the picture to a
// small detached helper that serves it until another program takes the clipboard.
class ClipboardKeeper {
public:
    // `helper` is the helper program's path. True when the helper holds the clipboard.
    static bool handOver(const QString &helper);
    // Puts `picture` on the clipboard through the helper straight away; true once the helper
    // holds it, else false with the reason in `why`. On Wayland that is the clipboard's best
    // keeper: it holds it whether or not a window of ours has the focus, and after we are gone.
    static bool serve(const QString &helper, const QImage &picture, QString *why = nullptr);
    // Puts `picture` on the clipboard: on Wayland through the helper at once, where it can;
    // elsewhere in Qt's clipboard, the keeper while we run. Whether the clipboard is ours.
    static bool copy(const QString &helper, const QImage &picture);
};
