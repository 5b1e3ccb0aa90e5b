/*
 * Destroys pixel detail in place. pixelate averages each block of a clipped area, and paints each
 * average back through cover, which fills a clipped rectangle with one colour.
 */
#include "Redaction.h"

#include <algorithm>

void Redaction::pixelate(QImage &picture, const QRect &area, int block)
{
    // An area lying outside the picture clips to empty, and the loops do not run.
    const QRect clipped = area & picture.rect();
    // Smaller blocks are raised to the minimum, e.g. 5 becomes 12.
    block = std::max(block, kSmallestBlock);
    for (int top = clipped.top(); top <= clipped.bottom(); top += block) {
        for (int left = clipped.left(); left <= clipped.right(); left += block) {
            // Edge cells are cut to the area: an area 40 wide with block 16 gives cells 16, 16 and
            // 8 wide.
            const QRect cell = QRect(left, top, block, block) & clipped;
            quint64 sum[3] = {0, 0, 0};
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    sum[0] += qRed(row[x]);
                    sum[1] += qGreen(row[x]);
                    sum[2] += qBlue(row[x]);
                }
            }
            const quint64 n = quint64(cell.width()) * quint64(cell.height());
            // Adding n / 2 rounds to the nearest value: a sum of 7 over 2 pixels gives 4. qRgb
            // makes the result opaque.
            const QRgb mean = qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n),
                                   int((sum[2] + n / 2) / n));
            cover(picture, cell, mean);
        }
    }
}

void Redaction::cover(QImage &picture, const QRect &area, QRgb colour)
{
    const QRect clipped = area & picture.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // right() is inclusive, so the fill runs to right() + 1.
        std::fill(row + clipped.left(), row + clipped.right() + 1, colour);
    }
}
