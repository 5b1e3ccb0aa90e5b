#pragma once

#include "platform/gdi/WinTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// Writes pictures to files in the format their name's extension names, and reads the files others
// name. A file is written whole or not at all: the picture goes to a temporary file beside the
// target, which replaces the target (keeping its permissions) only once complete. What is written
// is the pixels alone: text an opened file carried (comments, dates) reaches no encoder.
class ImageFile {
public:
    // The Save dialog's filter: the formats a picture is saved in.
    static constexpr const char *kSaveFilter = "BMP files(*.BMP)|*.BMP|JPEG files (*.JPG)|*.JPG|"
                                               "GIF files (*.GIF)|*.GIF|PNG files (*.PNG)|*.PNG|"
                                               "TIFF(*.TIF)|*.TIF||";
    // S_OK, or the Windows-style code of the failure: no encoder for the extension, a target
    // that is a directory or no regular file (never replaced), the file system's refusals; E_FAIL
    // for what has no better name (an empty picture, an encoder's failure). A loop of symbolic
    // links is refused, not replaced.
    static HRESULT save(const QImage &image, const QString &path);
    // Saves `image` as a new file: `freeName` gives a name no file has, and is asked again when
    // another program takes that name first (another Ondrava saving into the same folder), so
    // that no file is ever replaced. The name taken is left in `path`.
    static HRESULT saveNew(const QImage &image, const std::function<QString()> &freeName,
                           QString &path);
    // The same pixels without the rest of what a QImage carries (text, colour space), which
    // encoders would write too: Qt's JPEG writer makes each text a comment. Shares `image`'s
    // pixels, so `image` must outlive it.
    static QImage pixelsOnly(const QImage &image);
    // The code's message text, as the system words it.
    static QString errorText(HRESULT code);
    // What the user is told when saving to `path` fails with `code`: the code and its text, then
    // the path and the cause in plain words.
    static QString failureMessage(HRESULT code, const QString &path);

    // Why a file was not read: what the user's box says ("%1" for the path) and the cause in a
    // few words.
    struct Refusal {
        QString box;
        QString cause;
    };
    // How long a file may give nothing before it is given up, and how long its whole read may
    // take.
    static constexpr int kStallSeconds = 5;
    static constexpr int kReadSeconds = 30;
    // Reads the whole file at `path`, one that another program or the user named, into `bytes`;
    // none, or why it was not read. Only regular files are read: a pipe or a device would block
    // the read or never end it, and the kernel's files (/proc, /sys) are no pictures and may
    // take what they give from their owner. The read runs in a process of its own, given up
    // after kStallSeconds without a byte or kReadSeconds in all: a file whose read never returns
    // (a hung network or FUSE mount) holds that process, not this program.
    static std::optional<Refusal> read(const QString &path, QByteArray &bytes);
};
