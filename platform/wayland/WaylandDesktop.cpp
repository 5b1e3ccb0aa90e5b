#include "WaylandDesktop.h"

#include "CompositorIpc.h"
#include "PortalRequest.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Long enough for a desktop that asks the user's leave first.
constexpr int kScreenshotTimeoutMs = 60000;
constexpr int kPickTimeoutMs = 300000;

bool inside(const QString &path, const QString &directory)
{
    return !directory.isEmpty() &&
           (path == directory || path.startsWith(QDir::cleanPath(directory) + QLatin1Char('/')));
}

// A full-screen window of ours, where the pointer's position can be seen.
bool fullScreen(const QWindow *window)
{
    return window && window->isVisible() && (window->windowStates() & Qt::WindowFullScreen);
}

} // namespace

void WaylandDesktop::chooseQtPlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qgetenv("XDG_SESSION_TYPE") != QByteArrayLiteral("wayland"))
        return;
    // X11 (XWayland) where the Wayland platform cannot start.
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

WaylandDesktop *WaylandDesktop::instance()
{
    // One for each Qt application, which it goes with.
    static QPointer<WaylandDesktop> desktop;
    // (Not for a run with only a QCoreApplication, which has no platform.)
    if (!desktop && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        desktop = new WaylandDesktop;
    return desktop;
}

WaylandDesktop::WaylandDesktop() : QObject(qGuiApp)
{
    qGuiApp->installEventFilter(this);
}

QRect WaylandDesktop::layout() const
{
    QRect all;
    for (const QScreen *screen : QGuiApplication::screens())
        all |= screen->geometry();
    return all;
}

qreal WaylandDesktop::scale() const
{
    qreal finest = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        finest = std::max(finest, screen->devicePixelRatio());
    return finest;
}

QRect WaylandDesktop::screenRect() const
{
    const QSizeF size = QSizeF(layout().size()) * scale();
    return QRect(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QRect WaylandDesktop::monitorAt(QPoint point) const
{
    const QRect all = layout();
    const qreal ratio = scale();
    QRect nearest = screenRect();
    int best = -1;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRectF logical = screen->geometry().translated(-all.topLeft());
        const QRect pixels(QPointF(logical.topLeft() * ratio).toPoint(),
                           QSizeF(logical.size() * ratio).toSize());
        const QPoint clamped(std::clamp(point.x(), pixels.left(), pixels.right()),
                             std::clamp(point.y(), pixels.top(), pixels.bottom()));
        const int distance = (clamped - point).manhattanLength();
        if (best < 0 || distance < best) {
            best = distance;
            nearest = pixels;
        }
    }
    return nearest;
}

QImage WaylandDesktop::screenshot(bool interactive, QString *why)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(PortalRequest::kService), QString::fromLatin1(PortalRequest::kPath),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("interactive"), interactive},
                        {QStringLiteral("modal"), true}};
    const std::optional<QVariantMap> results =
        PortalRequest::wait(call, interactive ? kPickTimeoutMs : kScreenshotTimeoutMs, why);
    if (!results)
        return {};
    const QString file = QUrl(results->value(QStringLiteral("uri")).toString()).toLocalFile();
    QImageReader reader(file);
    // A desktop of several large outputs is bigger than Qt's default limit.
    reader.setAllocationLimit(1024);
    QImage picture = reader.read();
    // A picture left in a temporary directory is ours to clear away; one the desktop saved
    // among the user's pictures stays there.
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if ((inside(path, QDir::tempPath()) || inside(path, QStringLiteral("/tmp")) ||
         inside(path, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))) &&
        !inside(path, pictures))
        QFile::remove(path);
    if (picture.isNull()) {
        if (why)
            *why = QStringLiteral("its picture %1 could not be read: %2")
                       .arg(file, reader.errorString());
        return {};
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

void WaylandDesktop::copyArea(const QImage &from, const QRect &area, QImage &dst, QPoint to)
{
    const QRect target(to, area.size());
    for (int y = target.top(); y <= target.bottom(); ++y)
        std::memset(dst.scanLine(y) + target.left() * 4, 0, size_t(target.width()) * 4);
    const QRect shown = area & from.rect();
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        std::memcpy(dst.scanLine(to.y() + y - area.top()) +
                        (to.x() + shown.left() - area.left()) * 4,
                    from.constScanLine(y) + shown.left() * 4, size_t(shown.width()) * 4);
}

bool WaylandDesktop::grab(const QRect &area, QImage &dst, QPoint to)
{
    QString why;
    const QImage picture = screenshot(false, &why);
    if (picture.isNull()) {
        std::fprintf(stderr, "ondrava: the desktop's screenshot portal: %s\n", qPrintable(why));
        return false;
    }
    copyArea(picture, area, dst, to);
    return true;
}

QRect WaylandDesktop::toScreen(const QRect &logical) const
{
    const qreal ratio = scale();
    const QRectF from = logical.translated(-layout().topLeft());
    return QRect(QPointF(from.topLeft() * ratio).toPoint(), QSizeF(from.size() * ratio).toSize());
}

std::optional<QRect> WaylandDesktop::focusedWindow() const
{
    const std::optional<QRect> window = CompositorIpc::focusedWindow();
    if (!window)
        return std::nullopt;
    return toScreen(*window);
}

std::vector<QRect> WaylandDesktop::visibleWindows() const
{
    std::vector<QRect> windows;
    for (const QRect &window : CompositorIpc::visibleWindows())
        windows.push_back(toScreen(window));
    return windows;
}

quint32 WaylandDesktop::foregroundWindow()
{
    m_picked = QImage();
    m_focused = focusedWindow();
    if (m_focused)
        return Focused;
    QString why;
    m_picked = screenshot(true, &why);
    if (m_picked.isNull()) {
        std::fprintf(stderr, "ondrava: the desktop's screenshot portal: %s\n", qPrintable(why));
        return 0;
    }
    return Picked;
}

std::optional<QRect> WaylandDesktop::windowRect(quint32 window) const
{
    switch (window) {
    case Desktop:
        return screenRect();
    case Focused:
        return m_focused;
    case Picked:
        return m_picked.isNull() ? std::nullopt : std::optional<QRect>(m_picked.rect());
    default:
        return std::nullopt;
    }
}

bool WaylandDesktop::movePointer(QPoint point)
{
    const QRect screen = screenRect();
    point = QPoint(std::clamp(point.x(), 0, screen.width() - 1),
                   std::clamp(point.y(), 0, screen.height() - 1));
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!fullScreen(window))
            continue;
        const QPointF global = QPointF(point) / scale() + layout().topLeft();
        const QPointF origin = window->screen()->geometry().topLeft();
        QMouseEvent move(QEvent::MouseMove, global - origin, global, Qt::NoButton,
                         QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(window, &move);
        m_pointer = point;
        return true;
    }
    return false;
}

void WaylandDesktop::cover(QWidget *window)
{
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint);
    if (QScreen *corner = QGuiApplication::screenAt(layout().topLeft()))
        window->setScreen(corner);
    window->showFullScreen();
    window->raise();
    window->activateWindow();
}

bool WaylandDesktop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
         type == QEvent::MouseButtonRelease) &&
        watched->isWindowType()) {
        auto *window = static_cast<QWindow *>(watched);
        if (fullScreen(window)) {
            const QPointF logical = static_cast<QMouseEvent *>(event)->position() +
                                    window->screen()->geometry().topLeft() - layout().topLeft();
            m_pointer = QPoint(int(std::floor(logical.x() * scale())),
                               int(std::floor(logical.y() * scale())));
        }
    }
    return QObject::eventFilter(watched, event);
}
