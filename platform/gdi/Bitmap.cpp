#include "Bitmap.h"

#include "ParallelRows.h"

#include <algorithm>

Bitmap::Bitmap(QImage image, Kind kind, Lifetime lifetime)
    : GdiObject(Type::Bitmap, lifetime), m_image(std::move(image)), m_kind(kind)
{
}

Bitmap *Bitmap::create(int width, int height, Kind kind)
{
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxPixels)
        return nullptr;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    // Black, on every core: for a screen-sized bitmap this fill costs as much as a copy.
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    ParallelRows::run(height, stride, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(bits + y * stride), width, 0xFF000000u);
    });
    return new Bitmap(std::move(image), kind, Lifetime::Owned);
}

Bitmap *Bitmap::fromImage(const QImage &image, Kind kind)
{
    if (qint64(image.width()) * image.height() > kMaxPixels)
        return nullptr;
    // The pixels may stay shared with `image` until either side writes: each write detaches.
    QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        return nullptr;
    return new Bitmap(std::move(pixels), kind, Lifetime::Owned);
}

Bitmap *Bitmap::stock()
{
    static Bitmap *const bitmap = [] {
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(0xFF000000u);
        return new Bitmap(std::move(one), Kind::DeviceDependent, Lifetime::Stock);
    }();
    return bitmap;
}
