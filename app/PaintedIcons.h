#pragma once

#include <QIcon>
#include <QRgb>

// The editing tools' and colours' icons, drawn in code as the first toolbar's icons are drawn:
// dark strokes on a transparent ground, 32 x 32.
class PaintedIcons {
public:
    // The icon of the editing tool `id` (ID_MARK_SELECT to ID_MARK_CROP); null for another id.
    static QIcon tool(unsigned id);
    // A square of `rgb`.
    static QIcon colour(QRgb rgb);
};
