#pragma once

#include "scroll/Stitcher.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

// Scrolls what an area of the screen shows and stitches what comes into view into one tall
// picture: automatically, turning the wheel over the window under the area's middle where the
// desktop lets us, or manually, watching the area while the user scrolls. The area is read at a
// steady rate and a frame is stitched only once two reads in a row agree, so a window caught in
// the middle of redrawing is never stitched.
class ScrollDriver : public QObject {
    Q_OBJECT

public:
    enum class Mode { Automatic, Manual };

    // `area` in screen pixels; the picture grows to `heightLimit` pixels at most.
    explicit ScrollDriver(const QRect &area, int heightLimit = Stitcher::DefaultHeightLimit,
                          QObject *parent = nullptr);

    // Where the desktop cannot scroll windows for us, automatic scrolling is manual.
    static bool canScrollAutomatically();
    // Begins with the area as it is now. Automatic scrolling ends by itself when the content
    // stops moving; either mode at the height limit, or at a frame that does not continue the
    // picture.
    void start(Mode mode);
    Mode mode() const { return m_mode; }
    // Switches between the modes while it runs; false where automatic scrolling is not possible.
    bool setMode(Mode mode);
    // Ends with the picture stitched so far, what the area shows now included (Return).
    void finish();
    // Ends without a picture (Esc).
    void cancel();
    bool isRunning() const { return m_timer.isActive(); }

    const QRect &area() const { return m_area; }
    int height() const { return m_stitcher.height(); }
    // The picture's rows so far, without its footer (see Stitcher::rows).
    QImage rows() const { return m_stitcher.rows(); }

signals:
    // The picture is now `height` pixels tall.
    void grew(int height);
    // Ended with `picture`; `note` says why when something other than the user or the end of
    // the content ended it (the limit, a frame that did not match). A null picture when the
    // screen could not be read, `note` saying so.
    void finished(const QImage &picture, const QString &note);
    void cancelled();

private:
    void tick();
    // Reads the area; null when the screen cannot be read.
    QImage grab() const;
    // Gives `frame` to the stitcher; false once stitching has ended.
    bool stitch(const QImage &frame);
    void scroll();
    void end(const QString &note);

    QRect m_area;
    Mode m_mode = Mode::Manual;
    Stitcher m_stitcher;
    QTimer m_timer;
    QImage m_lastRead;
    // The last read was given to the stitcher.
    bool m_given = false;
    // Since the wheel was last turned; invalid before the first turn.
    QElapsedTimer m_sinceScroll;
};
