#pragma once

#include "tests/support/PixelsOf.h"

#include <QCoreApplication>
#include <QProcess>

// What another program (xclip) pastes from the clipboard as `target`; read while this process
// keeps answering, for the clipboard may be ours.
inline QByteArray pasteBytes(const char *target)
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", target, "-o"});
    QByteArray bytes;
    while (xclip.state() != QProcess::NotRunning || xclip.bytesAvailable()) {
        QCoreApplication::processEvents();
        xclip.waitForReadyRead(20);
        bytes += xclip.readAllStandardOutput();
    }
    return bytes;
}

// What another program pastes as `target`, decoded.
inline QImage paste(const char *target = "image/png")
{
    return pixelsOf(QImage::fromData(pasteBytes(target)));
}
