#pragma once

#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

// Pieces of PNG files put together by hand, for files no encoder would write.
namespace PngChunks {

inline QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()),
                               uInt(body.size()))),
                 crc.data());
    return out + crc;
}

// The signature and header of a PNG of w x h pixels, 8-bit RGB.
inline QByteArray header(int w, int h)
{
    QByteArray fields(13, '\0');
    qToBigEndian(quint32(w), fields.data());
    qToBigEndian(quint32(h), fields.data() + 4);
    fields[8] = 8; // bits per channel
    fields[9] = 2; // RGB
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", fields);
}

} // namespace PngChunks
