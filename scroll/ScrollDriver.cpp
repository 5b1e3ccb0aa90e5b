/*
 * Reads the area every 30 ms and stitches a read only once the read before it was identical, so
 * each frame is still when it reaches the stitcher. In automatic mode each stitch that brings new
 * rows turns the wheel one notch and restarts m_sinceScroll; when a turn is followed by QuietMs
 * without new rows, the run ends. The Stitcher holds the picture throughout; each ending stops the
 * timer and takes that picture from the stitcher.
 */
#include "scroll/ScrollDriver.h"

#include "platform/desktop/Desktop.h"

namespace {

// How often the area is read: a frame is stitched two reads after the window settles.
constexpr int ReadIntervalMs = 30;
// The wheel has turned and nothing has moved for this long: the content is at its end.
constexpr int QuietMs = 600;

} // namespace

ScrollDriver::ScrollDriver(const QRect &area, int heightLimit, QObject *parent)
    : QObject(parent), m_area(area), m_stitcher(heightLimit)
{
    m_timer.setInterval(ReadIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ScrollDriver::tick);
}

bool ScrollDriver::canScrollAutomatically()
{
    return Desktop::instance().can(Desktop::ScrollsWindows);
}

void ScrollDriver::start(Mode mode)
{
    setMode(mode);
    m_timer.start();
}

bool ScrollDriver::setMode(Mode mode)
{
    if (mode == Mode::Automatic && !canScrollAutomatically()) {
        m_mode = Mode::Manual;
        return false;
    }
    m_mode = mode;
    // The wheel turns again from the frame stitched last.
    m_sinceScroll.invalidate();
    // m_given means the current view is already stitched, so the wheel can turn at once; otherwise
    // tick turns it after stitching.
    if (m_mode == Mode::Automatic && m_given)
        scroll();
    return true;
}

void ScrollDriver::finish()
{
    if (!isRunning())
        return;
    // What the user scrolled into view just before is stitched too.
    const QImage frame = grab();
    // Skipped only when the area still shows the last read and that read was already stitched.
    if (!frame.isNull() && (frame != m_lastRead || !m_given))
        m_stitcher.add(frame);
    end({});
}

void ScrollDriver::cancel()
{
    if (!isRunning())
        return;
    m_timer.stop();
    // The picture is taken only to empty the stitcher; it is dropped.
    m_stitcher.takePicture();
    emit cancelled();
}

QImage ScrollDriver::grab() const
{
    QImage frame(m_area.size(), QImage::Format_RGB32);
    // The whole area is copied into a frame of its own size, starting at the frame's corner.
    if (frame.isNull() || !Desktop::instance().grab(m_area, frame, {0, 0}))
        return {};
    return frame;
}

void ScrollDriver::tick()
{
    const QImage frame = grab();
    if (frame.isNull()) {
        m_timer.stop();
        emit finished(m_stitcher.takePicture(), QStringLiteral("the screen could not be read"));
        return;
    }
    if (frame != m_lastRead) {
        m_lastRead = frame;
        m_given = false;
        return;
    }
    if (!m_given) {
        m_given = true;
        const int before = m_stitcher.height();
        if (!stitch(frame))
            return;
        // With no wheel turn yet, as after start or setMode, the wheel still turns once even if no
        // rows were added; otherwise automatic scrolling would never begin.
        if (m_stitcher.height() != before || !m_sinceScroll.isValid()) {
            if (m_stitcher.height() != before)
                emit grew(m_stitcher.height());
            if (m_mode == Mode::Automatic)
                scroll();
            return;
        }
    }
    // For example, with a turn at 0 ms and reads every 30 ms, if no read adds rows by 600 ms the
    // run ends with an empty note.
    if (m_mode == Mode::Automatic && m_sinceScroll.isValid() && m_sinceScroll.elapsed() >= QuietMs)
        end({});
}

bool ScrollDriver::stitch(const QImage &frame)
{
    const Stitcher::Step step = m_stitcher.add(frame);
    if (step != Stitcher::Step::Unmatched && step != Stitcher::Step::LimitReached)
        return true;
    end(m_stitcher.reason());
    return false;
}

void ScrollDriver::scroll()
{
    // On failure the mode drops to manual, so later ticks stop trying to turn the wheel.
    if (!Desktop::instance().scrollWheel(m_area.center(), 1)) {
        m_mode = Mode::Manual;
        return;
    }
    m_sinceScroll.start();
}

void ScrollDriver::end(const QString &note)
{
    m_timer.stop();
    emit finished(m_stitcher.takePicture(), note);
}
