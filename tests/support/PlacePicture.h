#pragma once

#include <QImage>
#include <QPoint>

// A picture each of whose pixels tells where it is (up to 4096 x 4096), and the place a pixel of
// it tells: what a zoomed or cut view shows can be traced back to the picture.
inline QImage placePicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x >> 8) | (y >> 8) << 4));
    return picture;
}

inline QPoint placeOf(QRgb pixel)
{
    return QPoint(qRed(pixel) | (qBlue(pixel) & 0xF) << 8,
                  qGreen(pixel) | (qBlue(pixel) >> 4) << 8);
}
