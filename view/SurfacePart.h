#pragma once

#include <QPoint>
#include <QRect>

class QImage;
class QPainter;
class QRegion;
class QScreen;

// What a widget shows of a surface in device pixels: the surface from `origin` on, `scale`
// surface pixels to one of the widget's (logical) pixels. The view shows its surface from the
// corner at its own device pixel ratio; in capture mode, where the surface is the whole desktop
// in screen pixels, each output's window shows that output's share.
class SurfacePart {
public:
    SurfacePart(QPoint origin, qreal scale) : m_origin(origin), m_scale(scale) {}
    // `pixels` of the surface shown full screen on `screen`; with no screen, at `ratio`.
    SurfacePart(const QRect &pixels, const QScreen *screen, qreal ratio);

    // Surface pixels to one of the widget's.
    qreal scale() const { return m_scale; }
    // The widget's area that shows `surfaceArea`.
    QRect shown(const QRect &surfaceArea) const;
    // Paints `region` of the widget from `surface` with `painter` (on the widget), and over it
    // `overlay` (if not null) in `overlayArea` of the surface.
    void paint(QPainter &painter, const QImage &surface, const QRegion &region,
               const QImage &overlay, const QRect &overlayArea) const;

private:
    void paintSurface(QPainter &painter, const QImage &surface, const QRegion &region) const;

    QPoint m_origin;
    qreal m_scale;
};
