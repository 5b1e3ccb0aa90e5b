#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ClipboardOffer;
class LockKeyState;
class OverlaySurface;
class QObject;
class QScreen;
class QWidget;

// The desktop the program shows its windows on and reads its pictures from: an X server, a
// Wayland compositor with its portals, or none. It is chosen once (ONDRAVA_DESKTOP=x11, wayland
// or null first, else the platform Qt runs on); whoever needs more than the common behaviour asks
// what it can do (capabilities), never which desktop it is.
// Positions and sizes are screen pixels: the whole desktop's top-left corner is at 0, 0.
class Desktop {
public:
    // Windows of any program: 0 for none. What a number names is the back end's business.
    using Window = std::uint32_t;

    enum Capability : unsigned {
        // Reads any pixel of the screen itself, at once: no portal, no dialog.
        ReadsScreen = 1u << 0,
        // Moves the pointer anywhere on the screen, not only over our own windows.
        MovesPointer = 1u << 1,
        // The foreground window is one the user picks in the desktop's own dialog.
        PicksWindows = 1u << 2,
        // Holds hotkeys for us, whichever window has the focus.
        HasGlobalHotkeys = 1u << 3,
        // Lets the user choose our hotkeys' keys in a dialog of its own (chooseHotkeys).
        ChoosesHotkeys = 1u << 4,
        // Shows our windows where we put them, above the others (a window over the cover).
        PlacesWindows = 1u << 5,
        // Turns the wheel over any window on the screen, as the user would (scrollWheel).
        ScrollsWindows = 1u << 6,
    };

    // A picture of a window, or of the whole desktop, as the desktop gave it.
    struct Shot {
        // Unanswered: the desktop was asked and had not answered when the wait ended (it may be
        // asking its user whether we may take screenshots).
        enum Outcome { Taken, Failed, Cancelled, Unanswered };
        Outcome outcome = Failed;
        // What it shows, in screen pixels.
        QRect area;
        // The desktop's own picture of `area`, where it gave one; else the screen is read there.
        QImage picture;
        // Why not, when it was not taken.
        QString reason;
    };

    // The desktop chosen for this run, made at the first call (after the Qt application).
    static Desktop &instance();
    // Before the Qt application exists: asks Qt for the platform of the chosen desktop (a
    // Wayland session gets Qt's Wayland platform, X11 where that cannot start), unless the user
    // chose one (QT_QPA_PLATFORM).
    static void prepare();
    // Before the Qt application exists: whether the desktop to be chosen reads the screen
    // without Qt's display, so that a capture for a file needs no window system of Qt's at all
    // (its start would take longer than the capture).
    static bool readsWithoutQtDisplay();
    // Puts `desktop` in the place of the chosen one (a test's desktop); null chooses anew.
    static void replace(std::unique_ptr<Desktop> desktop);

    virtual ~Desktop();

    // "x11", "wayland" or "null": for messages and logs, never for decisions.
    virtual QString name() const = 0;
    virtual unsigned capabilities() const = 0;
    bool can(Capability capability) const { return (capabilities() & capability) != 0; }

    // The whole desktop, every monitor.
    virtual QRect screenRect() const = 0;
    // The monitors, each its rectangle; none where the desktop does not tell.
    virtual std::vector<QRect> monitors() const = 0;
    // The monitor that shows `point`, else the nearest one; the whole screen without monitors.
    QRect monitorAt(QPoint point) const;
    // Copies what the screen shows in `area` into `dst` at `to` (`dst` holds the whole area).
    // What no monitor shows comes out opaque black. False when the screen could not be read.
    virtual bool grab(const QRect &area, QImage &dst, QPoint to) = 0;
    // A 32-bit image that a grab fills fastest (memory shared with the display server); null
    // where ordinary memory serves as well.
    virtual QImage allocate(QSize size);
    // This run takes one picture and ends: nothing is set up for the next grab.
    virtual void expectOneGrab();
    // Copies `area` of `from` into `dst` at `to`; what lies outside `from` comes out opaque black.
    static void copyArea(const QImage &from, const QRect &area, QImage &dst, QPoint to);

    // The whole desktop as a window.
    virtual Window desktopWindow() const = 0;
    // The window in the foreground now, asking nobody; 0 for none. Where the desktop lets the
    // user pick windows, a number that stands for the one they will pick.
    virtual Window foregroundWindow() = 0;
    // A window's whole rectangle (its frame included), and its client area, in screen pixels.
    virtual std::optional<QRect> windowRect(Window window) = 0;
    virtual std::optional<QRect> clientRect(Window window);
    // The other programs' windows on the screen now, topmost first; none where not told.
    virtual std::vector<QRect> visibleWindows() = 0;
    // A picture of `window` (its client area only if `clientOnly`): taken, failed with the
    // reason, or cancelled by the user. Where the user picks windows, the pick happens here.
    virtual Shot snapshot(Window window, bool clientOnly);

