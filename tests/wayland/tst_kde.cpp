#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "pin/Pin.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/WinUser.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"
#include "tests/support/ExportedFrame.h"
#include "tests/support/FrameOnScreen.h"
#include "tests/support/PictureCommands.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"
#include "tests/support/RunAnswering.h"
#include "tests/support/WaylandClipboard.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// The program on KDE Plasma's compositor (KWin on a virtual output, started by on_wayland.sh)
// with KDE's real portal and KWin's own global shortcuts; KWin's own screenshots are the
// reference pictures.
class TestKde : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopAsKWinShowsIt();
    void shortcutsCaptureIntoTheRunningProgram();
    void captureHandedOverEnablesTheCommands();
    void keysChosenAnewAreAskedOfTheDesktop();
    void clipboardOutlivesTheProgram();
    void windowPickEndsWhenAskedToStop();
    void withoutAPicturesFolder();
    void pinOnTheOverlayLayer();
    void frameNamedToTheDesktopsDialogs() { checkFrameExportedWhileShown(); }
    void cleanupTestCase();

private:
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    CMainFrame *frame() const { return AfxGetApp()->m_pMainWnd; }
    static QImage desktop() { return RootPattern::image(1920, 1080); }
    static QString pictures() { return QDir::homePath() + "/Pictures"; }

    QProcess m_background;
};

// What KWin itself shows now, the pointer drawn in as KDE's portal draws it.
static QImage kwinScreenshot()
{
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    // Every copy of the writing end goes before the picture is read: the message holds one.
    const QDBusMessage reply = [&] {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                           "org.kde.KWin.ScreenShot2", "CaptureWorkspace");
        call << QVariantMap{{"include-cursor", true}, {"native-resolution", true}}
             << QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]));
        close(pipe[1]);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }();
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    close(pipe[0]);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariantMap meta = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const int width = meta["width"].toInt(), height = meta["height"].toInt();
    const int stride = meta["stride"].toInt();
    if (bytes.size() < qsizetype(stride) * height)
        return {};
    return pixelsOf(QImage(reinterpret_cast<const uchar *>(bytes.constData()), width, height,
                           stride, QImage::Format(meta["format"].toInt()))
                        .copy());
}

// The pixels where two pictures of one size differ.
static QRect differing(const QImage &a, const QImage &b)
{
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                where |= QRect(x, y, 1, 1);
    return where;
}

// The kglobalaccel components that hold `shortcut`, as KDE's portal registered it: one for
// each shortcut session it was asked in (a closed session's stays, unheard).
static QStringList componentsHolding(const QString &shortcut)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<QList<QDBusObjectPath>> components = bus.call(QDBusMessage::createMethodCall(
        "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "allComponents"));
    QStringList holding;
    for (const QDBusObjectPath &component : components.value()) {
        const QDBusReply<QStringList> names = bus.call(
            QDBusMessage::createMethodCall("org.kde.kglobalaccel", component.path(),
                                           "org.kde.kglobalaccel.Component", "shortcutNames"));
        if (names.value().contains(shortcut))
            holding << component.path();
    }
    return holding;
}

// Presses the shortcut as KWin does when its keys are pressed.
static bool invoke(const QString &shortcut)
{
    const QStringList components = componentsHolding(shortcut);
    for (const QString &component : components)
        if (QDBusConnection::sessionBus()
                .call(QDBusMessage::createMethodCall("org.kde.kglobalaccel", component,
                                                     "org.kde.kglobalaccel.Component",
                                                     "invokeShortcut")
                      << shortcut)
                .type() != QDBusMessage::ReplyMessage)
            return false;
    return !components.isEmpty();
}

// Gives `shortcut` other keys, as KDE's System Settings does when the user changes them there:
// Ctrl+Alt+K, L, ... to each component that holds it, since one key goes to one of them only.
// Gives the keys given.
static QStringList changeOnDesktop(const QString &shortcut)
{
    QStringList given;
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QString &component : componentsHolding(shortcut)) {
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.kglobalaccel", component,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.kde.kglobalaccel.Component") << QString("uniqueName");
        const QDBusReply<QDBusVariant> name = bus.call(get);
        const QKeyCombination keys(Qt::CTRL | Qt::ALT, Qt::Key(Qt::Key_K + given.size()));
        QDBusMessage set = QDBusMessage::createMethodCall(
            "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "setForeignShortcut");
        set << QStringList{name.value().variant().toString(), shortcut, QString(), QString()}
            << QVariant::fromValue(QList<int>{keys.toCombined()});
        if (!name.isValid() || bus.call(set).type() != QDBusMessage::ReplyMessage)
            return {};
        given << QKeySequence(keys).toString(QKeySequence::PortableText);
    }
    return given;
}

