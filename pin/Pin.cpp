#include "Pin.h"

#include "platform/desktop/ClipboardKeeper.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/OverlaySurface.h"
#include "platform/desktop/WinUser.h"
#include "platform/framework/AfxMessageBox.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/ImageFile.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

QList<Pin *> pins;

// Vivid magenta: rare in screenshots, and clear against white, black and the greys between.
const QColor kBorderColour(236, 0, 140);

constexpr int kMaxZoomSteps = 7; // 2^3.5 > 10, 2^-3.5 < 0.1
constexpr double kMinOpacity = 0.2;

} // namespace

Pin::Pin(const QImage &picture, POINT at, const QString &clipboardHelper)
    : m_picture(picture.convertToFormat(QImage::Format_RGB32)), m_clipboardHelper(clipboardHelper)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A pin closing is not the program ending, whatever else is on the screen.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("贴图"));
    pins.append(this);
    const QPoint corner = PhysicalToLogicalPoint({at.x - kBorder, at.y - kBorder});
    m_overlay = Desktop::instance().overlay(this, corner);
    if (m_overlay) {
        Show(corner, ScreenAt(corner));
        return;
    }
    PinAboveOthers(this);
    Show(corner, ScreenAt(corner));
    show();
}

Pin::~Pin()
{
    pins.removeOne(this);
    // An open menu's popups go before the pin's surface.
    delete m_menu;
}

qreal Pin::Ratio() const
{
    return m_overlay ? m_overlay->scale() : devicePixelRatioF();
}

void Pin::Place(const QRect &place)
{
    setGeometry(place);
    if (m_overlay)
        m_overlay->place();
}

void Pin::Redraw()
{
    if (m_overlay)
        m_overlay->repaint();
    else
        update();
}

const QList<Pin *> &Pin::All()
{
    return pins;
}

void Pin::CloseAll()
{
    for (Pin *pin : QList<Pin *>(pins))
        pin->close();
}

double Pin::Zoom() const
{
    return std::clamp(std::pow(2.0, m_zoomSteps / 2.0), 0.1, 10.0);
}

QSize Pin::PictureSize() const
{
    const double zoom = Zoom();
    return QSize(std::max(1, int(std::lround(m_picture.width() * zoom))),
                 std::max(1, int(std::lround(m_picture.height() * zoom))));
}

QSize Pin::WholeSize() const
{
    return PictureSize() + QSize(2 * kBorder, 2 * kBorder);
}

QRect Pin::ScreenAt(QPoint point) const
{
    if (m_overlay)
        return m_overlay->output();
    QScreen *at = QGuiApplication::screenAt(point);
    if (!at)
        at = screen();
    return at ? at->geometry() : QRect(point, WholeSize());
}

void Pin::Show(QPointF corner, const QRect &screen)
{
    const qreal ratio = Ratio();
    const QSize whole = WholeSize();
    // Along each axis: the whole where it fits the screen, else the screen's width of it, on
    // the screen as far as the whole reaches.
    const auto axis = [ratio](qreal start, int length, int screenStart, int screenLength, int &at,
                              int &size, int &pan) {
        const qreal logical = length / ratio;
        if (logical <= screenLength) {
            at = int(std::lround(start));
            size = int(std::ceil(logical));
            pan = 0;
            return;
        }
        at =
            int(std::lround(std::clamp<qreal>(screenStart, start, start + logical - screenLength)));
        size = screenLength;
        pan = std::clamp(int(std::lround((at - start) * ratio)), 0,
                         length - int(std::lround(screenLength * ratio)));
    };
    int x = 0, y = 0, width = 0, height = 0;
    axis(corner.x(), whole.width(), screen.x(), screen.width(), x, width, m_pan.rx());
    axis(corner.y(), whole.height(), screen.y(), screen.height(), y, height, m_pan.ry());
    Place(QRect(x, y, width, height));
    Redraw();
}

