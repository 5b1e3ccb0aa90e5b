/*
 * Provides the desktop for a Wayland session. Reading the screen goes first through a compositor
 * screen copy, possibly found before Qt starts, and falls back to the screenshot portal. Window
 * rectangles come from compositor IPC. Overlays use the layer shell and global hotkeys use the
 * shortcuts portal, each connected on first use. Geometry has two spaces: Qt's logical
 * coordinates, and screen pixels measured from the outputs' bounding box's top-left and multiplied
 * by the finest scale, which toScreen converts into. The pointer is tracked only over our own
 * full-screen windows: an application-wide event filter reads it, and movePointer sets it by
 * sending synthetic moves.
 */
#include "WaylandDesktop.h"

#include "CompositorIpc.h"
#include "ExportedWindow.h"
#include "LayerShell.h"
#include "LayerSurface.h"
#include "PortalPicture.h"
#include "PortalRequest.h"
#include "PortalShortcuts.h"
#include "ScreenCopy.h"

#include "platform/desktop/WinUser.h"

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <qpa/qplatformnativeinterface.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>

namespace {

// Long enough for a desktop that asks the user's leave first. A pick waits for the user.
constexpr int kScreenshotTimeoutMs = 60000;
// Given to the portal wait for a user's pick, which may take as long as the user likes.
constexpr int kNoTimeout = -1;

// A full-screen window of ours, where the pointer's position can be seen.
bool fullScreen(const QWindow *window)
{
    // Only such a window covers its output, so a position over it can be turned into a desktop
    // position.
    return window && window->isVisible() && (window->windowStates() & Qt::WindowFullScreen);
}

// The compositor's screen copy as found when asked whether there is one (before Qt starts):
// that connection goes to the desktop made next, which need not connect again.
std::optional<std::unique_ptr<ScreenCopy>> &foundScreenCopy()
{
    // Empty until something asks. A contained null means the question was asked and no screen copy
    // was found.
    static std::optional<std::unique_ptr<ScreenCopy>> found;
    return found;
}

std::unique_ptr<ScreenCopy> takeScreenCopy()
{
    std::optional<std::unique_ptr<ScreenCopy>> &found = foundScreenCopy();
    // Reuses the connection found earlier, or else connects now. The optional is then emptied, so
    // a later desktop connects afresh rather than taking a moved-from pointer.
    std::unique_ptr<ScreenCopy> copy = found ? std::move(*found) : ScreenCopy::connect();
    found.reset();
    return copy;
}

} // namespace

// m_copy may be null. Reading the screen then goes to the portal, and geometry comes from Qt's
// screens.
WaylandDesktop::WaylandDesktop() : m_copy(takeScreenCopy())
{
    // Our windows' events tell the pointer's position; a capture for a file has no windows.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->installEventFilter(this);
}

WaylandDesktop::~WaylandDesktop() = default;

bool WaylandDesktop::readsScreenItself()
{
    std::optional<std::unique_ptr<ScreenCopy>> &found = foundScreenCopy();
    // Connects only once; later calls return the same answer.
    if (!found)
        found = ScreenCopy::connect();
    return *found != nullptr;
}

unsigned WaylandDesktop::capabilities() const
{
    unsigned can = m_copy ? ReadsScreen : 0u;
    // Where the compositor cannot list windows, the user picks one through the portal instead.
    if (!CompositorIpc::tellsWindows())
        can |= PicksWindows;
    if (PortalShortcuts *portal = shortcuts()) {
        can |= HasGlobalHotkeys;
        if (portal->choosable())
            can |= ChoosesHotkeys;
    }
    return can;
}

std::unique_ptr<OverlaySurface> WaylandDesktop::overlay(QWidget *widget, QPoint at)
{
    // std::exchange returns the old flag, so the layer shell is tried once. A failed try leaves
    // m_layers null, and every later overlay is null.
    if (!std::exchange(m_askedForLayers, true))
        m_layers = LayerShell::connect(QCoreApplication::instance());
    if (!m_layers)
        return nullptr;
    return m_layers->overlay(widget, at);
}

