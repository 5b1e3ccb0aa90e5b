#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/x11/X11Connection.h"
#include "settings/Settings.h"
#include "tests/support/AppSession.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/Processes.h"
#include "tests/support/RootPattern.h"
#include "tests/support/TakeClipboard.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLocalServer>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Captures driven through the real program's command line on a real X server and session bus:
// without any window, handed to a running Ondrava, or in a new one; the tray icon in a real tray.
class TestCommandCapture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopToAFileAndToStandardOutput();
    void foregroundWindowWithItsFrame();
    void clipboardOutlivesTheCommand();
    void delayWaits();
    void exitStatuses_data();
    void exitStatuses();
    void standardOutputThatCannotTakeIt();
    void hungSessionBusWithNobodyRunning();
    void desktopWhereTheServerCannotMapOurMemory_data();
    void desktopWhereTheServerCannotMapOurMemory();
    void regionInANewOndrava();
    void handedToTheRunningOndrava();
    void trayIcon();
    void cleanup()
    {
        if (AfxGetApp()->m_pMainWnd)
            AfxGetApp()->ExitInstance();
    }

private:
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
};

static QImage desktop()
{
    return RootPattern::image(1920, 1080);
}

static bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

void TestCommandCapture::initTestCase()
{
    RootPattern::paint(x11Connection());
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "no session bus");
}

void TestCommandCapture::desktopToAFileAndToStandardOutput()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.png");
    const Run saved = ondrava({"--desktop", "--output", path});
    QVERIFY2(saved.status == 0, qPrintable(saved.err));
    QCOMPARE(pixelsOf(QImage(path)), desktop());
    const Run piped = ondrava({"--desktop", "--output", "-"});
    QCOMPARE(piped.status, 0);
    QCOMPARE(pixelsOf(QImage::fromData(piped.out, "PNG")), desktop());
    // The format follows the extension, as Save does.
    const QString bitmap = dir.filePath("desktop.bmp");
    QCOMPARE(ondrava({"--desktop", "--output", bitmap}).status, 0);
    QCOMPARE(QImageReader(bitmap).format(), QByteArray("bmp"));
    // A folder: named by the settings' template and format (from the file --config names).
    QTemporaryDir folder;
    QFile config(dir.filePath("ondrava.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[after_capture]\ntemplate=desk-%Y\nformat=bmp\n");
    config.close();
    for (int i = 0; i < 2; ++i)
        QCOMPARE(
            ondrava({"--config", config.fileName(), "--desktop", "--output", folder.path() + "/"})
                .status,
            0);
    const QString year = QString::number(QDate::currentDate().year());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"desk-" + year + " (2).bmp", "desk-" + year + ".bmp"}));
    QCOMPARE(pixelsOf(QImage(folder.filePath("desk-" + year + " (2).bmp"))), desktop());
}

void TestCommandCapture::foregroundWindowWithItsFrame()
{
    QWidget window;
    window.setWindowTitle("foreground");
    window.setStyleSheet("background: rgb(200, 40, 90)");
    window.setGeometry(300, 200, 400, 300);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::qWait(200);
    QTemporaryDir dir;
    const QString path = dir.filePath("window.png");
    const Run run = ondrava({"--window", "--output", path});
    QCOMPARE(run.status, 0);
    const QImage shot = pixelsOf(QImage(path));
    // The frame the window manager put around it, pixel for pixel as the screen shows it.
    const QRect frame = window.frameGeometry();
    QCOMPARE(shot.size(), frame.size());
    const QImage screen =
        pixelsOf(window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                             frame.height())
                     .toImage());
    QCOMPARE(shot, screen);
    const QPoint inside = window.geometry().center() - frame.topLeft();
    QCOMPARE(shot.pixel(inside), qRgb(200, 40, 90));
}

void TestCommandCapture::clipboardOutlivesTheCommand()
{
    const Run run = ondrava({"--desktop", "--clipboard"});
    QCOMPARE(run.status, 0);
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    QVERIFY(xclip.waitForFinished());
    QCOMPARE(pixelsOf(QImage::fromData(xclip.readAllStandardOutput(), "PNG")), desktop());
    // Another program takes the clipboard: the helper steps down and ends.
    QVERIFY(takeClipboardFromTheHelper());
}

