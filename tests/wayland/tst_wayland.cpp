#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/RemoteControl.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "pin/Pin.h"
#include "platform/desktop/Desktop.h"
#include "platform/wayland/LayerMenu.h"
#include "tests/support/DesktopContract.h"
#include "tests/support/FrameOnScreen.h"
#include "tests/support/PictureCommands.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/PlacePicture.h"
#include "tests/support/Processes.h"
#include "tests/support/RootPattern.h"
#include "tests/support/RunAnswering.h"
#include "tests/support/WaylandClipboard.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>

// The program on a real Wayland compositor (headless sway, started by on_wayland.sh) with the real
// desktop portals: the screen comes through sway's screen copy, keys through sway's own
// bindings of the command line, the pointer from sway's seat; grim gives the reference pictures.
class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void contract_data() { DesktopContract::addCases(); }
    void contract()
    {
        notRunning();
        pointerHides();
        DesktopContract::check(Desktop::instance(), desktop());
    }
    void desktopAsTheCompositorCopiesIt();
    void boundKeyCapturesIntoTheRunningProgram();
    void keysCopyWhatTheProgramCaptured();
    void regionWithTheSeatCursor();
    void regionWithTheKeysAlone();
    void foregroundWindowFromSwaysGeometry();
    void windowUnderThePointerFromSwaysTree();
    void clipboardOutlivesTheProgram();
    void pinsAboveFullScreenWindows();
    void zoomedPinStaysOnItsOutput();
    // Last: they leave a second output (sway cannot take it away again).
    void everyOutputCopied();
    void regionAcrossOutputs();
    void cleanupTestCase()
    {
        if (AfxGetApp()->m_pMainWnd)
            AfxGetApp()->ExitInstance();
    }

private:
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    CMainFrame *frame() const { return AfxGetApp()->m_pMainWnd; }
    // Each test starts from what it needs: the program running with its frame on the screen, or
    // not running at all (nothing of ours on the screen).
    void notRunning() const
    {
        if (frame())
            AfxGetApp()->ExitInstance();
    }
    // sway hides a pointer that has not moved for a second (as the session script sets it up):
    // then pictures of the screen show the desktop alone.
    static void pointerHides() { QTest::qWait(1200); }
    static QImage desktop() { return RootPattern::image(1920, 1080); }
};

// Runs a command to its end; its exit status, or -1, and its standard output in `out`.
static int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    const Run done = runAnswering(program, arguments);
    if (out)
        *out = done.out;
    return done.status;
}

static QImage grim(const QStringList &arguments = {})
{
    QByteArray png;
    if (run("grim", arguments + QStringList{"-t", "png", "-"}, &png) != 0)
        return {};
    return pixelsOf(QImage::fromData(png, "PNG"));
}

// What the screen shows in `area` (the desktop's logical coordinates).
static QImage grim(const QRect &area)
{
    return grim(
        {"-g",
         QString("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())});
}

static bool swaymsg(const QStringList &arguments)
{
    return run("swaymsg", arguments) == 0;
}

// Moves sway's cursor to `to` (logical coordinates) until `arrived`. A motion that comes while
// the surface under it is still being set up can go unseen: then it steps aside and comes back.
static bool moveCursor(QPoint to, const std::function<bool()> &arrived)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt) {
            swaymsg({"seat", "-", "cursor", "set", QString::number(to.x() + 3),
                     QString::number(to.y() + 3)});
            QTest::qWait(200);
        }
        if (swaymsg(
                {"seat", "-", "cursor", "set", QString::number(to.x()), QString::number(to.y())}) &&
            QTest::qWaitFor(arrived, 2000))
            return true;
    }
    return false;
}

// Ctrl+Shift+`key` through a virtual keyboard, as a user presses it.
static bool pressHotkey(const QString &key)
{
    return run("wtype", {"-M", "ctrl", "-M", "shift", "-k", key, "-m", "shift", "-m", "ctrl"}) == 0;
}