PortalShortcuts *WaylandDesktop::shortcuts() const
{
    // Called from const methods, so the flag and the pointer are mutable. A null result from a
    // failed create is kept as the answer too.
    if (!std::exchange(m_askedForShortcuts, true))
        m_shortcuts = PortalShortcuts::create();
    return m_shortcuts;
}

std::vector<QRect> WaylandDesktop::outputs() const
{
    // The screen copy's outputs where there is one, otherwise Qt's screen geometries. Both are
    // logical rectangles, which toScreen converts.
    if (m_copy)
        return m_copy->outputs();
    std::vector<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    return screens;
}

QRect WaylandDesktop::layout() const
{
    // The bounding box of every output: outputs at (0,0 1920x1080) and (1920,0 2560x1440) give
    // (0,0 4480x1440).
    QRect all;
    for (const QRect &output : outputs())
        all |= output;
    return all;
}

qreal WaylandDesktop::scale() const
{
    if (m_copy)
        return m_copy->scale();
    // Starts at 1, so the ratio is never below 1, even with no screens. The largest ratio is kept,
    // so pixels match the densest output.
    qreal finest = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        finest = std::max(finest, screen->devicePixelRatio());
    return finest;
}

QRect WaylandDesktop::screenRect() const
{
    // A 4480x1440 layout at scale 1.5 gives 6720x2160. ceil keeps a fractional edge, so 1366.5
    // becomes 1367.
    const QSizeF size = QSizeF(layout().size()) * scale();
    return QRect(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
}

std::vector<QRect> WaylandDesktop::monitors() const
{
    std::vector<QRect> monitors;
    for (const QRect &output : outputs())
        monitors.push_back(toScreen(output));
    return monitors;
}

Desktop::Shot WaylandDesktop::screenshot(Subject subject)
{
    const bool interactive = subject == Subject::UsersPick;
    // Only a whole-desktop shot may use the screen copy. A pick always needs the portal's dialog.
    if (!interactive && m_copy) {
        QString why;
        const QImage picture = m_copy->desktop(&why);
        if (!picture.isNull())
            return {Shot::Taken, picture.rect(), picture, {}};
        std::fprintf(stderr, "ondrava: %s; asking the desktop's screenshot portal instead\n",
                     qPrintable(why));
    }
    // The desktop's dialog, if it shows one, stands on our window that has the focus, if one
    // is shown (a capture hides ours first).
    const ExportedWindow parent(QGuiApplication::focusWindow());
    // The Screenshot call takes the parent window's handle and an options map. The options ask for
    // a pick or not, and for a modal dialog.
    QDBusMessage call = PortalRequest::call(QStringLiteral("org.freedesktop.portal.Screenshot"),
                                            QStringLiteral("Screenshot"));
    call << parent.parentWindow()
         << QVariantMap{{QStringLiteral("interactive"), interactive},
                        {QStringLiteral("modal"), true}};
    // Our screenshots of the whole desktop (several commands at once, say) take turns until each
    // has read and cleared its file: a portal may write every picture to the one file (wlroots'
    // writes /tmp/out.png), which one request would read or remove under another.
    const int turn =
        interactive ? -1
                    : open(QFile::encodeName(
                               QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                               QStringLiteral("/ondrava-screenshot.lock"))
                               .constData(),
                           O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A failed open leaves turn at -1, which means no lock and no close. flock is retried only
    // when a signal interrupts it. Any other failure goes on without the lock.
    while (turn >= 0 && flock(turn, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The lock is released when this function returns, after the file has been read and removed.
    const auto endTurn = qScopeGuard([turn] {
        if (turn >= 0)
            close(turn);
    });
    QString why;
    // What the folders it may write to hold before it is asked, once our turn has come.
    const PortalPicture ours;
    // A whole-desktop request gives up after a minute. A pick waits without a deadline.
    const std::optional<QVariantMap> results =
        interactive
            ? PortalRequest::wait(call, kNoTimeout, &why)
            : PortalRequest::wait(call, kScreenshotTimeoutMs, &why,
                                  "waiting for the desktop's answer: it may be asking whether "
                                  "Ondrava may take screenshots (its dialog decides)");
    if (!results) {
        // Only a dialog's user cancels; a portal that says so unasked has failed (KDE's does
        // where it cannot save its screenshot, where the pictures folder is missing).
        const bool answered = why == QLatin1String(PortalRequest::kCancelled) ||
                              why == QLatin1String(PortalRequest::kCouldNot);
        // A cancel on a whole-desktop request came from no user, so it is reported as a refusal.
        const bool cancelled = interactive && why == QLatin1String(PortalRequest::kCancelled);
        if (!cancelled && why == QLatin1String(PortalRequest::kCancelled))
            why = QStringLiteral("it refused");
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // The missing pictures folder is blamed only where the portal replied with a failure.
        if (answered && !cancelled && !QFileInfo(pictures).isDir())
            why +=
                QStringLiteral(" (the desktop keeps its screenshots in %1, which does not exist)")
                    .arg(pictures);
        const bool unanswered = why == QLatin1String(PortalRequest::kStopped) ||
                                why.startsWith(QLatin1String(PortalRequest::kNoAnswer));
        // Cancelled only for a pick the user dismissed; Unanswered where the portal stopped or
        // never replied; Failed for everything else.
        return {cancelled    ? Shot::Cancelled
                : unanswered ? Shot::Unanswered
                             : Shot::Failed,
                {},
                {},
                QStringLiteral("the desktop's screenshot portal: ") + why};
    }
    // The portal answers with a file URI. toLocalFile gives its path, or an empty path for a URI
    // that is not a local file.
    const QString file = QUrl(results->value(QStringLiteral("uri")).toString()).toLocalFile();
    QImageReader reader(file);
    // A desktop of several large outputs is bigger than Qt's default limit.
    reader.setAllocationLimit(1024);
    const QImage picture = reader.read();
    // Deletes the file only where leftForUs judges it, against the folders' earlier contents, to
    // be this request's own.
    if (ours.leftForUs(file))
        QFile::remove(file);
    if (picture.isNull())
        return {Shot::Failed,
                {},
                {},
                QStringLiteral("the desktop's screenshot portal: its picture %1 could not be "
                               "read: %2")
                    .arg(file, reader.errorString())};
    const QImage rgb = interactive ? PortalPicture::withoutShadow(picture)
                                   : picture.convertToFormat(QImage::Format_RGB32);
    return {Shot::Taken, rgb.rect(), rgb, {}};
}

bool WaylandDesktop::grab(const QRect &area, QImage &dst, QPoint to)
{
    // Fails before taking any screenshot where the area would not fit in dst at `to`: a 100x100
    // area at (950,0) in a dst 1000 wide does not fit.
    if (!dst.rect().contains(QRect(to, area.size())))
        return false;
    // Each call takes a whole-desktop shot, then copies just the area from it.
    const Shot shot = screenshot(Subject::WholeDesktop);
    if (shot.outcome != Shot::Taken) {
        std::fprintf(stderr, "ondrava: %s\n", qPrintable(shot.reason));
        return false;
    }
    copyArea(shot.picture, area, dst, to);
    return true;
}

// Logical coordinates become screen pixels by shifting by the layout's top-left, then multiplying
// by scale. With the layout starting at (-1920,0) and scale 2, the logical rect (0,0 1920x1080)
// becomes (3840,0 3840x2160).
QRect WaylandDesktop::toScreen(const QRect &logical) const
{
    const qreal ratio = scale();
    const QRectF from = logical.translated(-layout().topLeft());
    return QRect(QPointF(from.topLeft() * ratio).toPoint(), QSizeF(from.size() * ratio).toSize());
}

std::vector<QRect> WaylandDesktop::visibleWindows()
{
    std::vector<QRect> windows;
    for (const QRect &window : CompositorIpc::visibleWindows())
        windows.push_back(toScreen(window));
    return windows;
}

Desktop::Window WaylandDesktop::foregroundWindow()
{
    // Kept for windowRect(Focused). Where the compositor tells no focused window, Picked is
    // returned so that the user is asked.
    m_focused = CompositorIpc::focusedWindow();
    if (m_focused)
        m_focused = toScreen(*m_focused);
    return m_focused ? Focused : Picked;
}

std::optional<QRect> WaylandDesktop::windowRect(Window window)
{
    // Each rectangle is in screen pixels. Picked is known only after a pick has been taken.
    switch (window) {
    case WholeDesktop:
        return screenRect();
    case Focused:
        return m_focused;
    case Picked:
        return m_picked;
    default:
        return std::nullopt;
    }
}

Desktop::Shot WaylandDesktop::snapshot(Window window, bool)
{
    // Wayland tells nothing of other programs' client areas: the whole window stands for it.
    if (window == Picked) {
        // The portal's picture is the window itself, so its rect, with origin (0,0), becomes
        // m_picked. Any failure clears it.
        Shot picked = screenshot(Subject::UsersPick);
        m_picked = picked.outcome == Shot::Taken ? std::optional<QRect>(picked.area) : std::nullopt;
        return picked;
    }
    const std::optional<QRect> area = windowRect(window);
    // Where there is no rectangle, or only an empty one, the base class handles the request.
    if (!area || area->isEmpty())
        return Desktop::snapshot(window, false);
    Shot desktop = screenshot(Subject::WholeDesktop);
    // Any failure, and any whole-desktop request, returns the desktop shot as it is.
    if (desktop.outcome != Shot::Taken || window == WholeDesktop)
        return desktop;
    QImage part(area->size(), QImage::Format_RGB32);
    copyArea(desktop.picture, *area, part, QPoint(0, 0));
    return {Shot::Taken, *area, part, {}};
}

bool WaylandDesktop::movePointer(QPoint point)
{
    const QRect screen = screenRect();
    // Clamped into the screen: (-5,3000) on a 3840x2160 screen becomes (0,2159).
    point = QPoint(std::clamp(point.x(), 0, screen.width() - 1),
                   std::clamp(point.y(), 0, screen.height() - 1));
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!fullScreen(window))
            continue;
        // Screen pixels back to Qt's global logical position: divide by scale and add the layout's
        // corner. The event's local position is taken relative to the window's screen.
        const QPointF global = QPointF(point) / scale() + layout().topLeft();
        const QPointF origin = window->screen()->geometry().topLeft();
        QMouseEvent move(QEvent::MouseMove, global - origin, global, Qt::NoButton,
                         QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
        // Only our window sees this synthetic move; the system pointer stays where it is, and
        // m_pointer records the new place.
        QCoreApplication::sendEvent(window, &move);
        m_pointer = point;
        return true;
    }
    // With no full-screen window of ours, there is nothing to move over.
    return false;
}

std::vector<Desktop::CoverPart> WaylandDesktop::coverParts() const
{
    std::vector<CoverPart> parts;
    // One part per screen, each in screen pixels.
    for (QScreen *screen : QGuiApplication::screens())
        parts.push_back({screen, toScreen(screen->geometry())});
    if (parts.empty())
        return Desktop::coverParts();
    const QPoint corner = layout().topLeft();
    // The screen holding the layout's top-left goes first, so cover shows there. The other screens
    // keep Qt's order.
    std::stable_partition(parts.begin(), parts.end(), [&](const CoverPart &part) {
        return part.screen->geometry().contains(corner);
    });
    return parts;
}

void WaylandDesktop::cover(QWidget *window)
{
    window->setWindowFlags(window->windowFlags() | coverFlags());
    const CoverPart first = coverParts().front();
    if (first.screen) {
        window->setScreen(first.screen);
        // Until the compositor says where the pointer is (its first event over the surface),
        // the keys move it from the output's middle.
        m_pointer = first.pixels.center();
    }
    // Shown after setScreen, so it fills that output.
    window->showFullScreen();
    window->raise();
    window->activateWindow();
}

void WaylandDesktop::bringBack(QWidget *window)
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void WaylandDesktop::flush()
{
    // QGuiApplication::sync needs a GUI application, which a capture for a file lacks.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::sync();
}

bool WaylandDesktop::connectionLost() const
{
    // Reads the wl_display Qt uses. A nonzero error means that connection has failed for good.
    auto *native = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                       ? QGuiApplication::platformNativeInterface()
                       : nullptr;
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration(
                                 QByteArrayLiteral("wl_display")))
                           : nullptr;
    return display && wl_display_get_error(display) != 0;
}

bool WaylandDesktop::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer coming over the surface says where it is, as every move does.
    const QEvent::Type type = event->type();
    // The cast picks out single-point events, which carry a position, Enter among them.
    const auto *point = dynamic_cast<const QSinglePointEvent *>(event);
    if (point && watched->isWindowType() &&
        (type == QEvent::Enter || type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
         type == QEvent::MouseButtonRelease)) {
        auto *window = static_cast<QWindow *>(watched);
        if (fullScreen(window)) {
            // Window-local position plus its screen's corner gives global logical coordinates.
            // Subtracting the layout's corner, multiplying by scale and flooring gives screen
            // pixels: (10.5,4) on a screen at (1920,0), with the layout at (0,0) and scale 2,
            // gives (3861,8).
            const QPointF logical =
                point->position() + window->screen()->geometry().topLeft() - layout().topLeft();
            m_pointer = QPoint(int(std::floor(logical.x() * scale())),
                               int(std::floor(logical.y() * scale())));
        }
    }
    // Only watches and never consumes the event.
    return QObject::eventFilter(watched, event);
}

bool WaylandDesktop::registerHotKey(QWidget *window, int id, unsigned modifiers,
                                    unsigned virtualKey, const QString &description)
{
    PortalShortcuts *portal = shortcuts();
    if (!portal || !window)
        return false;
    // The trigger text the portal gets: control and shift with F5 give CTRL+SHIFT+F5.
    QString trigger;
    for (const auto &[flag, name] :
         {std::pair{MOD_CONTROL, "CTRL+"}, std::pair{MOD_SHIFT, "SHIFT+"},
          std::pair{MOD_ALT, "ALT+"}, std::pair{MOD_WIN, "LOGO+"}})
        if (modifiers & flag)
            trigger += QLatin1String(name);
    // F keys from F1 through 24 keys on take their number. Any other key is written as the
    // character with its code.
    if (virtualKey == VK_SNAPSHOT)
        trigger += QLatin1String("Print");
    else if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24)
        trigger += QStringLiteral("F%1").arg(virtualKey - VK_F1 + 1);
    else
        trigger += QChar(char16_t(virtualKey));
    // True once the portal exists. Whether the shortcut was granted is told later, through
    // hotkeyGranted.
    portal->add(window, id, atomName(std::uint32_t(id)), description, trigger);
    return true;
}

QString WaylandDesktop::hotkeyGranted(QWidget *window, int id)
{
    PortalShortcuts *portal = shortcuts();
    // An empty string where there is no portal.
    return portal ? portal->granted(window, id) : QString();
}

void WaylandDesktop::chooseHotkeys(QWidget *)
{
    // Over the window the user chose it in (the settings dialog).
    if (PortalShortcuts *portal = shortcuts())
        portal->choose(QGuiApplication::focusWindow());
}

bool WaylandDesktop::unregisterHotKey(QWidget *window, int id)
{
    PortalShortcuts *portal = shortcuts();
    // False where there is no portal; otherwise the portal's own answer.
    return portal && portal->remove(window, id);
}
