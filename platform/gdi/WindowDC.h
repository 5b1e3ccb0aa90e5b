#pragma once

#include "DeviceContext.h"

#include <QImage>
#include <functional>
#include <optional>

// A device context onto a window's backing surface (a 32-bit image in device pixels). Drawing
// lands in the surface at once and reports each changed area, so the window can show it.
class WindowDC : public DeviceContext {
public:
    using Changed = std::function<void(const QRect &)>;

    // `clip` limits drawing, as the area being painted does for a paint context. `scale` is the
    // window's device pixels per logical pixel: text is as large as the rest of the window's.
    WindowDC(QImage *surface, Changed changed, std::optional<QRect> clip = std::nullopt,
             qreal scale = 1)
        : DeviceContext(Kind::Window), m_surface(surface), m_changed(std::move(changed)),
          m_scale(scale)
    {
        setClip(clip);
    }

protected:
    QImage *raster() override { return m_surface; }
    void rasterChanged(const QRect &area) override
    {
        if (m_changed && !area.isEmpty())
            m_changed(area);
    }
    QFont font() override
    {
        QFont font = DeviceContext::font();
        if (m_scale == 1)
            return font;
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * m_scale));
        else
            font.setPointSizeF(font.pointSizeF() * m_scale);
        return font;
    }

private:
    QImage *m_surface;
    Changed m_changed;
    qreal m_scale;
};
