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
    // Who asks for the copy: the user in one of our windows, or a command handed to us.
    enum class Asker { OurWindow, Command };
    // Puts `picture` on the clipboard: on Wayland through the helper at once, where it can;
    // elsewhere in Qt's clipboard, the keeper while we run. Whether the clipboard is ours, else
    // the reason in `why`. Where the helper cannot hold it (a Wayland compositor without data
    // control: GNOME), only the window with the keyboard focus may set the clipboard, which a
    // command's capture cannot count on: then a command's copy fails with the helper's reason.
    static bool copy(const QString &helper, const QImage &picture, Asker asker = Asker::OurWindow,
                     QString *why = nullptr);
};