void TestKde::initTestCase()
{
    QCOMPARE(Desktop::instance().name(), QString("wayland"));
    // The pattern as the desktop's background, one picture pixel on each screen pixel.
    const QString pattern = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pattern.png";
    QVERIFY(desktop().save(pattern));
    m_background.start("swaybg", {"-i", pattern, "-m", "center"});
    QVERIFY(m_background.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(differing(kwinScreenshot(), desktop()).width() < 64, 10000);
}

void TestKde::cleanupTestCase()
{
    if (frame())
        AfxGetApp()->ExitInstance();
    m_background.terminate();
    m_background.waitForFinished();
}

void TestKde::desktopAsKWinShowsIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.png");
    const Run captured =
        runAnswering(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", path});
    QCOMPARE(captured.status, 0);
    QCOMPARE(pixelsOf(QImage(path)), kwinScreenshot());
    // KDE's portal saved its own copy among the pictures: it was ours, and is gone.
    QCOMPARE(QDir(pictures()).entryList(QDir::Files), QStringList());
}

void TestKde::shortcutsCaptureIntoTheRunningProgram()
{
    QVERIFY(runningWithFrame());
    // The three keys (and the pin's) are the desktop's at once: nothing is refused, nothing
    // blamed on the desktop.
    for (const char *name : {"Pravik_snapRegion", "Pravik_snapForegroundWindow",
                             "Pravik_snapDesktop", "Pravik_snapRegionPin"})
        QTRY_VERIFY2_WITH_TIMEOUT(!componentsHolding(name).isEmpty(), name, 10000);
    QTest::qWait(500);
    QVERIFY2(!frame()->statusBar()->currentMessage().contains("热键"),
             qPrintable(frame()->statusBar()->currentMessage()));
    // 选项 says which keys the desktop granted.
    QStringList granted;
    QTimer::singleShot(0, [&granted] {
        auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
        for (int which = 0; dialog && which < 3; ++which)
            granted << dialog->KeyGranted(which);
        if (dialog)
            dialog->reject();
    });
    frame()->OnCommand(ID_VIEW_OPTIONS);
    QCOMPARE(granted.size(), 3);
    for (const QString &keys : granted)
        QVERIFY2(keys.startsWith("桌面授予的按键：Ctrl+Shift+"), qPrintable(keys));
    // The desktop's key: its picture in the document with its commands enabled, the frame on
    // the screen again.
    QVERIFY(!pictureCommandsOff().isEmpty());
    doc()->SetModifiedFlag(FALSE);
    QVERIFY(invoke("Pravik_snapDesktop"));
    QTRY_VERIFY_WITH_TIMEOUT(doc()->IsModified(), 20000);
    QCOMPARE(doc()->m_hBitmap->image().size(), QSize(1920, 1080));
    QVERIFY(differing(doc()->m_hBitmap->image(), desktop()).width() < 64);
    QCOMPARE(pictureCommandsOff(), QStringList());
    // The frame shows (not minimised): KWin's picture of the screen has more than the
    // background and the pointer.
    QTRY_VERIFY_WITH_TIMEOUT(differing(kwinScreenshot(), desktop()).width() > 200, 5000);
    // The region's key: capture mode over the frozen desktop.
    QVERIFY(invoke("Pravik_snapRegion"));
    QTRY_VERIFY_WITH_TIMEOUT(frame()->Flow().selecting(), 20000);
    frame()->Flow().cancel();
    QTRY_VERIFY(!frame()->Flow().selecting());
    QCOMPARE(QDir(pictures()).entryList(QDir::Files), QStringList());
}

// A capture the command line hands over to the running program, which has no picture yet: the
// portal's answer becomes the picture, with its commands enabled as after the hotkey on X11.
void TestKde::captureHandedOverEnablesTheCommands()
{
    if (frame())
        AfxGetApp()->ExitInstance();
    QVERIFY(runningWithFrame());
    QVERIFY(!pictureCommandsOff().isEmpty());
    const Run handed = runAnswering(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop"});
    QVERIFY2(handed.status == 0, qPrintable(handed.err));
    QVERIFY(differing(doc()->m_hBitmap->image(), desktop()).width() < 64);
    QCOMPARE(pictureCommandsOff(), QStringList());
    QCOMPARE(QDir(pictures()).entryList(QDir::Files), QStringList());
}

// Other keys chosen in 选项 are asked of the desktop at once, and it grants them.
void TestKde::keysChosenAnewAreAskedOfTheDesktop()
{
    QVERIFY(runningWithFrame());
    const int desktopKey = int(GlobalAddAtomA("Pravik_snapDesktop"));
    QTRY_VERIFY_WITH_TIMEOUT(!HotKeyGranted(frame(), desktopKey).isEmpty(), 10000);
    Settings chosen = frame()->CurrentSettings();
    chosen.desktop = "Ctrl+Alt+D";
    frame()->ApplySettings(chosen);
    QTRY_COMPARE_WITH_TIMEOUT(HotKeyGranted(frame(), desktopKey), QString("Ctrl+Alt+D"), 10000);
    // And the key works: KWin's shortcut service holds it under the same name.
    doc()->SetModifiedFlag(FALSE);
    QVERIFY(invoke("Pravik_snapDesktop"));
    QTRY_VERIFY_WITH_TIMEOUT(doc()->IsModified(), 20000);
    // Keys the user changes in the desktop's own settings are the keys granted from then on.
    const QStringList given = changeOnDesktop("Pravik_snapDesktop");
    QVERIFY(!given.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(given.contains(HotKeyGranted(frame(), desktopKey)), 10000);
    // This portal (GlobalShortcuts version 1) has no dialog of its own for the keys.
    QVERIFY(!Desktop::instance().can(Desktop::ChoosesHotkeys));
    chosen.desktop = Settings().desktop;
    frame()->ApplySettings(chosen);
}

void TestKde::clipboardOutlivesTheProgram()
{
    // KWin offers wlroots' data control: the helper serves the copy after the program has gone.
    QVERIFY(runningWithFrame());
    const QImage picture = WaylandClipboard::copyTheDesktop();
    QVERIFY(!picture.isNull());
    AfxGetApp()->ExitInstance();
    QCOMPARE(WaylandClipboard::paste("image/png"), picture);
}

void TestKde::windowPickEndsWhenAskedToStop()
{
    if (frame())
        AfxGetApp()->ExitInstance();
    // KDE's portal lets the user pick the window in its dialog; nobody answers it here.
    QTemporaryDir dir;
    QProcess command;
    command.start(qEnvironmentVariable("ONDRAVA_BIN"),
                  {"--window", "--output", dir.filePath("window.png")});
    QVERIFY(command.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += command.readAllStandardError())
                                 .contains("waiting for the "
                                           "window"),
                             10000);
    QVERIFY(!command.waitForFinished(2000));
    // Asked to stop: it ends at once, with nothing written (closing its request).
    ::kill(pid_t(command.processId()), SIGTERM);
    QVERIFY(command.waitForFinished(5000));
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), 1);
    said += command.readAllStandardError();
    QVERIFY2(said.contains("stopped"), said.constData());
    QVERIFY(!QFile::exists(dir.filePath("window.png")));
}

