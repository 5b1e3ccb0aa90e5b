#pragma once

#include "ClipboardEncodings.h"

#include <QString>
#include <QStringList>
#include <memory>

// The clipboard held for a picture by the clipboard helper, a process without windows of Qt's,
// on the desktop its options name (Desktop::clipboardHelperOptions): it serves the picture as
// image/png and image/bmp until another program takes the clipboard.
class ClipboardServer {
public:
    // The server `options` ask for; null when they name none.
    static std::unique_ptr<ClipboardServer> make(const QStringList &options);
    virtual ~ClipboardServer();
    ClipboardServer(const ClipboardServer &) = delete;
    ClipboardServer &operator=(const ClipboardServer &) = delete;

    // Takes the clipboard for `picture`; false with the reason in `why` when it cannot be had.
    bool take(const QImage &picture, QString *why);
    // Answers other programs until one of them takes the clipboard (or the desktop goes).
    virtual void serve() = 0;

protected:
    ClipboardServer() = default;
    // Takes the clipboard for `m_encodings`.
    virtual bool claim(QString *why) = 0;

    ClipboardEncodings m_encodings;
};