void Pin::ZoomBy(int steps, QPoint anchor)
{
    const int wanted = std::clamp(m_zoomSteps + steps, -kMaxZoomSteps, kMaxZoomSteps);
    if (wanted == m_zoomSteps)
        return;
    // Where the window was put last (not where the server last said it was: a move may be
    // under way), and the picture point under the anchor, in the picture's pixels.
    const qreal ratio = Ratio();
    const QRect window = geometry();
    const QPointF border(kBorder, kBorder);
    const QSizeF before = PictureSize();
    // The middle of the pixel under the anchor: what rounding leaves of the zoom stays in it.
    const QPointF middle = QPointF(anchor) + QPointF(0.5, 0.5);
    const QPointF device = (middle - QPointF(window.topLeft())) * ratio + QPointF(m_pan) - border;
    const QPointF point(device.x() * m_picture.width() / before.width(),
                        device.y() * m_picture.height() / before.height());
    m_zoomSteps = wanted;
    const QSizeF after = PictureSize();
    const QPointF shown = (QPointF(point.x() * after.width() / m_picture.width(),
                                   point.y() * after.height() / m_picture.height()) +
                           border) /
                          ratio;
    Show(middle - shown, ScreenAt(anchor));
}

void Pin::ActualSize()
{
    m_zoomSteps = 0;
    Show(geometry().topLeft(), ScreenAt(geometry().center()));
}

void Pin::SetOpacity(double opacity)
{
    setWindowOpacity(std::clamp(opacity, kMinOpacity, 1.0));
    if (m_overlay)
        m_overlay->repaint();
}

void Pin::Copy()
{
    ClipboardKeeper::copy(m_clipboardHelper, m_picture);
}

void Pin::SaveAs()
{
    const QString path =
        FileDialog::getSaveFileName(this, QString::fromUtf8(ImageFile::kSaveFilter),
                                    QStringLiteral("png"), QStringLiteral("贴图.png"));
    if (path.isEmpty())
        return;
    if (const HRESULT result = ImageFile::save(m_picture, path); result != S_OK)
        AfxMessageBox(ImageFile::failureMessage(result, path));
}

void Pin::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In device pixels: at 1:1 each pixel of the picture is one of the screen's.
    const qreal ratio = Ratio();
    painter.scale(1 / ratio, 1 / ratio);
    painter.translate(-m_pan);
    // The part of the whole the window shows, in device pixels.
    const QRect window(m_pan, (QSizeF(size()) * ratio).toSize());
    painter.fillRect(window, kBorderColour);
    const QRect target(QPoint(kBorder, kBorder), PictureSize());
    const QRect shown = target & window;
    if (shown.isEmpty())
        return;
    // Only what is shown is scaled, however far the picture is zoomed.
    const double across = double(m_picture.width()) / target.width();
    const double down = double(m_picture.height()) / target.height();
    const QRectF source((shown.x() - kBorder) * across, (shown.y() - kBorder) * down,
                        shown.width() * across, shown.height() * down);
    // Enlarged, each pixel a sharp square; reduced, smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, Zoom() < 1);
    painter.drawImage(QRectF(shown), m_picture, source);
}

void Pin::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_grab = event->globalPosition().toPoint() - pos();
}

void Pin::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        Place(QRect(event->globalPosition().toPoint() - m_grab, size()));
}

void Pin::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void Pin::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
}

void Pin::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    if (!steps)
        return;
    if (event->modifiers() & Qt::ControlModifier)
        SetOpacity(windowOpacity() + 0.1 * steps);
    else
        ZoomBy(steps, event->globalPosition().toPoint());
}

void Pin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else if (event->matches(QKeySequence::Copy))
        Copy();
    else if (event->matches(QKeySequence::Save))
        SaveAs();
    else
        QWidget::keyPressEvent(event);
}

void Pin::contextMenuEvent(QContextMenuEvent *event)
{
    // Not waited for: the pin goes on living meanwhile (on the overlay layer its input comes
    // through the event loop). It goes with the pin.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->addAction(QStringLiteral("复制\tCtrl+C"), this, &Pin::Copy);
    m_menu->addAction(QStringLiteral("另存为\tCtrl+S"), this, &Pin::SaveAs);
    m_menu->addAction(QStringLiteral("原始大小"), this, &Pin::ActualSize);
    QMenu *opacity = m_menu->addMenu(QStringLiteral("不透明度"));
    for (const int percent : {100, 80, 60, 40, 20}) {
        QAction *action = opacity->addAction(QStringLiteral("%1%").arg(percent), this,
                                             [this, percent] { SetOpacity(percent / 100.0); });
        action->setCheckable(true);
        action->setChecked(std::lround(windowOpacity() * 100) == percent);
    }
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("关闭\tEsc"), this, &Pin::close);
    m_menu->addAction(QStringLiteral("关闭全部贴图"), &Pin::CloseAll);
    if (m_overlay)
        m_overlay->popup(m_menu, event->pos());
    else
        m_menu->popup(event->globalPos());
}