// Where sway has the window titled `title`, its border included.
static std::optional<QRect> swayRect(const QJsonObject &node, const QString &title)
{
    if (node["name"].toString() == title) {
        const QJsonObject r = node["rect"].toObject();
        return QRect(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
    }
    for (const char *children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node[children].toArray())
            if (auto found = swayRect(child.toObject(), title))
                return found;
    return std::nullopt;
}

static std::optional<QRect> swayRect(const QString &title)
{
    QByteArray tree;
    if (run("swaymsg", {"-t", "get_tree", "-r"}, &tree) != 0)
        return std::nullopt;
    return swayRect(QJsonDocument::fromJson(tree).object(), title);
}

// Makes the window titled `title` float at `where` (logical coordinates) and says where sway
// has it once it stays there for a second. Asked again until it does: sway may learn the title a
// moment after the window shows, and a window still setting itself up may answer a size sway
// asked of it before (while tiled) after it floats.
static std::optional<QRect> floatAt(const QString &title, const QRect &where)
{
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
        swaymsg({"[title=\"" + title + "\"]", "floating", "enable,", "resize", "set",
                 QString::number(where.width()), QString::number(where.height()) + ",", "move",
                 "position", QString::number(where.x()), QString::number(where.y()) + ",",
                 "focus"});
        if (swayRect(title) == where) {
            QTest::qWait(1000);
            if (swayRect(title) == where)
                return where;
        }
        QTest::qWait(200);
    }
    return std::nullopt;
}

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
    QCOMPARE(Desktop::instance().name(), QString("wayland"));
    // The pattern as the desktop's background, one picture pixel on each screen pixel.
    const QString pattern = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pattern.png";
    QVERIFY(desktop().save(pattern));
    QVERIFY(swaymsg({"output", "HEADLESS-1", "bg", pattern, "center"}));
    QTRY_VERIFY_WITH_TIMEOUT(grim() == desktop(), 10000);
}

void TestWayland::desktopAsTheCompositorCopiesIt()
{
    notRunning();
    pointerHides();
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.png");
    QCOMPARE(run(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", path}), 0);
    QCOMPARE(pixelsOf(QImage(path)), grim());
    // Several at once each get the desktop.
    std::vector<std::unique_ptr<QProcess>> together;
    for (int i = 0; i < 3; ++i) {
        together.push_back(std::make_unique<QProcess>());
        together.back()->start(
            qEnvironmentVariable("ONDRAVA_BIN"),
            {"--desktop", "--output", dir.filePath(QString("at-once%1.png").arg(i))});
    }
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(together[size_t(i)]->state() == QProcess::NotRunning, 60000);
        QVERIFY2(together[size_t(i)]->exitCode() == 0,
                 together[size_t(i)]->readAllStandardError().constData());
        QCOMPARE(pixelsOf(QImage(dir.filePath(QString("at-once%1.png").arg(i)))), grim());
    }
    // The compositor copies the screen without the portals and their session bus.
    QProcess noBus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    noBus.setProcessEnvironment(environment);
    const QString alone = dir.filePath("alone.png");
    noBus.start(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", alone});
    QVERIFY(noBus.waitForFinished(60000));
    QVERIFY2(noBus.exitCode() == 0, noBus.readAllStandardError().constData());
    QCOMPARE(pixelsOf(QImage(alone)), grim());
}

// Where `a` and `b` differ most, in any channel; -1 when their sizes differ.
static int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])),
                                std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return largest;
}

// Sets the second output up beside the first (`transform`, `scale`) and waits until it shows
// its background.
static bool secondOutput(const char *transform, qreal scale, qreal first)
{
    const QString background = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/second.png";
    if (!QFileInfo::exists(background) &&
        !RootPattern::image(1280, 720).mirrored(true, false).save(background))
        return false;
    if (!swaymsg({"output", "HEADLESS-2", "mode", "1280x720", "position",
                  QString::number(int(1920 / first)), "100", "scale", QString::number(scale),
                  "transform", transform, "bg", background, "fill"}))
        return false;
    QImage before, now;
    for (QDeadlineTimer settled(20000);
         !settled.hasExpired() && (now.width() <= 1920 || now != before);
         before = std::exchange(now, grim()))
        QTest::qWait(100);
    return now.width() > 1920 && now == before;
}