void TestCommandCapture::delayWaits()
{
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ondrava({"--delay", "1.2", "--desktop", "--output", dir.filePath("d.png")}).status,
             0);
    QVERIFY(clock.elapsed() >= 1200);
}

void TestCommandCapture::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("two captures")
        << QStringList{"--desktop", "--window"} << 2
        << "ondrava: only one of --desktop, --window, --region and --last-region";
    QTest::newRow("bad delay") << QStringList{"--desktop", "--delay", "soon"} << 2
                               << "ondrava: invalid delay 'soon'";
    QTest::newRow("negative delay") << QStringList{"--desktop", "--delay=-1"} << 2
                                    << "ondrava: invalid delay '-1'";
    QTest::newRow("output without a capture") << QStringList{"--output", "x.png"} << 2
                                              << "ondrava: --delay, --output and --clipboard";
    QTest::newRow("output without a name") << QStringList{"--desktop", "--output"} << 2
                                           << "ondrava: option '--output' requires an argument";
    QTest::newRow("a file with a capture") << QStringList{"--desktop", "shot.png"} << 2
                                           << "ondrava: a capture opens no file";
    QTest::newRow("missing folder")
        << QStringList{"--desktop", "--output", "/nonexistent/x.png"} << 1
        << "Save image failed:\n80070003 - The system cannot find the path specified.";
    QTest::newRow("no encoder") << QStringList{"--desktop", "--output", "/tmp/x.webp"} << 1
                                << "/tmp/x.webp: no picture format has the extension 'webp'; the "
                                   "known ones are .bmp";
    QTest::newRow("a named pipe") << QStringList{"--desktop", "--output", "%1/pipe.png"}
                                  << 1 << "/pipe.png: not a regular file";
    QTest::newRow("a directory") << QStringList{"--desktop", "--output", "/tmp"} << 1
                                 << "/tmp: is a directory";
    QTest::newRow("hexadecimal delay") << QStringList{"--desktop", "--delay", "0x10"} << 2
                                       << "ondrava: invalid delay '0x10'";
    QTest::newRow("delay in exponent form") << QStringList{"--desktop", "--delay", "1e1"} << 2
                                            << "ondrava: invalid delay '1e1'";
    QTest::newRow("infinite delay") << QStringList{"--desktop", "--delay", "inf"} << 2
                                    << "ondrava: invalid delay 'inf'";
    // A Wayland session's X server (XWayland) sees nothing of the desktop: no black picture.
    QTest::newRow("inside a Wayland session")
        << QStringList{"--desktop", "--output", "%1/xwayland.png"} << 1
        << "ondrava: the screen could not be captured: this X server is XWayland, which cannot "
           "see the Wayland desktop";
}

void TestCommandCapture::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    arguments.replaceInStrings("%1", dir.path());
    QProcessEnvironment env = x11Environment();
    const QByteArray tag = QTest::currentDataTag();
    if (tag == "inside a Wayland session")
        env.insert("WAYLAND_DISPLAY", "wayland-ondrava-test");
    const QByteArray pipe = QFile::encodeName(dir.filePath("pipe.png"));
    if (tag == "a named pipe")
        QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    const Run run = runAnswering(ONDRAVA_BINARY, arguments, env);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("xwayland.png")));
    struct stat target {};
    if (tag == "a named pipe") // still the pipe, untouched
        QVERIFY(lstat(pipe.constData(), &target) == 0 && S_ISFIFO(target.st_mode));
}

// Standard output that cannot take a picture: a terminal is refused before anything is
// captured, a reader that goes away is an error, not a silent death by SIGPIPE.
void TestCommandCapture::standardOutputThatCannotTakeIt()
{
    // `script` gives the command a terminal as its standard output.
    const Run terminal = runAnswering(
        "script", {"-qec", QString(ONDRAVA_BINARY) + " --desktop --output -", "/dev/null"},
        x11Environment());
    QCOMPARE(terminal.status, 2);
    QVERIFY2(terminal.out.contains("ondrava: standard output is a terminal"), terminal.out);
    const Run closed = runAnswering(
        "bash", {"-c", "set -o pipefail; '" + QString(ONDRAVA_BINARY) +
                           "' --desktop --output - | true"},
        x11Environment());
    QCOMPARE(closed.status, 1);
    QVERIFY2(closed.err.contains("ondrava: the picture could not be written to standard output: "
                                 "Broken pipe"),
             qPrintable(closed.err));
    // Standard output closed before the start: its number would go to the display's connection,
    // and the picture into it.
    const Run none = runAnswering(
        "bash", {"-c", "'" + QString(ONDRAVA_BINARY) + "' --desktop --output - >&-"},
        x11Environment());
    QCOMPARE(none.status, 2);
    QVERIFY2(none.err.contains("ondrava: standard output is closed"), qPrintable(none.err));
}

