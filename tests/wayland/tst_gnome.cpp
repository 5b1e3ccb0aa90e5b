#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/Desktop.h"
#include "tests/support/ExportedFrame.h"
#include "tests/support/FrameOnScreen.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RunAnswering.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

// The program on GNOME Shell (headless, started by on_wayland.sh) with GNOME's real portal;
// gnome-screenshot gives the reference pictures.
class TestGnome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopAsGnomeShowsIt();
    void regionsWithoutOurWindow();
    void frameBackAfterACaptureHandedOver();
    void clipboardCommandSaysWhyNot();
    void frameNamedToTheDesktopsDialogs() { checkFrameExportedWhileShown(); }
    void windowPickedInTheDialog();
    // Last: it leaves GNOME's question on the screen.
    void screenshotsNotYetAllowed();
    void cleanupTestCase();

private:
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    CMainFrame *frame() const { return AfxGetApp()->m_pMainWnd; }
};

// What GNOME Shell shows now.
static QImage gnomeScreenshot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gnome.png");
    if (runAnswering("gnome-screenshot", {"-f", path}).status != 0)
        return {};
    return pixelsOf(QImage(path));
}

// Whether `picture` shows nothing but the desktop's background below GNOME's top bar (whose
// clock changes by the minute).
static bool backgroundAlone(const QImage &picture)
{
    const QRgb background = qRgb(0x20, 0x4a, 0x87);
    for (int y = 64; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background)
                return false;
    return !picture.isNull();
}

// Whether gnome-screenshot's picture comes to satisfy `holds` within 10 s (each picture takes a
// good part of a second).
static bool screenComesTo(const std::function<bool(const QImage &)> &holds)
{
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QTest::qWait(100))
        if (holds(gnomeScreenshot()))
            return true;
    return false;
}

// Every picture in the home folder and the folders in it, with its bytes.
static QMap<QString, QByteArray> homePictures()
{
    QMap<QString, QByteArray> pictures;
    for (QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (!QImageReader(file.fileName()).format().isEmpty() && file.open(QIODevice::ReadOnly))
            pictures.insert(file.fileName(), file.readAll());
    }
    return pictures;
}

// What a capture did to the pictures in the home folder since `before`: those it left there,
// and those of the user's it removed or changed; empty for nothing.
static QString leftOrLost(const QMap<QString, QByteArray> &before)
{
    const QMap<QString, QByteArray> now = homePictures();
    QStringList changes;
    for (auto picture = now.begin(); picture != now.end(); ++picture)
        if (!before.contains(picture.key()))
            changes << "left: " + picture.key();
    for (auto picture = before.begin(); picture != before.end(); ++picture)
        if (now.value(picture.key()) != picture.value())
            changes << "lost: " + picture.key();
    return changes.join(", ");
}

void TestGnome::initTestCase()
{
    QCOMPARE(Desktop::instance().name(), QString("wayland"));
    QVERIFY(screenComesTo(backgroundAlone));
}

// The portal saves a copy of each picture in the user's pictures folder (named in
// ~/.config/user-dirs.dirs, in the desktop's language), under a name of its own: that copy goes,
// and the user's own pictures stay, under whatever names they have.
void TestGnome::desktopAsGnomeShowsIt()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(QFileInfo(pictures).isDir());
    // The names GNOME gives its first screenshot, in English and in Chinese: taken already.
    for (const QString &name : {"Screenshot.png", "截图.png"}) {
        QImage own(64, 48, QImage::Format_RGB32);
        own.fill(Qt::darkGreen);
        QVERIFY(own.save(pictures + "/" + name));
    }
    const QMap<QString, QByteArray> before = homePictures();
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.png");
    // The screen as GNOME shows it before and after ours (the top bar's clock may turn a minute).
    const QImage shownBefore = gnomeScreenshot();
    const Run done =
        runAnswering(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", path});
    QVERIFY2(done.status == 0, qPrintable(done.err));
    const QImage ours = pixelsOf(QImage(path));
    if (ours != shownBefore)
        QCOMPARE(ours, gnomeScreenshot());
    QCOMPARE(leftOrLost(before), QString());
}

// The frame is on the screen before each region capture and never in its frozen picture: it is
// gone from the screen before the desktop is asked for it.
void TestGnome::regionsWithoutOurWindow()
{
    QVERIFY(runningWithFrame());
    for (int attempt = 0; attempt < 20; ++attempt) {
        QVERIFY(screenComesTo(std::not_fn(backgroundAlone)));
        frame()->OnCommand(ID_CAPTURE_REGION);
        QTRY_VERIFY_WITH_TIMEOUT(frame()->Flow().selecting(), 20000);
        const QImage frozen = doc()->m_hBitmap->image().convertToFormat(QImage::Format_RGB32);
        frame()->Flow().cancel();
        QTRY_VERIFY(!frame()->Flow().selecting());
        QVERIFY2(backgroundAlone(frozen), qPrintable(QString("attempt %1").arg(attempt)));
    }
}

