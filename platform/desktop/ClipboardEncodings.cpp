/*
 * Makes each clipboard encoding of the picture the first time it is asked for, and keeps the bytes
 * for later requests.
 */
#include "ClipboardEncodings.h"

#include "platform/framework/PngWriter.h"

#include <QBuffer>

const QByteArray &ClipboardEncodings::get(Format format)
{
    QByteArray &bytes = format == Format::Png ? m_png : m_bmp;
    // Empty also means an earlier attempt failed, so that encoding is tried again at the next
    // call.
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!(format == Format::Png ? PngWriter::write(m_picture, &buffer)
                                    : m_picture.save(&buffer, "BMP")))
            bytes.clear();
    }
    return bytes;
}