// The scale of the first output in this session.
static qreal firstScale()
{
    return qEnvironmentVariableIsSet("ONDRAVA_SWAY_SCALE")
               ? qEnvironmentVariable("ONDRAVA_SWAY_SCALE").toDouble()
               : 1.0;
}

// A second output beside the first, turned and scaled as users set theirs up: the desktop is
// every output where the layout puts it, as grim composes it (to the pixel where the scales are
// the same; where they differ each scales up its own way, within a few levels).
void TestWayland::everyOutputCopied()
{
    notRunning();
    pointerHides();
    const qreal first = firstScale();
    QVERIFY(swaymsg({"create_output"}));
    const struct {
        const char *transform;
        qreal scale;
    } layouts[] = {{"normal", first}, {"90", first}, {"flipped-270", first == 1 ? 2.0 : 1.0}};
    QTemporaryDir dir;
    for (const auto &layout : layouts) {
        QVERIFY(secondOutput(layout.transform, layout.scale, first));
        const QString path = dir.filePath(QString("%1.png").arg(layout.transform));
        QCOMPARE(run(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", path}), 0);
        const int difference = largestDifference(pixelsOf(QImage(path)), grim());
        QVERIFY2(difference == 0 || (layout.scale != first && difference >= 0 && difference <= 4),
                 qPrintable(QString("%1: %2").arg(layout.transform).arg(difference)));
    }
}

// Region selection on two outputs of different sizes and scales: each shows its part of the
// frozen desktop at its own scale, and the selection crosses from one to the other in screen
// pixels (those of the finer output, 2 here).
void TestWayland::regionAcrossOutputs()
{
    const qreal first = firstScale(), second = first == 1 ? 2.0 : 1.0;
    QVERIFY(secondOutput("normal", second, first));
    QVERIFY(runningWithFrame());
    pointerHides();
    QVERIFY(pressHotkey("0"));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->Flow().selecting(), 20000);
    // Each output in the desktop's logical coordinates and in screen pixels.
    const struct {
        const char *name;
        QRect logical;
    } outputs[] = {
        {"HEADLESS-1", QRect(0, 0, int(1920 / first), int(1080 / first))},
        {"HEADLESS-2", QRect(int(1920 / first), 100, int(1280 / second), int(720 / second))}};
    const auto pixels = [](const QRect &logical) {
        return QRect(logical.topLeft() * 2, logical.size() * 2);
    };
    const QRect desktopPixels = pixels(outputs[0].logical | outputs[1].logical);
    QTRY_COMPARE(AfxGetApp()->m_pView->Surface().size(), desktopPixels.size());
    // Both outputs covered, each by a full-screen window of ours.
    const auto covered = [] {
        int windows = 0;
        for (const QWindow *window : QGuiApplication::topLevelWindows())
            windows += window->isVisible() && (window->windowStates() & Qt::WindowFullScreen);
        return windows;
    };
    QTRY_COMPARE(covered(), 2);
    QTRY_VERIFY(bool(AfxGetApp()->m_pView->Selection().m_bDrawn));
    const QImage snapshot = doc()->m_hBitmap->image();
    // What each output shows, at its own scale, is its part of the surface (the frozen desktop,
    // the crosshair, the selection's outline) with the pixel-info panel over it (no window of
    // ours can stand above a full-screen one here). On a slow machine the compositor may take a
    // second to show an output the pointer has left.
    QString why;
    const auto eachShowsItsPart = [&] {
        for (const auto &output : outputs) {
            const qreal scale = output.logical == outputs[0].logical ? first : second;
            const QRect part = pixels(output.logical);
            const CPravikView *view = AfxGetApp()->m_pView;
            QImage shown = view->Surface().copy(part);
            QPainter(&shown).drawImage(view->OverlayArea().translated(-part.topLeft()),
                                       view->Overlay());
            const QImage expected = shown.scaled(part.size() * scale / 2, Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
            const int difference = largestDifference(grim({"-o", output.name}), pixelsOf(expected));
            if (difference < 0 || difference > 2) {
                why = QString("%1 differs by %2").arg(output.name).arg(difference);
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(eachShowsItsPart(), qPrintable(why), 10000);
    // From the first output to the second: the outline goes across both.
    const QPoint from = outputs[0].logical.topLeft() + QPoint(300, 200);
    const QPoint to = outputs[1].logical.topLeft() + QPoint(100, 150);
    const POINT &seen = AfxGetApp()->m_pView->Selection().m_ptLast;
    for (const QPoint &logical : {from, to}) {
        const QPoint p = logical * 2;
        QVERIFY(moveCursor(logical, [&] { return seen.x == p.x() && seen.y == p.y(); }));
        // The panel keeps to the output under the pointer.
        const QRect panel = AfxGetApp()->m_pView->OverlayArea();
        QVERIFY2(pixels(outputs[logical == from ? 0 : 1].logical).contains(panel),
                 qPrintable(QString("the panel at %1, %2").arg(panel.x()).arg(panel.y())));
        if (logical == from) {
            QVERIFY(swaymsg({"seat", "-", "cursor", "press", "button1"}));
            QVERIFY(swaymsg({"seat", "-", "cursor", "release", "button1"}));
            QTRY_VERIFY(bool(AfxGetApp()->m_pView->Selection().m_bStarted));
        }
    }
    QTRY_VERIFY2_WITH_TIMEOUT(eachShowsItsPart(), qPrintable(why), 10000);
    // (Return clicks where the pointer is, however long it has been still.)
    QCOMPARE(run("wtype", {"-s", "300", "-k", "Return"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!frame()->Flow().selecting(), 5000);
    QCOMPARE(doc()->m_hBitmap->image(), snapshot.copy(QRect(from * 2, to * 2 - QPoint(1, 1))));
    QTRY_COMPARE(covered(), 0);
}

void TestWayland::boundKeyCapturesIntoTheRunningProgram()
{
    // Freshly started: the message comes at start.
    notRunning();
    QVERIFY(runningWithFrame());
    pointerHides();
    // This desktop has no shortcuts portal: the message pane says how to bind the keys, once.
    QTRY_VERIFY(frame()->statusBar()->currentMessage().contains("ondrava --region"));
    // sway's binding runs `ondrava --desktop`, which hands the capture to us: the picture with
    // its commands enabled, as after the hotkey on X11.
    QVERIFY(!pictureCommandsOff().isEmpty());
    QVERIFY(pressHotkey("8"));
    QTRY_VERIFY_WITH_TIMEOUT(doc()->IsModified(), 20000);
    QCOMPARE(doc()->m_hBitmap->image(), desktop());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    QCOMPARE(pictureCommandsOff(), QStringList());
}

void TestWayland::regionWithTheSeatCursor()
{
    QVERIFY(runningWithFrame());
    doc()->SetModifiedFlag(FALSE);
    QVERIFY(pressHotkey("0"));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->Flow().selecting(), 20000);
    QTRY_VERIFY(AfxGetApp()->m_pView->Surface().size() == QSize(1920, 1080));
    QTRY_VERIFY(bool(AfxGetApp()->m_pView->Selection().m_bDrawn));
    // sway's cursor moves in the desktop's logical coordinates, the selection in screen pixels.
    const int scale = std::max(1, qEnvironmentVariableIntValue("ONDRAVA_SWAY_SCALE"));
    const QPoint first(200, 150), second(520, 390);
    const POINT &seen = AfxGetApp()->m_pView->Selection().m_ptLast;
    for (const QPoint &p : {first, second}) {
        QVERIFY(moveCursor(p / scale, [&] { return seen.x == p.x() && seen.y == p.y(); }));
        QVERIFY(swaymsg({"seat", "-", "cursor", "press", "button1"}));
        QVERIFY(swaymsg({"seat", "-", "cursor", "release", "button1"}));
        if (p == first) {
            // The arrow keys move on by screen pixels, though no program may move the pointer.
            // (A key right after wtype's keymap may go unseen: it waits a moment first.)
            for (const auto &[key, to] : {std::pair{"Right", first + QPoint(1, 0)},
                                          std::pair{"Down", first + QPoint(1, 1)}}) {
                QCOMPARE(run("wtype", {"-s", "300", "-k", key}), 0);
                QTRY_COMPARE(QPoint(seen.x, seen.y), to);
            }
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!frame()->Flow().selecting(), 5000);
    // The larger corner's row and column are not part of the picture.
    const QRect region(first, second - QPoint(1, 1));
    QCOMPARE(doc()->m_hBitmap->image(), desktop().copy(region));
    QVERIFY(doc()->IsModified());
}

// Keys alone select a region, from the moment capture mode begins: no pointer move first. The
// picture's commands are enabled then, as after the hotkey on X11.
void TestWayland::regionWithTheKeysAlone()
{
    notRunning();
    QVERIFY(runningWithFrame());
    // The frozen picture without the pointer, wherever it was left.
    pointerHides();
    QVERIFY(pressHotkey("0"));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->Flow().selecting(), 20000);
    QTRY_VERIFY(AfxGetApp()->m_pView->Surface().size() == QSize(1920, 1080));
    // (A key right after wtype's keymap may go unseen: it waits a moment first.)
    const auto keys = [](const QStringList &arguments) {
        return run("wtype", QStringList{"-s", "300"} + arguments) == 0;
    };
    QVERIFY(keys({"-k", "Return"}));
    QVERIFY(keys({"-M", "shift", "-k", "Right", "-k", "Right", "-k", "Right", "-k", "Down", "-k",
                  "Down", "-m", "shift", "-k", "Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(!frame()->Flow().selecting(), 10000);
    // 30 x 20 screen pixels from wherever the selection began (the pattern says where).
    const QImage picture = doc()->m_hBitmap->image();
    QCOMPARE(picture.size(), QSize(30, 20));
    const QRgb corner = picture.pixel(0, 0);
    const QPoint start(qRed(corner) | (qBlue(corner) & 0xF) << 8,
                       qGreen(corner) | (qBlue(corner) >> 4) << 8);
    QCOMPARE(picture, desktop().copy(QRect(start, QSize(30, 20))));
    QCOMPARE(pictureCommandsOff(), QStringList());
}

void TestWayland::foregroundWindowFromSwaysGeometry()
{
    QVERIFY(runningWithFrame());
    // A floating window of its own colour, left where it is when our frame steps aside.
    QWidget window;
    window.setWindowTitle("foreground");
    window.setStyleSheet("background: rgb(200, 40, 90)");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::optional<QRect> rect = floatAt("foreground", QRect(300, 200, 400, 300));
    QVERIFY(rect);
    pointerHides();
    const QImage expected = grim(*rect);
    QTemporaryDir dir;
    const QString path = dir.filePath("window.png");
    QCOMPARE(run(qEnvironmentVariable("ONDRAVA_BIN"), {"--window", "--output", path}), 0);
    // The window with sway's border around it, pixel for pixel as the screen showed it.
    QCOMPARE(pixelsOf(QImage(path)), expected);
    QCOMPARE(expected.pixel(rect->width() / 2, rect->height() / 2), qRgb(200, 40, 90));
    window.close();
    QTRY_VERIFY(!swayRect("foreground"));
}

// In region selection sway's tree tells the other programs' windows: the one under the pointer
// is outlined, and a double-click takes it as the screen showed it.
void TestWayland::windowUnderThePointerFromSwaysTree()
{
    QVERIFY(runningWithFrame());
    QProcess other;
    // Beside the program, where the session script put it.
    other.start(QFileInfo(qEnvironmentVariable("ONDRAVA_BIN")).absolutePath() +
                    "/ondrava-test-window",
                {"other", "0", "0", "300", "200", "#2080c0"});
    QVERIFY(other.waitForStarted());
    // Inside the output also when it is scaled by two (960 x 540 then).
    const std::optional<QRect> rect = floatAt("other", QRect(300, 150, 300, 200));
    QVERIFY(rect);
    pointerHides();
    const QImage expected = grim(*rect);
    QVERIFY(pressHotkey("0"));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->Flow().selecting(), 20000);
    QTRY_VERIFY(AfxGetApp()->m_pView->Surface().size() == QSize(1920, 1080));
    const int scale = std::max(1, qEnvironmentVariableIntValue("ONDRAVA_SWAY_SCALE"));
    const QRect window(rect->topLeft() * scale, rect->size() * scale);
    const QPoint inside = window.topLeft() + QPoint(50, 40) * scale;
    const POINT &seen = AfxGetApp()->m_pView->Selection().m_ptLast;
    QVERIFY(
        moveCursor(inside / scale, [&] { return seen.x == inside.x() && seen.y == inside.y(); }));
    QCOMPARE(AfxGetApp()->m_pView->Selection().OutlinedWindow(), window);
    for (int click = 0; click < 2; ++click) {
        QVERIFY(swaymsg({"seat", "-", "cursor", "press", "button1"}));
        QVERIFY(swaymsg({"seat", "-", "cursor", "release", "button1"}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!frame()->Flow().selecting(), 5000);
    QCOMPARE(doc()->m_hBitmap->image(), expected);
    other.kill();
    other.waitForFinished();
    QTRY_VERIFY(!swayRect("other"));
}

void TestWayland::clipboardOutlivesTheProgram()
{
    // The helper serves the copy through the compositor's data control, while the program runs
    // and after it has gone.
    QVERIFY(runningWithFrame());
    const QImage picture = WaylandClipboard::copyTheDesktop();
    QVERIFY(!picture.isNull());
    QCOMPARE(WaylandClipboard::paste("image/png"), picture);
    AfxGetApp()->ExitInstance();
    QCOMPARE(WaylandClipboard::paste("image/png"), picture);
    QCOMPARE(WaylandClipboard::paste("image/bmp"), picture);
    // A capture to the clipboard from the command line stays there too.
    pointerHides();
    QCOMPARE(run(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--clipboard"}), 0);
    QCOMPARE(WaylandClipboard::paste("image/png"), grim());
    // Another program takes the clipboard: the helper steps down and ends.
    QCOMPARE(run("wl-copy", {"text"}), 0);
    QTRY_COMPARE(countProcesses("ondrava-clipboard", true), 0);
}

// What a pin of `picture` at `zoom` shows: the picture inside its one-pixel border, each
// picture pixel a sharp block when enlarged.
static QImage pinned(const QImage &picture, int zoom)
{
    QImage shown(picture.size() * zoom + QSize(2, 2), QImage::Format_RGB32);
    shown.fill(QColor(236, 0, 140));
    QPainter painter(&shown);
    painter.drawImage(QPoint(1, 1), picture.scaled(picture.size() * zoom, Qt::IgnoreAspectRatio,
                                                   Qt::FastTransformation));
    return shown;
}

// Clicks sway's seat pointer at `at` (logical coordinates) with `button`.
static bool click(QPoint at, const QString &button = "button1")
{
    return swaymsg(
               {"seat", "-", "cursor", "set", QString::number(at.x()), QString::number(at.y())}) &&
           swaymsg({"seat", "-", "cursor", "press", button}) &&
           swaymsg({"seat", "-", "cursor", "release", button});
}

// Keys through a virtual keyboard that comes half a second before them: a keyboard plugged in
// just then reaches a client only once it has asked for the new keyboard.
static bool typeKeys(const QStringList &keys)
{
    return run("wtype", QStringList{"-s", "500"} + keys) == 0;
}

// Ctrl+C typed into the focused window until the clipboard holds `picture` (before a picture
// comes, Copy is rightly off); false when it never does.
static bool copiedWithTheKeys(const QImage &picture)
{
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
        if (!typeKeys({"-M", "ctrl", "-k", "c", "-m", "ctrl"}))
            return false;
        if (WaylandClipboard::paste("image/png") == picture)
            return true;
    }
    return false;
}

// The program as users run it, a process of its own: started by a capture on the command line,
// or running without a picture when sway's bound key hands it one. Either way Ctrl+C copies the
// picture at once, without a menu opened first.
void TestWayland::keysCopyWhatTheProgramCaptured()
{
    notRunning();
    for (const QStringList &arguments : {QStringList{"--desktop"}, QStringList{}}) {
        QCOMPARE(run("wl-copy", {"text"}), 0);
        pointerHides();
        QProcess program;
        program.start(qEnvironmentVariable("ONDRAVA_BIN"), arguments);
        QVERIFY(program.waitForStarted());
        if (arguments.isEmpty()) {
            // Running, and holding its name on the bus for the command to find it.
            QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                         RemoteControl::kService),
                                     20000);
            pointerHides();
            QVERIFY(pressHotkey("8"));
        }
        QVERIFY2(copiedWithTheKeys(desktop()), qPrintable(arguments.join(' ')));
        // It ends as a logout ends it (keeping the picture no one saved).
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }
}

void TestWayland::pinsAboveFullScreenWindows()
{
    // Pins live on the overlay layer: above another program's full-screen window, they take the
    // seat's pointer and keys themselves.
    notRunning();
    QProcess other;
    other.start(QFileInfo(qEnvironmentVariable("ONDRAVA_BIN")).absolutePath() +
                    "/ondrava-test-window",
                {"full", "0", "0", "300", "200", "#2080c0"});
    QVERIFY(other.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(swaymsg({"[title=\"full\"]", "fullscreen", "enable"}), 10000);
    pointerHides();
    QTRY_COMPARE(grim(QRect(5, 5, 1, 1)).pixel(0, 0), qRgb(0x20, 0x80, 0xc0));
    const int scale = std::max(1, qEnvironmentVariableIntValue("ONDRAVA_SWAY_SCALE"));
    const QString helper =
        QFileInfo(qEnvironmentVariable("ONDRAVA_BIN")).absolutePath() + "/ondrava-clipboard";
    const QImage picture = desktop().copy(700, 400, 160, 90);
    // At 1:1 on the output's pixels, over the full-screen window and not a window of sway's.
    auto *pin = new Pin(picture, {400 * scale, 300 * scale}, helper);
    QVERIFY(!pin->isVisible());
    QTRY_COMPARE(grim(pin->geometry()), pinned(picture, 1));
    QVERIFY(!swayRect("贴图"));
    // Two notches of the wheel double it, sharp.
    const QPoint inside = pin->geometry().center();
    QVERIFY(swaymsg(
        {"seat", "-", "cursor", "set", QString::number(inside.x()), QString::number(inside.y())}));
    QVERIFY(swaymsg({"seat", "-", "cursor", "press", "button4"}));
    QVERIFY(swaymsg({"seat", "-", "cursor", "press", "button4"}));
    QTRY_COMPARE(pin->Zoom(), 2.0);
    QTRY_COMPARE(grim(pin->geometry()), pinned(picture, 2));
    // Dragged (sway's seat commands move no pointer during a press: the drag is the widget's).
    const QPoint from = pin->geometry().topLeft();
    for (const auto &[type, at] : {std::pair{QEvent::MouseButtonPress, QPoint(10, 10)},
                                   std::pair{QEvent::MouseMove, QPoint(110, 60)},
                                   std::pair{QEvent::MouseButtonRelease, QPoint(110, 60)}}) {
        QMouseEvent event(type, QPointF(at), QPointF(from + at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonPress || type == QEvent::MouseMove
                              ? Qt::LeftButton
                              : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(pin, &event);
    }
    QCOMPARE(pin->geometry().topLeft(), from + QPoint(100, 50));
    QTRY_COMPARE(grim(pin->geometry()), pinned(picture, 2));
    // The right button's menu, on the layer too; 关闭 closes the pin and nothing of it stays.
    const QRect place = pin->geometry();
    const QPoint menuAt = place.topLeft() + QPoint(20, 20);
    QVERIFY(click(menuAt, "button3"));
    QTRY_VERIFY(LayerMenu::Open());
    const QRect close = LayerMenu::Open()->ActionRect("关闭");
    QVERIFY(!close.isEmpty());
    const QRect row = close.translated(menuAt - place.topLeft());
    QTRY_VERIFY(grim(row.translated(place.topLeft())) !=
                pinned(picture, 2).copy(QRect(row.topLeft() * scale, row.size() * scale)));
    QVERIFY(click(menuAt + close.center()));
    QTRY_VERIFY(Pin::All().isEmpty());
    QTRY_VERIFY(!LayerMenu::Open());
    QImage full(place.size() * scale, QImage::Format_RGB32);
    full.fill(QColor(0x20, 0x80, 0xc0));
    QTRY_COMPARE(grim(place), full);
    // Clicked, the pin has the keys: Ctrl+C copies its picture, Esc closes it.
    pin = new Pin(picture, {400 * scale, 300 * scale}, helper);
    QTRY_COMPARE(grim(pin->geometry()), pinned(picture, 1));
    QVERIFY(click(pin->geometry().center()));
    QVERIFY(typeKeys({"-M", "ctrl", "-k", "c", "-m", "ctrl"}));
    QTRY_COMPARE(WaylandClipboard::paste("image/png"), picture);
    QVERIFY(typeKeys({"-k", "Escape"}));
    QTRY_VERIFY(Pin::All().isEmpty());
    // A double-click closes one too; two clicks apart do not.
    pin = new Pin(picture, {400 * scale, 300 * scale}, helper);
    QTRY_COMPARE(grim(pin->geometry()), pinned(picture, 1));
    QVERIFY(click(pin->geometry().topLeft() + QPoint(5, 5)));
    QVERIFY(click(pin->geometry().topLeft() + QPoint(40, 30)));
    QTest::qWait(500);
    QCOMPARE(Pin::All().size(), 1);
    QVERIFY(click(pin->geometry().topLeft() + QPoint(40, 30)));
    QVERIFY(click(pin->geometry().topLeft() + QPoint(40, 30)));
    QTRY_VERIFY(Pin::All().isEmpty());
    other.kill();
    other.waitForFinished();
    QTRY_VERIFY(!swayRect("full"));
}

// A pin of a picture larger than the output, zoomed as far as the wheel goes: its surface on the
// overlay layer is never larger than the output, and shows the picture about the pointer, each
// of its pixels a square of ten of the output's.
void TestWayland::zoomedPinStaysOnItsOutput()
{
    notRunning();
    const QImage large = placePicture({4000, 3000});
    const QRect output = QGuiApplication::primaryScreen()->geometry();
    auto *pin = new Pin(large, {0, 0}, QString());
    QVERIFY(!pin->isVisible());
    QTRY_COMPARE(pin->geometry(), output);
    const QPoint middle = output.center();
    QTRY_VERIFY(grim(QRect(middle, QSize(1, 1))).pixel(0, 0) != 0);
    const QPoint under = placeOf(grim(QRect(middle, QSize(1, 1))).pixel(0, 0));
    pin->ZoomBy(12, middle);
    QCOMPARE(pin->Zoom(), 10.0);
    QCOMPARE(pin->geometry(), output);
    QTRY_COMPARE(placeOf(grim(QRect(middle, QSize(1, 1))).pixel(0, 0)), under);
    const QImage shown = grim(output);
    QList<int> runs{1};
    const int y = shown.height() / 2;
    for (int x = 1; x < shown.width(); ++x) {
        const QPoint was = placeOf(shown.pixel(x - 1, y));
        const QPoint is = placeOf(shown.pixel(x, y));
        QVERIFY2(is == was || is == was + QPoint(1, 0), qPrintable(QString::number(x)));
        if (is == was)
            ++runs.last();
        else
            runs.append(1);
    }
    QVERIFY(runs.size() > 3);
    for (const int length : runs.mid(1, runs.size() - 2))
        QCOMPARE(length, 10);
    pin->close();
    QTRY_VERIFY(Pin::All().isEmpty());
}

int main(int argc, char **argv)
{
    Desktop::prepare();
    QApplication app(argc, argv);
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
