#pragma once

#include <QImage>

class QIODevice;

// Writes a picture as PNG in sRGB, tuned for screenshots: a picture of at most 256 colours as a
// palette and indices of 1 to 8 bits, any other as 8-bit RGB whose rows are each filtered as they
// compress best (flat areas and text unfiltered, other rows by the filter that leaves the smallest
// residuals); deflated by libdeflate, which on screenshots makes smaller streams than zlib's
// default level in a fraction of its time. Large pictures are filtered and deflated in parts on
// all cores.
class PngWriter {
public:
    static bool write(const QImage &image, QIODevice *device);
};
