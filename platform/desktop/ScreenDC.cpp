#include "ScreenDC.h"

#include "Desktop.h"

#include "platform/gdi/Bitmap.h"

bool ScreenDC::readPixels(const QRect &from, QImage &dst, QPoint to)
{
    if (!m_picture.isNull()) {
        Desktop::copyArea(m_picture, from, dst, to);
        return true;
    }
    return Desktop::instance().grab(from.translated(m_area.topLeft()), dst, to);
}

Bitmap *ScreenDC::createCompatibleBitmap(int width, int height)
{
    // Pixels the display server can write into directly, where it has such; else ordinary memory.
    const QImage shared = Desktop::instance().allocate(QSize(width, height));
    if (shared.isNull())
        return DeviceContext::createCompatibleBitmap(width, height);
    return Bitmap::fromImage(shared, Bitmap::Kind::DeviceDependent);
}
