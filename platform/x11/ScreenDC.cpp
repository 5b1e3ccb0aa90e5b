/*
 * Reads a device context's pixels from the picture it holds where it has one, else from the X
 * grabber, else from the Wayland desktop, and makes its bitmaps in memory the X server can write
 * into.
 */
#include "ScreenDC.h"

#include "ScreenGrabber.h"

#include "platform/gdi/Bitmap.h"
#include "platform/wayland/WaylandDesktop.h"

bool ScreenDC::readPixels(const QRect &from, QImage &dst, QPoint to)
{
    if (!m_picture.isNull()) {
        WaylandDesktop::copyArea(m_picture, from, dst, to);
        return true;
    }
    // `from` is relative to the context's area, so it is moved by the area's top-left into root
    // coordinates.
    if (ScreenGrabber *grabber = ScreenGrabber::instance())
        return grabber->grab(from.translated(m_area.topLeft()), dst, to);
    WaylandDesktop *desktop = WaylandDesktop::instance();
    return desktop && desktop->grab(from.translated(m_area.topLeft()), dst, to);
}

Bitmap *ScreenDC::createCompatibleBitmap(int width, int height)
{
    // Pixels the X server can write into directly; ordinary memory where it cannot.
    ScreenGrabber *grabber = ScreenGrabber::instance();
    const QImage shared = grabber ? grabber->allocate(QSize(width, height)) : QImage();
    if (shared.isNull())
        return DeviceContext::createCompatibleBitmap(width, height);
    return Bitmap::fromImage(shared, Bitmap::Kind::DeviceDependent);
}
