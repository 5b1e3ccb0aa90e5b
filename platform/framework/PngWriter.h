#pragma once

#include <QImage>

class QIODevice;

// Writes a picture as an 8-bit PNG in sRGB, tuned for screenshots: a picture of at most 256
// colours as a palette and its indices, any other as RGB whose rows each get the None, Sub, Up or
// Paeth filter that leaves the smallest residuals; deflated by libdeflate, which on screenshots
// makes smaller streams than zlib's default level in a fraction of its time. Large pictures are
// filtered and deflated in parts on all cores.
class PngWriter {
public:
    static bool write(const QImage &image, QIODevice *device);
    // Rows [first, end) of a 32-bit picture as PNG filtering makes them: each row's filter type
    // and its residuals, ready for the compressor; (width * 3 + 1) bytes a row, into `out`.
    static void filterRows(const QImage &image, int first, int end, unsigned char *out);
};
