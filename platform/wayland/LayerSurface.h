#pragma once

#include "platform/desktop/OverlaySurface.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <memory>

class LayerShell;
class QWidget;
struct wl_surface;
struct xdg_popup;
struct xdg_positioner;
struct xdg_surface;
struct zwlr_layer_surface_v1;

// One surface of ours on the desktop's overlay layer, or a popup of one (LayerShell makes them):
// it shows its widget — never shown by Qt — rendered at the output's scale, where the widget's
// geometry puts it. A popup stays where the compositor put it.
class LayerSurface : public OverlaySurface {
public:
    ~LayerSurface() override;
    LayerSurface(const LayerSurface &) = delete;
    LayerSurface &operator=(const LayerSurface &) = delete;

    void place() override;
    void repaint() override;
    int scale() const override { return m_scale; }
    QRect output() const override;
    // On popups of this surface (LayerMenu).
    void popup(QMenu *menu, QPoint at) override;
    // A popup of this surface showing `widget` (LayerShell::popup).
    std::unique_ptr<LayerSurface> popupSurface(QWidget *widget, const QRect &anchor);
    QWidget *widget() const { return m_widget; }

private:
    friend class LayerShell;
    LayerSurface(LayerShell &shell, QWidget *widget, int scale);
    void configured(std::uint32_t serial);
    void closedByCompositor();

    LayerShell &m_shell;
    QPointer<QWidget> m_widget;
    int m_scale = 1;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layer = nullptr; // a surface on the layer
    QPoint m_outputCorner;                    // where its output is in Qt's coordinates
    xdg_surface *m_xdgSurface = nullptr;      // a popup
    xdg_popup *m_popup = nullptr;
    bool m_configured = false; // the compositor has said the surface may show a picture
    QRect m_shown;             // the logical place the compositor was last told of
};
