#include "SurfacePart.h"

#include "platform/gdi/PixelKernels.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>

SurfacePart::SurfacePart(const QRect &pixels, const QScreen *screen, qreal ratio)
    : m_origin(pixels.topLeft()),
      m_scale(screen ? qreal(pixels.width()) / std::max(1, screen->geometry().width()) : ratio)
{
}

QRect SurfacePart::shown(const QRect &surfaceArea) const
{
    const QRectF area = QRectF(surfaceArea.translated(-m_origin));
    return QRectF(area.topLeft() / m_scale, area.size() / m_scale).toAlignedRect();
}

void SurfacePart::paint(QPainter &painter, const QImage &surface, const QRegion &region,
                        const QImage &overlay, const QRect &overlayArea) const
{
    paintSurface(painter, surface, region);
    const QRect over = shown(overlayArea);
    if (overlay.isNull() || !region.intersects(over))
        return;
    painter.setClipRegion(region);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(over, overlay);
}

void SurfacePart::paintSurface(QPainter &painter, const QImage &surface,
                               const QRegion &region) const
{
    // Unscaled onto a backing store of our pixels' format, the areas are copied in as blocks:
    // the painter would blend a thin tall strip row by row, and hand its thousands of rows to
    // other threads at every pointer move.
    QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const QTransform placed = painter.deviceTransform();
    if (m_scale == 1 && device && device->devType() == QInternal::Image &&
        placed.type() <= QTransform::TxTranslate) {
        auto *store = static_cast<QImage *>(device);
        const QPoint offset(int(placed.dx()), int(placed.dy()));
        if (store->format() == QImage::Format_RGB32 ||
            store->format() == QImage::Format_ARGB32_Premultiplied) {
            for (const QRect &shownArea : region) {
                const QRect area = shownArea & surface.rect().translated(-m_origin) &
                                   store->rect().translated(-offset);
                if (!area.isEmpty())
                    PixelKernels::copyRect(*store, area.topLeft() + offset, surface,
                                           area.translated(m_origin));
            }
            return;
        }
    }
    // A finer surface comes down smoothly (a frozen desktop as that output would show it); a
    // coarser one goes up with sharp pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          m_scale > painter.device()->devicePixelRatioF());
    for (const QRect &shownArea : region)
        painter.drawImage(QRectF(shownArea), surface,
                          QRectF(QPointF(shownArea.topLeft()) * m_scale + QPointF(m_origin),
                                 QSizeF(shownArea.size()) * m_scale));
}