void TestKde::withoutAPicturesFolder()
{
    // KDE's portal keeps its screenshots in ~/Pictures and fails without it: said as it is.
    QVERIFY(QDir().rename(pictures(), pictures() + ".away"));
    const Run captured =
        runAnswering(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", "-"});
    QVERIFY(QDir().rename(pictures() + ".away", pictures()));
    QCOMPARE(captured.status, 1);
    QVERIFY2(captured.err.contains(pictures()) && !captured.err.contains("cancelled"),
             qPrintable(captured.err));
}

// KWin has the layer shell too: a pin is a surface on its overlay layer, 1:1 where it was put
// inside its border, and gone with nothing left when closed.
void TestKde::pinOnTheOverlayLayer()
{
    const QImage before = kwinScreenshot();
    QImage picture(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, 2 * y, 200));
    Pin *pin = new Pin(picture, {200, 200},
                       QFileInfo(qEnvironmentVariable("ONDRAVA_BIN")).absolutePath() +
                           "/ondrava-clipboard");
    QVERIFY(!pin->isVisible());
    const QRect place(199, 199, 162, 92);
    QTRY_COMPARE_WITH_TIMEOUT(kwinScreenshot().copy(place.adjusted(1, 1, -1, -1)), picture, 10000);
    QCOMPARE(kwinScreenshot().pixelColor(place.topLeft()), QColor(236, 0, 140));
    pin->close();
    QTRY_COMPARE_WITH_TIMEOUT(kwinScreenshot().copy(place), before.copy(place), 10000);
}

int main(int argc, char **argv)
{
    Desktop::prepare();
    QApplication app(argc, argv);
    TestKde test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kde.moc"
