#pragma once

#include "platform/gdi/WinTypes.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class OverlaySurface;
class QMenu;

// A picture pinned on the screen: a borderless window above the other windows that shows the
// picture inside a thin border, 1:1 at first. The left button drags it, the wheel zooms it about
// the pointer (two steps double it), Ctrl+wheel fades it, Ctrl+C copies the picture, Ctrl+S
// saves it, Esc or a double-click closes it, and the right button offers all of that. Each pin
// stands on its own; all of them close when the program ends. Where the desktop has an overlay
// layer the pin is a surface on it, above full-screen windows too, and the widget itself is never
// shown.
// A pin costs its picture and a window no larger than the screen it is on, whatever the zoom: a
// picture larger than the screen at its zoom shows the part of it on the screen, around the
// pointer when zoomed by the wheel.
class Pin : public QWidget {
    Q_OBJECT

public:
    // Shows `picture` with its top-left pixel at `at` (screen pixels) without taking the focus.
    // A copied picture stays on the clipboard after the program ends through `clipboardHelper`.
    Pin(const QImage &picture, POINT at, const QString &clipboardHelper);
    ~Pin() override;

    // The pins on the screen, oldest first.
    static const QList<Pin *> &All();
    static void CloseAll();

    const QImage &Picture() const { return m_picture; }
    // The scale the picture is shown at: 0.1 to 10, 1 at first.
    double Zoom() const;
    // Zooms by `steps` of the wheel (two steps double, two halve), keeping the picture pixel
    // under `anchor` (screen coordinates, as Qt's) where it is.
    void ZoomBy(int steps, QPoint anchor);
    // Back to 1:1, the top-left pixel where it is.
    void ActualSize();
    // 0.2 to 1.
    void SetOpacity(double opacity);
    void Copy();
    void SaveAs();

    // The width of the border round the picture, in pixels.
    static constexpr int kBorder = 1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Device pixels per logical pixel where the pin is.
    qreal Ratio() const;
    // The window's new place and size (Qt's logical coordinates), and its pixels anew.
    void Place(const QRect &place);
    void Redraw();
    // The picture's size on the screen at the current zoom, in device pixels.
    QSize PictureSize() const;
    // The picture and its border at the current zoom, in device pixels.
    QSize WholeSize() const;
    // The screen (Qt's logical coordinates) that shows `point`; on the overlay layer its output.
    QRect ScreenAt(QPoint point) const;
    // Puts the top-left corner of the whole (border included) at `corner`; the window is the
    // part of it that `screen` can show, no larger than `screen`, and shows that part.
    void Show(QPointF corner, const QRect &screen);

    QImage m_picture;
    QString m_clipboardHelper;
    int m_zoomSteps = 0; // the zoom is 2 to the power of half of it, within 0.1 to 10
    QPoint m_pan;        // where the window's top-left is in the whole, in device pixels
    QPoint m_grab;       // where in the window the left button took it, while dragging
    bool m_dragging = false;
    std::unique_ptr<OverlaySurface> m_overlay; // the pin on the overlay layer, where there is one
    QPointer<QMenu> m_menu;                // the right button's, while open
};
