#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>

class LayerShell;
class QWidget;
struct wl_surface;
struct xdg_popup;
struct xdg_positioner;
struct xdg_surface;
struct zwlr_layer_surface_v1;

// One surface of ours on the desktop's overlay layer, or a popup of one (LayerShell makes them):
// it shows its widget — never shown by Qt — rendered at the output's scale, where the widget's
// geometry puts it. The widget's own paint, mouse, wheel and key handlers do the rest; the
// compositor closing the surface closes the widget.
class LayerSurface {
public:
    ~LayerSurface();
    LayerSurface(const LayerSurface &) = delete;
    LayerSurface &operator=(const LayerSurface &) = delete;

    // Takes the widget's place and size (Qt's logical coordinates); drawn anew when its size
    // changed. A popup stays where the compositor put it.
    void place();
    // Shows the widget's pixels and its opacity as they are now.
    void repaint();
    // Device pixels per logical pixel on the surface's output.
    int scale() const { return m_scale; }
    // The output's place and size in Qt's logical coordinates: a surface on the layer is never
    // larger than it.
    QRect output() const;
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
