#pragma once

#include <QWidget>

class QuickOverlay;
class QScreen;

// Quick capture's full-screen window on one output (on X11 one window over every monitor): it
// paints its share of the overlay and hands the pointer and keys to it, in screen pixels.
class QuickSurface : public QWidget {
public:
    // `pixels`: what it shows, in screen pixels; `screen`: Qt's screen it fills, none where the
    // window spans the desktop.
    QuickSurface(QuickOverlay *overlay, QScreen *screen, const QRect &pixels);

    const QRect &Pixels() const { return m_pixels; }
    // Screen pixels per logical pixel of this window.
    qreal Scale() const { return m_scale; }
    // Repaints what shows `area` (screen pixels).
    void Changed(const QRect &area);
    // The window's logical position of screen pixel `pixel`, and back.
    QPoint ToWidget(QPoint pixel) const;
    QPoint ToPixel(QPointF position) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QuickOverlay *m_overlay;
    QRect m_pixels;
    qreal m_scale;
};