    // Where the pointer is, where the desktop tells; and a move there (clamped to the screen).
    virtual std::optional<QPoint> pointer() = 0;
    virtual bool movePointer(QPoint point) = 0;
    // Turns the wheel `clicks` notches (down, the page's content moving up; up when negative)
    // over the window under `at`, with the pointer back where it was afterwards. False where the
    // desktop does not let us (see ScrollsWindows).
    virtual bool scrollWheel(QPoint at, int clicks);
    // The pointer's shape now, premultiplied ARGB; null where it cannot be read.
    virtual QImage cursorImage();

    // Shows `window` frameless above every other window over the whole desktop; and back to an
    // ordinary window of the window manager's.
    virtual void cover(QWidget *window);
    void uncover(QWidget *window);
    // The window flags of the cover, and of a window that floats above it.
    virtual Qt::WindowFlags coverFlags() const;
    // An output's share of the cover: Qt's screen it is shown full screen on (none where one
    // window spans every monitor) and the screen pixels it shows.
    struct CoverPart {
        QScreen *screen;
        QRect pixels;
    };
    // What the cover is made of: the window `cover` shows is the first part; each other part
    // needs a window of its own, where a window cannot span outputs. By default one part, the
    // whole screen.
    virtual std::vector<CoverPart> coverParts() const;
    // Shows `window` again after a capture stepped it aside: restored from the task bar, in front.
    virtual void bringBack(QWidget *window);
    // Makes the not yet shown `window` a picture pinned on the screen: above the others, out of
    // task bars and pagers where the desktop has such a notion.
    virtual void pinAbove(QWidget *window);
    // A surface above every window, full-screen ones too, that shows `widget` (never shown
    // itself) on the output that shows `at` (Qt's logical coordinates) once placed; null where
    // the desktop has no such layer, and `widget` is a window of its own.
    virtual std::unique_ptr<OverlaySurface> overlay(QWidget *widget, QPoint at);
    // Whether `window` is shown iconified; and a wait (at most `timeoutMs`) until it is.
    virtual bool isIconic(QWidget *window);
    virtual bool waitUntilIconic(QWidget *window, int timeoutMs);
    // Sends what our windows asked of the display so far.
    virtual void flush();
    // Whether Qt's connection to the display has failed for good (the server or compositor is
    // gone).
    virtual bool connectionLost() const;

    // A number for `name`, the same for the whole run (on X11 the server's atom); 0 for none.
    virtual std::uint32_t atom(const char *name);
    // `modifiers` and `virtualKey` as Windows names them (MOD_*, VK_*). False when the key is
    // held by another program or there are no hotkeys. Where the desktop grants keys later (a
    // portal), true at once and a refusal comes as a refused HotkeyEvent.
    virtual bool registerHotKey(QWidget *window, int id, unsigned modifiers, unsigned virtualKey,
                                const QString &description);
    virtual bool unregisterHotKey(QWidget *window, int id);
    // The keys the desktop granted for hotkey `id`, as it writes them; empty where it grants what
    // is asked (or has not answered yet).
    virtual QString hotkeyGranted(QWidget *window, int id);
    // Opens the desktop's own dialog for the keys of our hotkeys (where it ChoosesHotkeys); what
    // the user grants there shows in hotkeyGranted.
    virtual void chooseHotkeys(QWidget *window);

    // Whether there is a clipboard at all.
    virtual bool hasClipboard() const;
    // Whether a clipboard manager runs that keeps what we copy after we exit.
    virtual bool clipboardManagerRuns();
    // What the clipboard offers to paste, told without waiting for the program holding it.
    virtual ClipboardOffer *clipboardOffer(QObject *parent);
    // How the clipboard helper is to serve this desktop (its options).
    virtual QStringList clipboardHelperOptions() const;
    // Whether a copy is best handed to the helper at once (it holds the clipboard whether or not
    // a window of ours has the focus).
    virtual bool copiesThroughHelper() const;

    // Caps, Num and Scroll Lock as the keyboard shows them; null where the desktop does not tell.
    virtual LockKeyState *lockKeys(QObject *parent);

protected:
    // The name of a number atom() gave where no server keeps atoms.
    QString atomName(std::uint32_t atom) const;

private:
    std::vector<QByteArray> m_atoms;
};
