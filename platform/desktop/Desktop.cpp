/*
 * Chooses the desktop back end once per run and keeps it in one static slot shared by instance()
 * and replace(). It also gives the default answers a back end inherits where it lacks a
 * capability: false, null or no-op. Other defaults are a single cover over the whole screen and
 * frameless stay-on-top flags. prepare() must run before the Qt application so that Qt starts on a
 * platform matching that choice. Where no server keeps atoms, names are numbered locally from
 * 0xC000.
 */
#include "Desktop.h"

#include "ClipboardOffer.h"
#include "OverlaySurface.h"
#include "platform/null/NullDesktop.h"
#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/X11Desktop.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum class Kind { X11, Wayland, Null };

// ONDRAVA_DESKTOP first; else the platform Qt runs on, or (before Qt, or with no display of
// Qt's) the one it is asked to run on.
Kind chosenKind()
{
    const QByteArray asked = qgetenv("ONDRAVA_DESKTOP");
    if (asked == "x11")
        return Kind::X11;
    if (asked == "wayland")
        return Kind::Wayland;
    if (asked == "null")
        return Kind::Null;
    // The environment counts only before a QGuiApplication exists. Afterwards the platform Qt
    // actually started on wins, so a list like "wayland;xcb" that fell back is seen as xcb.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName().toLatin1();
    // Keeps the first entry without its options: "wayland;xcb" gives "wayland", and "xcb:foo"
    // gives "xcb". Empty means Qt's default, taken as X11.
    platform = platform.split(';').constFirst().split(':').constFirst().trimmed();
    if (platform.isEmpty() || platform == "xcb")
        return Kind::X11;
    if (platform.startsWith("wayland"))
        return Kind::Wayland;
    return Kind::Null;
}

Desktop *&chosen()
{
    // Kept for the whole run, as the display connections it speaks on are.
    static Desktop *desktop = nullptr;
    return desktop;
}

} // namespace

Desktop &Desktop::instance()
{
    Desktop *&desktop = chosen();
    if (desktop)
        return *desktop;
    // Made only at the first call. A null from X11Desktop::create, like the Null kind, falls
    // through to the null desktop below.
    switch (chosenKind()) {
    case Kind::X11:
        desktop = X11Desktop::create();
        break;
    case Kind::Wayland:
        desktop = new WaylandDesktop;
        break;
    case Kind::Null:
        break;
    }
    if (!desktop)
        desktop = new NullDesktop;
    return *desktop;
}

void Desktop::prepare()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const QByteArray asked = qgetenv("ONDRAVA_DESKTOP");
    if (asked == "x11") {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (asked == "wayland") {
        qputenv("QT_QPA_PLATFORM", "wayland");
    } else if (asked == "null") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
               qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland")) {
        // X11 (XWayland) where the Wayland platform cannot start.
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    }
}

bool Desktop::readsWithoutQtDisplay()
{
    switch (chosenKind()) {
    case Kind::X11:
        return true;
    case Kind::Wayland:
        return WaylandDesktop::readsScreenItself();
    case Kind::Null:
        break;
    }
    return false;
}

void Desktop::replace(std::unique_ptr<Desktop> desktop)
{
    // The old desktop is deleted first. A null `desktop` empties the slot, so the next instance()
    // chooses again.
    delete chosen();
    chosen() = desktop.release();
}

Desktop::~Desktop() = default;

QRect Desktop::monitorAt(QPoint point) const
{
    const std::vector<QRect> all = monitors();
    const QRect *nearest = nullptr;
    int distance = 0;
    // A monitor containing the point returns at once. Otherwise the smallest sum of horizontal and
    // vertical gaps wins, and the first one wins a tie. For example, (2000, 100) against monitors
    // at x 0..1919 and from x 2560 gives gaps 81 and 560, so the first is chosen.
    for (const QRect &monitor : all) {
        if (monitor.contains(point))
            return monitor;
        const int dx = std::max({monitor.left() - point.x(), 0, point.x() - monitor.right()});
        const int dy = std::max({monitor.top() - point.y(), 0, point.y() - monitor.bottom()});
        if (!nearest || dx + dy < distance) {
            nearest = &monitor;
            distance = dx + dy;
        }
    }
    return nearest ? *nearest : screenRect();
}

QImage Desktop::allocate(QSize)
{
    return {};
}

void Desktop::expectOneGrab() {}

