#pragma once

#include <QImage>

class QIODevice;

// Writes a picture as an 8-bit RGB PNG in sRGB, tuned for screenshots: each row gets the cheapest
// of the None, Sub, Up and Paeth filters, and a fast deflate level, which for flat areas and text
// compresses almost as well as the slow defaults in a fraction of the time (rows like a photo's,
// where searching gains little, the fastest); large pictures are filtered and compressed on all
// cores.
class PngWriter {
public:
    static bool write(const QImage &image, QIODevice *device);
    // Rows [first, end) of a 32-bit picture as PNG filtering makes them: each row's filter type
    // and its residuals, ready for the compressor; (width * 3 + 1) bytes a row, into `out`.
    static void filterRows(const QImage &image, int first, int end, unsigned char *out);
};
