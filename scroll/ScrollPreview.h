#pragma once

#include <QImage>
#include <QWidget>

class ScrollDriver;

// The narrow window beside the area of a scrolling capture while it runs: the picture so far,
// narrowed to the window's width and growing with it, its height in pixels, and the keys. It
// takes the keys (Return finishes, Esc cancels, M switches between automatic and manual
// scrolling) and lies beside the area, never over it, so what the area shows and the wheel's
// events there stay the page's.
class ScrollPreview : public QWidget {
    Q_OBJECT

public:
    explicit ScrollPreview(ScrollDriver *driver);

    // Where the preview goes for `area` on `monitor` (screen pixels): beside it, on the side
    // with room, else above or below it; empty where the area leaves no room on its monitor.
    static QRect placeFor(const QRect &area, const QRect &monitor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Narrows the rows stitched since the last call into the preview's picture.
    void follow(int height);

    ScrollDriver *m_driver;
    QImage m_narrowed;
    // The width of the rows narrowed so far, and how many of them.
    int m_sourceWidth = 0;
    int m_sourceRows = 0;
};
