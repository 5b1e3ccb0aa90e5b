#pragma once

#include <QImage>
#include <QRect>

// Hiding what must not be shared, in the pixels themselves: nothing of the hidden pixels stays
// but what the method leaves (no layer, nothing to undo once saved).
class Redaction {
public:
    static constexpr int kSmallestBlock = 12;
    static constexpr int kDefaultBlock = 16;

    // Every pixel of `area` (clipped to the picture) becomes the mean of its block, on a grid of
    // `block` pixels aligned to the area's top-left corner; blocks at the area's edges are the
    // means of what lies inside the area. `block` is at least kSmallestBlock.
    static void pixelate(QImage &picture, const QRect &area, int block);
    // Every pixel of `area` becomes `colour`.
    static void cover(QImage &picture, const QRect &area, QRgb colour);
};