void Desktop::copyArea(const QImage &from, const QRect &area, QImage &dst, QPoint to)
{
    const QRect target(to, area.size());
    // Assumes 32-bit pixels. The whole target is blackened first, so parts of `area` outside
    // `from` stay black.
    for (int y = target.top(); y <= target.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(dst.scanLine(y)) + target.left(), target.width(),
                    0xFF000000u);
    // Only the overlap is copied, shifted by its offset inside `area`. For example, area x -10..39
    // drawn at to.x 0 copies source columns 0..39 to dst columns 10..49.
    const QRect shown = area & from.rect();
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        std::memcpy(dst.scanLine(to.y() + y - area.top()) +
                        (to.x() + shown.left() - area.left()) * 4,
                    from.constScanLine(y) + shown.left() * 4, size_t(shown.width()) * 4);
}

std::optional<QRect> Desktop::clientRect(Window window)
{
    return windowRect(window);
}

Desktop::Shot Desktop::snapshot(Window window, bool clientOnly)
{
    // Takes no picture itself. A Taken shot carries just the area, so the caller reads the screen
    // there.
    if (!window)
        return {Shot::Failed, {}, {}, QStringLiteral("no window is in the foreground")};
    const std::optional<QRect> area = clientOnly ? clientRect(window) : windowRect(window);
    if (!area || area->isEmpty())
        return {Shot::Failed, {}, {}, QStringLiteral("the window has gone")};
    return {Shot::Taken, *area, {}, {}};
}

bool Desktop::scrollWheel(QPoint, int)
{
    return false;
}

QImage Desktop::cursorImage()
{
    return {};
}

void Desktop::cover(QWidget *window)
{
    // One surface over every monitor.
    window->setWindowFlags(window->windowFlags() | coverFlags());
    // Rounded up so no device pixel is left uncovered: 2561 pixels at ratio 2 give 1281 logical
    // pixels.
    const qreal ratio = window->devicePixelRatioF();
    const QRect screen = screenRect();
    window->setGeometry(0, 0, int(std::ceil(screen.width() / ratio)),
                        int(std::ceil(screen.height() / ratio)));
    window->show();
    window->raise();
    window->activateWindow();
}

void Desktop::uncover(QWidget *window)
{
    window->setWindowFlags(window->windowFlags() & ~coverFlags());
}

std::vector<Desktop::CoverPart> Desktop::coverParts() const
{
    return {{nullptr, screenRect()}};
}

Qt::WindowFlags Desktop::coverFlags() const
{
    return Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

void Desktop::bringBack(QWidget *window)
{
    // Minimised first, then restored: the window manager raises a restored window.
    window->showMinimized();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void Desktop::pinAbove(QWidget *window)
{
    // Sets flags only, so it belongs before the first show, since Qt hides a shown widget whose
    // flags change.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint);
}

std::unique_ptr<OverlaySurface> Desktop::overlay(QWidget *, QPoint)
{
    return nullptr;
}

bool Desktop::isIconic(QWidget *window)
{
    return window && window->isMinimized();
}

bool Desktop::waitUntilIconic(QWidget *window, int)
{
    return isIconic(window);
}

void Desktop::flush() {}

bool Desktop::connectionLost() const
{
    return false;
}

std::uint32_t Desktop::atom(const char *name)
{
    if (!name || !*name)
        return 0;
    // Each name keeps its number for the run. The first name gets 0xC000 and the second 0xC001,
    // and asking for the first again gives 0xC000 again, never 0.
    const auto found = std::find(m_atoms.cbegin(), m_atoms.cend(), QByteArray(name));
    if (found != m_atoms.cend())
        return std::uint32_t(0xC000 + (found - m_atoms.cbegin()));
    m_atoms.emplace_back(name);
    return std::uint32_t(0xC000 + m_atoms.size() - 1);
}

QString Desktop::atomName(std::uint32_t atom) const
{
    // An atom below 0xC000 wraps `index`, but the check on `atom` comes first. Unknown numbers
    // give an empty name.
    const size_t index = atom - 0xC000u;
    return atom >= 0xC000u && index < m_atoms.size() ? QString::fromLatin1(m_atoms[index])
                                                     : QString();
}

bool Desktop::registerHotKey(QWidget *, int, unsigned, unsigned, const QString &)
{
    return false;
}

bool Desktop::unregisterHotKey(QWidget *, int)
{
    return false;
}

QString Desktop::hotkeyGranted(QWidget *, int)
{
    return {};
}

void Desktop::chooseHotkeys(QWidget *) {}

bool Desktop::hasClipboard() const
{
    return true;
}

bool Desktop::clipboardManagerRuns()
{
    return false;
}

ClipboardOffer *Desktop::clipboardOffer(QObject *parent)
{
    auto *offer = new ClipboardOffer(parent);
    // Asked once here, because the offer re-asks only when the clipboard later changes.
    offer->ask();
    return offer;
}

QStringList Desktop::clipboardHelperOptions() const
{
    return {};
}

bool Desktop::copiesThroughHelper() const
{
    return false;
}

LockKeyState *Desktop::lockKeys(QObject *)
{
    return nullptr;
}
