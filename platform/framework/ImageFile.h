#pragma once

#include "platform/gdi/WinTypes.h"

#include <QImage>
#include <QString>
#include <optional>

// Writes pictures to files in the format their name's extension names, and says which files
// are not to be read as pictures at all. A file is written
// whole or not at all: the picture goes to a temporary file beside the target, which replaces
// the target (keeping its permissions) only once complete.
class ImageFile {
public:
    // The Save dialog's filter: the formats a picture is saved in.
    static constexpr const char *kSaveFilter = "BMP files(*.BMP)|*.BMP|JPEG files (*.JPG)|*.JPG|"
                                               "GIF files (*.GIF)|*.GIF|PNG files (*.PNG)|*.PNG|"
                                               "TIFF(*.TIF)|*.TIF||";
    // S_OK, or the Windows-style code of the failure: no encoder for the extension, a target
    // that is a directory or no regular file (never replaced), the file system's refusals; E_FAIL
    // for what has no better name (an empty picture, an encoder's failure).
    static HRESULT save(const QImage &image, const QString &path);
    // The code's message text, as the system words it.
    static QString errorText(HRESULT code);
    // What the user is told when saving to `path` fails with `code`: the code and its text, then
    // the path and the cause in plain words.
    static QString failureMessage(HRESULT code, const QString &path);

    // Why `path` is not read as a picture, asked before reading it (a pipe or a device would
    // block the read, or never end it): what the user's box says ("%1" for the path) and the
    // cause in a few words. None for a regular file.
    struct Refusal {
        QString box;
        QString cause;
    };
    static std::optional<Refusal> refuseToRead(const QString &path);
};
