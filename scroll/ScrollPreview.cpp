/*
 * A frameless tool window that stays on top beside the capture area while a scroll capture runs.
 * follow answers the driver's grew signal: it narrows only the rows stitched since its last call
 * and appends them to m_narrowed. paintEvent shows the newest of those rows above the height and
 * the key hints. The window passes Return, Enter, Esc and M to the driver, and it closes and
 * deletes itself when the driver finishes or cancels.
 */
#include "scroll/ScrollPreview.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/WinUser.h"
#include "scroll/ScrollDriver.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace {

// The preview's width beside the area, and its least size where it goes above or below.
constexpr int Width = 180;
constexpr int Least = 120;
// Room under the picture for the height and the keys.
constexpr int TextRows = 78;

} // namespace

ScrollPreview::ScrollPreview(ScrollDriver *driver)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_driver(driver)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("长截图"));
    setFocusPolicy(Qt::StrongFocus);
    const QRect area = driver->area();
    const QRect place = placeFor(area, Desktop::instance().monitorAt(area.center()));
    const qreal ratio = devicePixelRatioF();
    // placeFor works in screen pixels, so the corner is converted to logical pixels and the size
    // divided by the ratio: 180 × 240 at ratio 1.5 becomes 120 × 160.
    setGeometry(QRect(PhysicalToLogicalPoint({place.left(), place.top()}),
                      (QSizeF(place.size()) / ratio).toSize()));
    connect(driver, &ScrollDriver::grew, this, &ScrollPreview::follow);
    connect(driver, &ScrollDriver::finished, this, &QWidget::close);
    connect(driver, &ScrollDriver::cancelled, this, &QWidget::close);
}

QRect ScrollPreview::placeFor(const QRect &area, const QRect &monitor)
{
    // Free columns on either side: with a monitor spanning x 0..1919 and an area ending at x 1700,
    // right is 219, which is at least Width, so the preview starts at x 1701.
    const int right = monitor.right() - area.right(), left = area.left() - monitor.left();
    const int top = std::max(area.top(), monitor.top());
    // At least 2 × Least rows, capped by the rows from top down to the monitor's bottom: an area
    // 100 rows tall at y 900 on a monitor ending at y 1079 gets min(240, 180) = 180.
    const int tall = std::min(std::max(area.height(), 2 * Least), monitor.bottom() + 1 - top);
    if (right >= Width)
        return {area.right() + 1, top, Width, tall};
    if (left >= Width)
        return {area.left() - Width, top, Width, tall};
    const int below = monitor.bottom() - area.bottom(), above = area.top() - monitor.top();
    const int wide = std::min(area.width(), 3 * Width);
    if (std::max(below, above) >= Least) {
        // Above or below, the preview gets up to 240 rows and up to 540 columns, and goes below
        // when the room below is at least the room above.
        const int rows = std::min(std::max(below, above), 2 * Least);
        return {std::max(area.left(), monitor.left()),
                below >= above ? area.bottom() + 1 : area.top() - rows, wide, rows};
    }
    return {};
}

void ScrollPreview::follow(int)
{
    // The stitcher's rows are read in place, so the needed part is copied out before this method
    // returns.
    const QImage rows = m_driver->rows();
    if (rows.isNull() || rows.width() <= 0)
        return;
    const int width = std::max(1, this->width() - 8);
    // rows() is the whole frame until the stitcher has learnt the content's columns and only those
    // columns afterwards, so a width change starts the narrowing over from the top.
    if (rows.width() != m_sourceWidth) {
        // The content's columns are known now: narrowed anew from the top.
        m_sourceWidth = rows.width();
        m_sourceRows = 0;
        m_narrowed = QImage();
    }
    const int added = rows.height() - m_sourceRows;
    if (added <= 0)
        return;
    const double scale = double(width) / m_sourceWidth;
    // Each new chunk is scaled and rounded on its own: 100 new rows 800 wide in a 172-wide preview
    // become int(21.5 + 0.5) = 22 rows.
    const QImage part = rows.copy(0, m_sourceRows, m_sourceWidth, added)
                            .scaled(width, std::max(1, int(added * scale + 0.5)),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage grown(width, m_narrowed.height() + part.height(), QImage::Format_RGB32);
    QPainter painter(&grown);
    painter.drawImage(0, 0, m_narrowed);
    painter.drawImage(0, m_narrowed.height(), part);
    painter.end();
    m_narrowed = grown;
    m_sourceRows = rows.height();
    update();
}

void ScrollPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x30, 0x30, 0x30));
    // The newest rows at the bottom of the picture's room.
    const int room = std::max(0, height() - TextRows - 8);
    const int shown = std::min(room, m_narrowed.height());
    painter.drawImage(QPoint(4, 4 + room - shown),
                      m_narrowed.copy(0, m_narrowed.height() - shown, m_narrowed.width(), shown));
    painter.setPen(Qt::white);
    // The label names the mode that M would switch to.
    const bool automatic = m_driver->mode() == ScrollDriver::Mode::Automatic;
    painter.drawText(QRect(4, height() - TextRows, width() - 8, TextRows),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     QStringLiteral("高 %1 px\nReturn 完成　Esc 取消\nM %2")
                         .arg(m_driver->height())
                         .arg(automatic ? QStringLiteral("改为手动滚动")
                                        : QStringLiteral("改为自动滚动")));
}

void ScrollPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_driver->finish();
        break;
    case Qt::Key_Escape:
        m_driver->cancel();
        break;
    case Qt::Key_M:
        m_driver->setMode(m_driver->mode() == ScrollDriver::Mode::Automatic
                              ? ScrollDriver::Mode::Manual
                              : ScrollDriver::Mode::Automatic);
        // Repaints so the label shows the actual mode, which stays manual when setMode refuses
        // automatic scrolling.
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