// A session bus that takes the connection and never answers stalls no capture while no Ondrava
// runs: there is nobody to hand it to, so the bus is not asked.
void TestCommandCapture::hungSessionBusWithNobodyRunning()
{
    QVERIFY2(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), "no runtime folder");
    QTemporaryDir dir;
    QLocalServer hung;
    QVERIFY(hung.listen(dir.filePath("bus")));
    QProcessEnvironment environment = x11Environment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("bus"));
    const QString path = dir.filePath("desktop.png");
    const Run run =
        runAnswering(ONDRAVA_BINARY, {"--desktop", "--output", path}, environment, 20000);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(pixelsOf(QImage(path)), desktop());
}

void TestCommandCapture::desktopWhereTheServerCannotMapOurMemory_data()
{
    QTest::addColumn<QStringList>("serverArguments");
    QTest::addColumn<QString>("displayPrefix");
    // No descriptor travels over TCP: System V memory then (the server is on this machine).
    QTest::newRow("over TCP") << QStringList{"-listen", "tcp", "-ac"} << "127.0.0.1:";
    // Plain GetImage requests.
    QTest::newRow("without MIT-SHM") << QStringList{"-extension", "MIT-SHM"} << ":";
}

// A server of its own that cannot take our memory as a file: the same picture all the same.
void TestCommandCapture::desktopWhereTheServerCannotMapOurMemory()
{
    QFETCH(QStringList, serverArguments);
    QFETCH(QString, displayPrefix);
    const OwnXServer server(QStringList{"-screen", "0", "640x480x24"} + serverArguments);
    const int display = server.display();
    QVERIFY(display >= 0);
    xcb_connection_t *c = xcb_connect(qPrintable(QStringLiteral(":%1").arg(display)), nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    // (Kept open: the server resets the root when its last client goes.)
    RootPattern::paint(c);
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.png");
    QProcessEnvironment environment = x11Environment();
    environment.insert("DISPLAY", displayPrefix + QString::number(display));
    const Run run = runAnswering(ONDRAVA_BINARY, {"--desktop", "--output", path}, environment);
    xcb_disconnect(c);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(pixelsOf(QImage(path)), RootPattern::image(640, 480));
}

// No Ondrava runs: a new one freezes the screen; Esc cancels (status 1), two clicks select.
void TestCommandCapture::regionInANewOndrava()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("region.png");
    for (const bool cancel : {true, false}) {
        QProcess process;
        process.setProcessEnvironment(x11Environment());
        xdotool({"mousemove", "1900", "1060"});
        process.start(ONDRAVA_BINARY, {"--region", "--output", path});
        // Capture mode is up once the focused window covers the screen.
        QVERIFY(waitForCaptureModeElsewhere());
        QTest::qWait(300);
        if (cancel) {
            xdotool({"key", "Escape"});
        } else {
            xdotool({"mousemove", "100", "120"});
            QTest::qWait(150);
            xdotool({"click", "1"});
            QTest::qWait(150);
            xdotool({"mousemove", "400", "320"});
            QTest::qWait(150);
            xdotool({"click", "1"});
        }
        QVERIFY(process.waitForFinished(20000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), cancel ? 1 : 0);
        if (cancel) {
            QVERIFY2(err.contains("ondrava: cancelled"), qPrintable(err));
            QVERIFY(!QFile::exists(path));
        } else {
            QCOMPARE(pixelsOf(QImage(path)), desktop().copy(100, 120, 300, 200));
        }
    }
}

