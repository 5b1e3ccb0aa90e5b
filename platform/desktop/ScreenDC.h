#pragma once

#include "platform/gdi/DeviceContext.h"

#include <QImage>
#include <utility>

// A device context onto a rectangle of the screen (screen pixels): blits from it read what the
// desktop shows there; or, given the desktop's own picture of the rectangle, what that shows.
class ScreenDC : public DeviceContext {
public:
    explicit ScreenDC(const QRect &area, QImage picture = {})
        : DeviceContext(Kind::Window), m_area(area), m_picture(std::move(picture))
    {
    }

    // Its pixels start undefined, as on Windows: a grab is about to fill them.
    Bitmap *createCompatibleBitmap(int width, int height) override;

protected:
    QRect readableRect() override { return QRect(QPoint(0, 0), m_area.size()); }
    bool readPixels(const QRect &from, QImage &dst, QPoint to) override;

private:
    QRect m_area;
    QImage m_picture;
};
