#pragma once

#include <QImage>

class QIODevice;

// Writes a picture as a GIF through giflib: with its exact colours when it has at most 256 of
// them, otherwise with the palette libimagequant chooses and its dithering.
class GifWriter {
public:
    static bool write(const QImage &image, QIODevice *device);
};