// This process runs Ondrava; a second invocation hands its capture over and ends.
void TestCommandCapture::handedToTheRunningOndrava()
{
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(AfxGetApp()->m_pMainWnd));
    QVERIFY(!doc()->m_bHasImage);
    const Run run = ondrava({"--desktop"});
    QCOMPARE(run.status, 0);
    QVERIFY(doc()->m_bHasImage && doc()->IsModified());
    QCOMPARE(doc()->m_hBitmap->image(), desktop());
    QTRY_VERIFY(AfxGetApp()->m_pMainWnd->isVisible()); // back after stepping aside
    // The picture's commands are enabled, as after the hotkey.
    for (const UINT id : {ID_EDIT_COPY, ID_FILE_PRINT, ID_IMAGE_RESIZE, ID_IMAGE_ROTATE_LEFT,
                          ID_IMAGE_FLIP_HORIZONTAL})
        QVERIFY(AfxGetApp()->m_pMainWnd->CommandAction(id)->isEnabled());
    // Standard output too goes through the running program.
    const Run piped = ondrava({"--desktop", "--output", "-"});
    QCOMPARE(piped.status, 0);
    QCOMPARE(pixelsOf(QImage::fromData(piped.out, "PNG")), desktop());
    // No other Ondrava was left behind.
    QCOMPARE(countProcesses("ondrava"), 0);
    AfxGetApp()->ExitInstance();
}

// The middle of the tray icon's window on the screen, once the tray has taken it in (its parent
// is no longer the root); a null point before.
static QPoint embeddedIconCentre()
{
    xcb_connection_t *c = x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0)
            continue;
        const auto window = xcb_window_t(widget->winId());
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> at(
            xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr),
            &free);
        if (tree && tree->parent != root && at)
            return QPoint(at->dst_x, at->dst_y) + QPoint(widget->width() / 2, widget->height() / 2);
    }
    return {};
}

void TestCommandCapture::trayIcon()
{
    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel",
                            "--width", "120", "--height", "32"});
    QVERIFY(trayer.waitForStarted());
    QVERIFY(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QSystemTrayIcon *icon = frame->TrayIcon();
    QVERIFY(icon && icon->isVisible());
    // Embedded: the icon's window now lies inside the tray's strip at the top of the screen.
    QPoint centre;
    QTRY_VERIFY((centre = embeddedIconCentre()).y() > 0 && centre.y() < 32);
    QMenu *menu = icon->contextMenu();
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts, (QStringList{"抓取区域\tCtrl+Shift+0", "抓取顶层窗口\tCtrl+Shift+9",
                                 "抓取桌面\tCtrl+Shift+8", "抓取区域并贴图\tCtrl+Shift+7",
                                 "快速抓图\tCtrl+Alt+A", "显示主窗口", "退出"}));
    QAction *showFrame = menu->actions().at(menu->actions().size() - 2); // 显示主窗口
    QCOMPARE(showFrame->text(), "显示主窗口");
    // 抓取桌面 captures as the hotkey does.
    menu->actions()[2]->trigger();
    QTRY_VERIFY(doc()->m_bHasImage);
    QCOMPARE(doc()->m_hBitmap->image().size(), QSize(1920, 1080));
    // A click on the icon brings back the frame; so does 显示主窗口. (Where the icon is now: the
    // tray may have laid it out anew meanwhile.)
    frame->hide();
    QTRY_VERIFY((centre = embeddedIconCentre()).y() > 0 && centre.y() < 32);
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    xdotool({"click", "1"});
    QTRY_VERIFY(frame->isVisible());
    frame->hide();
    showFrame->trigger();
    QVERIFY(frame->isVisible());
    // Kept running in the tray when so chosen: the close box hides the frame, asking nothing
    // (the captured picture is unsaved), and the tray brings it back.
    Settings chosen = frame->CurrentSettings();
    chosen.closeToTray = true;
    frame->ApplySettings(chosen);
    ModalAnswerer answerer;
    frame->close();
    QVERIFY(!frame->isVisible());
    QCOMPARE(AfxGetApp()->m_pMainWnd, frame);
    QCOMPARE(answerer.texts, QStringList());
    showFrame->trigger();
    QVERIFY(frame->isVisible());
    AfxGetApp()->ExitInstance();
    trayer.kill();
    trayer.waitForFinished();
}

QTEST_MAIN(TestCommandCapture)
#include "tst_commandcapture.moc"