// A capture handed over by the command line (as a key bound to it runs it) leaves the frame on
// the screen with the picture, not minimised.
void TestGnome::frameBackAfterACaptureHandedOver()
{
    QVERIFY(runningWithFrame());
    doc()->SetModifiedFlag(FALSE);
    const QMap<QString, QByteArray> before = homePictures();
    QProcess command;
    command.start(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop"});
    QTRY_VERIFY_WITH_TIMEOUT(doc()->IsModified(), 20000);
    QVERIFY(backgroundAlone(doc()->m_hBitmap->image().convertToFormat(QImage::Format_RGB32)));
    QVERIFY(screenComesTo(std::not_fn(backgroundAlone)));
    QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 20000);
    QCOMPARE(command.exitCode(), 0);
    QCOMPARE(leftOrLost(before), QString());
}

// GNOME offers no data control: only the window with the keyboard focus may set the clipboard.
// A command's copy handed to the running program says so and fails, as it does alone.
void TestGnome::clipboardCommandSaysWhyNot()
{
    QVERIFY(runningWithFrame());
    for (const bool running : {true, false}) {
        if (!running)
            AfxGetApp()->ExitInstance();
        const Run copied =
            runAnswering(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--clipboard"});
        QCOMPARE(copied.status, 1);
        QVERIFY2(copied.err.contains("could not be put on the clipboard: the compositor offers "
                                     "no data control"),
                 qPrintable(copied.err));
    }
}

// A keyboard and a pointer of mutter's remote-desktop service (a headless GNOME Shell has no
// other input devices): they exist while the session does.
class RemoteInput {
public:
    RemoteInput()
    {
        const QDBusMessage made = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kService, "/org/gnome/Mutter/RemoteDesktop",
                                           "org.gnome.Mutter.RemoteDesktop", "CreateSession"));
        if (made.type() == QDBusMessage::ReplyMessage)
            m_session = made.arguments().value(0).value<QDBusObjectPath>().path();
        m_started = !m_session.isEmpty() && call("Start", {});
    }
    ~RemoteInput()
    {
        if (m_started)
            call("Stop", {});
    }
    bool started() const { return m_started; }

    // Clicks with the left button at `at` on the screen: the pointer moves only by steps, so it
    // goes to the corner first.
    bool clickAt(QPoint at)
    {
        return call("NotifyPointerMotionRelative", {-10000.0, -10000.0}) &&
               call("NotifyPointerMotionRelative", {double(at.x()), double(at.y())}) &&
               call("NotifyPointerButton", {kLeftButton, true}) &&
               call("NotifyPointerButton", {kLeftButton, false});
    }

private:
    static constexpr char kService[] = "org.gnome.Mutter.RemoteDesktop";
    static constexpr int kLeftButton = 0x110; // BTN_LEFT

    bool call(const char *method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kService, m_session, "org.gnome.Mutter.RemoteDesktop.Session", method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
    }

    QString m_session;
    bool m_started = false;
};

