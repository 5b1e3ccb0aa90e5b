/*
 * Renders a widget that Qt never shows into shared-memory buffers and shows them on one Wayland
 * surface, either a layer surface or an xdg popup made by LayerShell. A surface first commits with
 * no picture in place(); the compositor's configure reaches configured(), which acknowledges it,
 * sets m_configured and repaints, and later changes go through repaint(). place() also resends the
 * size and margins whenever the widget's geometry has moved. Each buffer is filled once and
 * destroys itself when the compositor releases it. The destructor removes the surface from the
 * shell's table before destroying its protocol objects, the wl_surface last.
 */
#include "LayerSurface.h"

#include "LayerMenu.h"
#include "LayerShell.h"
#include "ShmBuffer.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <climits>
#include <cstring>
#include <sys/mman.h>
#include <wayland-client.h>

namespace {

// A buffer of the compositor's holding `picture` (premultiplied ARGB, as wl_shm's ARGB8888 is);
// it destroys itself once the compositor has let it go. Null when no memory could be had.
wl_buffer *shmBuffer(wl_shm *shm, const QImage &picture)
{
    // The stride is QImage's own, so the whole image, padding included, is copied with one memcpy.
    const ShmBuffer made = ShmBuffer::make(shm, picture.width(), picture.height(),
                                           int(picture.bytesPerLine()), WL_SHM_FORMAT_ARGB8888);
    if (!made.buffer)
        return nullptr;
    std::memcpy(made.pixels, picture.constBits(), made.size);
    // The mapping serves only for this copy; nothing writes into this buffer afterwards.
    munmap(made.pixels, made.size);
    static const wl_buffer_listener released = {
        .release = [](void *, wl_buffer *buffer) { wl_buffer_destroy(buffer); },
    };
    // There is no user data: the release callback destroys the buffer itself, so the caller never
    // tracks it.
    wl_buffer_add_listener(made.buffer, &released, nullptr);
    return made.buffer;
}

} // namespace

LayerSurface::LayerSurface(LayerShell &shell, QWidget *widget, int scale)
    : m_shell(shell), m_widget(widget), m_scale(scale)
{
}

LayerSurface::~LayerSurface()
{
    // Forgotten first, so no input is routed to a surface while it is being destroyed; the flush
    // at the end sends the destroy requests before the caller goes on.
    m_shell.forget(this);
    if (m_popup)
        xdg_popup_destroy(m_popup);
    if (m_xdgSurface)
        xdg_surface_destroy(m_xdgSurface);
    if (m_layer)
        zwlr_layer_surface_v1_destroy(m_layer);
    if (m_surface)
        wl_surface_destroy(m_surface);
    m_shell.flush();
}

QRect LayerSurface::output() const
{
    // The screen is found by the corner saved at creation; if that screen moved or went away, the
    // primary screen is used, or a 1x1 rectangle at the corner when there are no screens at all.
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().topLeft() == m_outputCorner)
            return screen->geometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect(m_outputCorner, QSize(1, 1));
}

void LayerSurface::place()
{
    // The widget is held in a QPointer, so once it has been deleted, place does nothing.
    if (!m_widget)
        return;
    const QRect place = m_widget->geometry();
    const bool resized = place.size() != m_shown.size();
    // Popups skip this, since their position belongs to the compositor. For example, a widget at
    // (2100, 300) on an output whose corner is (1920, 0) gets a top margin of 300 and a left
    // margin of 180.
    if (m_layer && place != m_shown) {
        zwlr_layer_surface_v1_set_size(m_layer, std::uint32_t(place.width()),
                                       std::uint32_t(place.height()));
        const QPoint margin = place.topLeft() - m_outputCorner;
        zwlr_layer_surface_v1_set_margin(m_layer, margin.y(), 0, 0, margin.x());
    }
    m_shown = place;
    // A new size needs a new picture, which repaint commits together with the new size; otherwise
    // a plain commit carries only the new margins.
    if (m_configured && resized)
        return repaint();
    // Before the compositor's first configure the surface commits without a picture.
    wl_surface_commit(m_surface);
    m_shell.flush();
}

void LayerSurface::repaint()
{
    if (!m_configured || !m_widget)
        return;
    // The picture is sized in device pixels: a 300x200 widget at scale 2 gives 600x400, and the
    // device pixel ratio lets render draw in logical coordinates.
    QImage picture(m_widget->size() * m_scale, QImage::Format_ARGB32_Premultiplied);
    // A shared-memory pool's size is an int: beyond it (a large picture zoomed far), or without
    // the memory, the surface keeps what it showed.
    if (picture.isNull() || picture.sizeInBytes() > INT_MAX) {
        qWarning("ondrava: a pinned picture of %dx%d is too large to show", picture.width(),
                 picture.height());
        return;
    }
    picture.setDevicePixelRatio(m_scale);
    picture.fill(Qt::transparent);
    m_widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // Qt never shows the widget, so its window opacity is baked into the pixels here by drawing
    // the picture at that opacity onto a transparent image.
    if (const qreal opacity = m_widget->windowOpacity(); opacity < 1) {
        QImage faded(picture.size(), picture.format());
        faded.setDevicePixelRatio(m_scale);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(opacity);
        painter.drawImage(QPoint(0, 0), picture);
        painter.end();
        picture = faded;
    }
    wl_buffer *buffer = shmBuffer(m_shell.m_shm, picture);
    if (!buffer) {
        qWarning("ondrava: no memory for a pinned picture of %dx%d", picture.width(),
                 picture.height());
        return;
    }
    // The scale, the buffer and the whole-surface damage all take effect together at the commit;
    // INT_MAX damage covers a surface of any size.
    wl_surface_set_buffer_scale(m_surface, m_scale);
    wl_surface_attach(m_surface, buffer, 0, 0);
    wl_surface_damage(m_surface, 0, 0, INT_MAX, INT_MAX);
    wl_surface_commit(m_surface);
    m_shell.flush();
}

void LayerSurface::popup(QMenu *menu, QPoint at)
{
    LayerMenu::Popup(menu, *this, at);
}

std::unique_ptr<LayerSurface> LayerSurface::popupSurface(QWidget *widget, const QRect &anchor)
{
    return m_shell.popup(widget, *this, anchor);
}

void LayerSurface::configured(std::uint32_t serial)
{
    // Layer surfaces and popups acknowledge through different interfaces: only a layer surface has
    // m_layer, and only a popup has an xdg_surface.
    if (m_layer)
        zwlr_layer_surface_v1_ack_configure(m_layer, serial);
    else
        xdg_surface_ack_configure(m_xdgSurface, serial);
    m_configured = true;
    // Every configure repaints, so the first configure brings the first picture.
    repaint();
}

void LayerSurface::closedByCompositor()
{
    // Only the widget is closed; the LayerSurface itself stays until its owner destroys it.
    if (m_widget)
        m_widget->close();
}
