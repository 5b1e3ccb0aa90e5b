/*
 * One full-screen window per output, or one spanning the desktop, shows its share of the
 * quick-capture overlay. m_pixels and m_scale, fixed at construction, carry the mapping between
 * this window's logical coordinates and screen pixels. Mouse events and paint areas go through
 * that mapping on their way to the QuickOverlay, keys are offered to the overlay first, and
 * Changed turns a screen-pixel area back into a repaint here.
 */
#include "QuickSurface.h"

#include "QuickOverlay.h"
#include "platform/desktop/Desktop.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

// The scale is screen pixels over logical width: an output 2880 pixels wide whose screen geometry
// is 1440 wide gives 2. The max keeps a zero-width geometry from dividing by zero; without a
// screen the window's own device pixel ratio is used instead.
QuickSurface::QuickSurface(QuickOverlay *overlay, QScreen *screen, const QRect &pixels)
    : QWidget(nullptr, Qt::Window | Desktop::instance().coverFlags()), m_overlay(overlay),
      m_pixels(pixels),
      m_scale(screen ? qreal(pixels.width()) / std::max(1, screen->geometry().width())
                     : devicePixelRatioF())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves with no button held still reach the overlay's Move.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setWindowTitle(QStringLiteral("快速抓图"));
}

void QuickSurface::Changed(const QRect &area)
{
    const QRect shown = area & m_pixels;
    if (shown.isEmpty())
        return;
    // toAlignedRect rounds outward, so a logical pixel only partly covered still repaints: at
    // scale 2 on an output at (1920,0), area (1921,1) 3x3 becomes 0.5 to 2.0 and repaints (0,0)
    // 2x2.
    const QRectF local(QPointF(shown.topLeft() - m_pixels.topLeft()) / m_scale,
                       QSizeF(shown.size()) / m_scale);
    update(local.toAlignedRect());
}

QPoint QuickSurface::ToWidget(QPoint pixel) const
{
    return (QPointF(pixel - m_pixels.topLeft()) / m_scale).toPoint();
}

QPoint QuickSurface::ToPixel(QPointF position) const
{
    // floor picks the screen pixel that holds the position, also left of or above the window: at
    // scale 1.5, x 10.9 gives 16.35 and pixel 16, and -0.2 gives -0.3 and pixel -1 where
    // truncation would give 0.
    return m_pixels.topLeft() +
           QPoint(int(std::floor(position.x() * m_scale)), int(std::floor(position.y() * m_scale)));
}

void QuickSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Scaling and then translating maps screen pixel p to (p - m_pixels.topLeft()) / m_scale, so
    // the overlay can paint in screen pixels.
    painter.scale(1 / m_scale, 1 / m_scale);
    painter.translate(-m_pixels.topLeft());
    for (const QRect &part : event->region()) {
        // Each dirty logical rectangle is widened outward to every screen pixel it touches.
        const QRect pixels = QRectF(QPointF(part.topLeft()) * m_scale + QPointF(m_pixels.topLeft()),
                                    QSizeF(part.size()) * m_scale)
                                 .toAlignedRect();
        m_overlay->Paint(painter, pixels);
    }
}

void QuickSurface::mousePressEvent(QMouseEvent *event)
{
    m_overlay->Press(ToPixel(event->position()), event->button(), event->modifiers());
}

void QuickSurface::mouseMoveEvent(QMouseEvent *event)
{
    m_overlay->Move(ToPixel(event->position()), event->buttons(), event->modifiers());
}

void QuickSurface::mouseReleaseEvent(QMouseEvent *event)
{
    m_overlay->Release(ToPixel(event->position()), event->button(), event->modifiers());
}

void QuickSurface::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_overlay->DoubleClick(ToPixel(event->position()), event->button(), event->modifiers());
}

void QuickSurface::keyPressEvent(QKeyEvent *event)
{
    if (!m_overlay->Key(event))
        QWidget::keyPressEvent(event);
}