// A window picked in GNOME's own dialog (its options, 'Grab the current window', then 'Share')
// comes without its shadow and with no black around it: GNOME gives it with transparent margins
// and rounded top corners. Cancelled in the dialog, nothing comes. The window is another program's,
// with the light colours of GNOME's default theme; the dialog's buttons lie where GNOME 43 puts
// them on a 1920 x 1080 screen.
void TestGnome::windowPickedInTheDialog()
{
    if (frame())
        AfxGetApp()->ExitInstance();
    QProcess other;
    other.start("zenity", {"--info", "--title", "Picked", "--text", "A window to pick"});
    const auto stop = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    QVERIFY(screenComesTo(std::not_fn(backgroundAlone)));
    QTemporaryDir dir;
    const QString path = dir.filePath("picked.png");
    const QPoint cancel(760, 378), currentWindow(900, 500), takeScreenshot(1059, 368),
        share(1162, 368);
    const QRgb suggested = qRgb(53, 132, 228); // the blue of the button to press
    const auto dialogShown = [&](const QImage &screen) {
        return screen.pixel(takeScreenshot) == suggested;
    };
    RemoteInput input;
    QVERIFY(input.started());
    const QMap<QString, QByteArray> before = homePictures();
    // Cancelled in the dialog: exit status 1, no file.
    QProcess command;
    command.start(qEnvironmentVariable("ONDRAVA_BIN"), {"--window", "--output", path});
    QVERIFY(screenComesTo(dialogShown));
    // A click as the dialog appears may come before it takes any; one more does no harm.
    for (QDeadlineTimer deadline(20000);
         command.state() != QProcess::NotRunning && !deadline.hasExpired();
         command.waitForFinished(2000))
        QVERIFY(input.clickAt(cancel));
    QCOMPARE(command.state(), QProcess::NotRunning);
    QCOMPARE(command.exitCode(), 1);
    QVERIFY(command.readAllStandardError().contains("ondrava: cancelled"));
    QVERIFY(!QFile::exists(path));
    // Picked.
    command.start(qEnvironmentVariable("ONDRAVA_BIN"), {"--window", "--output", path});
    QVERIFY(screenComesTo(dialogShown));
    // Each click until the dialog shows it was taken.
    const auto clickUntil = [&](QPoint at, const std::function<bool(const QImage &)> &taken) {
        for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
            if (!input.clickAt(at))
                return false;
            for (QDeadlineTimer shown(4000); !shown.hasExpired(); QTest::qWait(100))
                if (taken(gnomeScreenshot()))
                    return true;
        }
        return false;
    };
    QVERIFY(clickUntil(currentWindow, [](const QImage &screen) {
        const QRgb radio = screen.pixel(758, 502); // its ring, blue once chosen
        return qRed(radio) < 120 && qBlue(radio) > 200;
    }));
    // The dialog shows what it took, with 'Options…' where 'Take Screenshot' was.
    QVERIFY(clickUntil(takeScreenshot, [&](const QImage &screen) {
        return screen.pixel(share) == suggested && screen.pixel(takeScreenshot) != suggested;
    }));
    QVERIFY(input.clickAt(share));
    QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 20000);
    QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
    const QImage picked(path);
    QVERIFY2(picked.width() > 100 && picked.width() < 400 && picked.height() > 60 &&
                 picked.height() < 300,
             qPrintable(QString("%1 x %2").arg(picked.width()).arg(picked.height())));
    for (int y = 0; y < picked.height(); ++y)
        for (int x = 0; x < picked.width(); ++x)
            if (x == 0 || y == 0 || x == picked.width() - 1 || y == picked.height() - 1)
                QVERIFY2(qGray(picked.pixel(x, y)) > 160,
                         qPrintable(QString("at %1, %2").arg(x).arg(y)));
    // The window's own colour at its sides and foot: no shadow laid on anything.
    const QRgb window = qRgb(0xf6, 0xf5, 0xf4);
    QCOMPARE(picked.pixel(0, picked.height() / 2), window);
    QCOMPARE(picked.pixel(picked.width() - 1, picked.height() / 2), window);
    QCOMPARE(picked.pixel(picked.width() / 2, picked.height() - 1), window);
    QCOMPARE(leftOrLost(before), QString());
}

// Allows (or forgets having allowed) programs outside a sandbox to take screenshots, as GNOME's
// portal asks the user to.
static bool allowScreenshots(bool allowed)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.impl.portal.PermissionStore",
                                       "/org/freedesktop/impl/portal/PermissionStore",
                                       "org.freedesktop.impl.portal.PermissionStore",
                                       allowed ? "SetPermission" : "DeletePermission");
    if (allowed)
        call << QString("screenshot") << true << QString("screenshot") << QString()
             << QStringList{"yes"};
    else
        call << QString("screenshot") << QString("screenshot") << QString();
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// Not yet allowed, GNOME asks the user first. Nobody answering, the running program's capture
// ends when its time is up, the frame back with the status bar saying why; the command says that
// it waits for the desktop, and asked to stop it stops, without a file.
void TestGnome::screenshotsNotYetAllowed()
{
    QVERIFY(runningWithFrame());
    QVERIFY(allowScreenshots(false));
    frame()->OnCommand(ID_CAPTURE_DESKTOP);
    QVERIFY(screenComesTo(std::not_fn(backgroundAlone)));
    QTRY_COMPARE_WITH_TIMEOUT(frame()->statusBar()->currentMessage(),
                              QString("未能截取屏幕：桌面没有回答，它也许正在询问是否允许截图"),
                              90000);
    QVERIFY(frame()->isVisible() && !frame()->isMinimized());

    // The command alone, not handed to a running Ondrava.
    AfxGetApp()->ExitInstance();
    QTemporaryDir dir;
    const QString path = dir.filePath("asked.png");
    QProcess command;
    command.start(qEnvironmentVariable("ONDRAVA_BIN"), {"--desktop", "--output", path});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += command.readAllStandardError()).contains("may be asking"),
                             10000);
    QVERIFY(screenComesTo(std::not_fn(backgroundAlone)));
    command.terminate();
    QVERIFY(command.waitForFinished(10000));
    QCOMPARE(command.exitCode(), 1);
    said += command.readAllStandardError();
    QVERIFY2(said.contains("stopped before the desktop answered"), said.constData());
    QVERIFY(!QFile::exists(path));
    // The request is closed, but GNOME 43's portal leaves its question on the screen.
    QVERIFY(allowScreenshots(true));
}

void TestGnome::cleanupTestCase()
{
    if (frame())
        AfxGetApp()->ExitInstance();
}

int main(int argc, char **argv)
{
    Desktop::prepare();
    QApplication app(argc, argv);
    TestGnome test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gnome.moc"
