#pragma once

#include <QColorSpace>
#include <QImage>

// A decoded picture's pixels alone, to compare with a capture: 32-bit, and without the colour
// space Qt's readers keep (our PNGs say they are sRGB).
inline QImage pixelsOf(const QImage &decoded)
{
    QImage image = decoded.convertToFormat(QImage::Format_RGB32);
    image.setColorSpace(QColorSpace());
    return image;
}
