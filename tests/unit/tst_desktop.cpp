/*
 * Tests the screen capture flow against a fake desktop of known pixels. Each test installs a
 * FakeDesktop as the process-wide Desktop, and cleanup removes it again. The fake's fields
 * (unreadable, foreground, pick, pointerAt, keysChosenOnDesktop) script each case. Captures run
 * through CScreenCapture, through the main frame's capture flow or through CaptureCommand, and the
 * results are compared with copies of the same RootPattern. Tests that start the application end
 * with ExitInstance. Monitor lookup, the environment's choice of desktop, cleanup of portal
 * pictures, shadow removal and the settings dialog's desktop key button are tested as well.
 */
#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/CaptureCommand.h"
#include "capture/CScreenCapture.h"
#include "document/CPravikDoc.h"
#include "platform/wayland/PortalPicture.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"
#include "tests/support/AppSession.h"
#include "tests/support/DesktopContract.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"
#include "view/CPravikView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The capture flow on a desktop of the test's own making: what is captured, from where, and
// what the user is told when nothing is; and the rules every desktop shares.
class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. Clearing the instance means the next test either installs
    // its own fake or, as chosenOnceByTheEnvironment relies on, gets a desktop chosen anew.
    void cleanup();
    // The rows come from DesktopContract, so contract runs once for each shared case.
    void contract_data() { DesktopContract::addCases(); }
    void contract();
    void nearestMonitor_data();
    void nearestMonitor();
    void captureOutcomes_data();
    void captureOutcomes();
    void commandsCaptureIntoTheDocument();
    void regionSelectedWithTheKeys();
    void commandLineRequests_data();
    void commandLineRequests();
    void chosenOnceByTheEnvironment();
    void portalPicturesLeftForUs_data();
    void portalPicturesLeftForUs();
    void pickedWindowWithoutShadow_data();
    void pickedWindowWithoutShadow();
    void keysChosenOnTheDesktop_data();
    void keysChosenOnTheDesktop();
};

void TestDesktop::cleanup()
{
    Desktop::replace(nullptr);
}

void TestDesktop::contract()
{
    FakeDesktop::installPattern();
    // The installed pattern desktop must meet every shared rule, with the 640 x 480 pattern as the
    // pixels it should show.
    DesktopContract::check(Desktop::instance(), RootPattern::image(640, 480));
}

void TestDesktop::nearestMonitor_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRect>("monitor");
    // Two monitors side by side, the right one lower, and a gap below the left one.
    const QRect left(0, 0, 300, 200), right(300, 100, 340, 380);
    QTest::newRow("on the left") << QPoint(10, 10) << left;
    // The right monitor's rect starts at (300, 100), so that corner belongs to it and not to the
    // left one, which ends at x 299.
    QTest::newRow("first column of the right") << QPoint(300, 100) << right;
    // The point is 20 pixels below the left monitor (bottom edge at 200) and 200 pixels left of
    // the right one, so the left one is nearer.
    QTest::newRow("in the gap, nearer the left") << QPoint(100, 220) << left;
    // The point is 200 pixels below the left monitor but only 10 left of the right one (x 300), so
    // the right one wins.
    QTest::newRow("in the gap, nearer the right") << QPoint(290, 400) << right;
    // Off every monitor, the nearer is still chosen: the left one is 500 away on each axis, while
    // the right one is 800 and 600 away.
    QTest::newRow("off the screen") << QPoint(-500, -500) << left;
}

void TestDesktop::nearestMonitor()
{
    QFETCH(QPoint, point);
    QFETCH(QRect, monitor);
    // A blank image is enough here because only the monitor rects matter; they match the rects in
    // the data rows.
    Desktop::replace(std::make_unique<FakeDesktop>(
        QImage(640, 480, QImage::Format_RGB32),
        std::vector<QRect>{QRect(0, 0, 300, 200), QRect(300, 100, 340, 380)}));
    QCOMPARE(Desktop::instance().monitorAt(point), monitor);
}

void TestDesktop::captureOutcomes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QRect>("area");
    QTest::newRow("the desktop") << "desktop" << int(Desktop::Shot::Taken) << QRect(0, 0, 640, 480);
    QTest::newRow("the foreground window")
        << "window" << int(Desktop::Shot::Taken) << QRect(100, 50, 200, 150);
    QTest::newRow("no foreground window") << "none" << int(Desktop::Shot::Failed) << QRect();
    QTest::newRow("a screen that cannot be read")
        << "unreadable" << int(Desktop::Shot::Failed) << QRect(0, 0, 640, 480);
    QTest::newRow("a window picked")
        << "picked" << int(Desktop::Shot::Taken) << QRect(100, 50, 200, 150);
    QTest::newRow("a pick cancelled") << "cancelled" << int(Desktop::Shot::Cancelled) << QRect();
    QTest::newRow("a region across the edge")
        << "area" << int(Desktop::Shot::Taken) << QRect(600, 400, 40, 80);
    QTest::newRow("a region off the desktop") << "off" << int(Desktop::Shot::Failed) << QRect();
}

void TestDesktop::captureOutcomes()
{
    QFETCH(QString, script);
    QFETCH(int, outcome);
    QFETCH(QRect, area);
    FakeDesktop *fake = FakeDesktop::installPattern();
    fake->unreadable = script == "unreadable";
    if (script == "none")
        fake->foreground = 0;
    if (script == "picked" || script == "cancelled")
        fake->pick = script == "picked" ? Desktop::Shot::Taken : Desktop::Shot::Cancelled;
    CScreenCapture capture;
    // The -1 values show whether a failed capture left the size untouched.
    SIZE size{-1, -1};
    HBITMAP bitmap = nullptr;
    if (script == "area" || script == "off") {
        // The RECT holds left, top, right and bottom. 600..700 by 400..500 is clipped to the 640 x
        // 480 desktop, which leaves QRect(600, 400, 40, 80). 700..800 starts beyond x 640, so
        // nothing is left and the capture fails.
        RECT asked = script == "area" ? RECT{600, 400, 700, 500} : RECT{700, 0, 800, 10};
        bitmap = capture.CaptureArea(asked, size);
    } else if (script == "desktop" || script == "unreadable") {
        bitmap = capture.CaptureDesktop(size);
    } else {
        // The window, none, picked and cancelled rows all go through the foreground window
        // capture; the fake's pick and foreground fields decide the outcome.
        bitmap = capture.CaptureForegroundWindow(size, FALSE);
    }
    const Desktop::Shot &shot = capture.LastShot();
    QCOMPARE(int(shot.outcome), outcome);
    // A bitmap is returned exactly when the outcome is Taken.
    QCOMPARE(bitmap != nullptr, outcome == Desktop::Shot::Taken);
    if (!bitmap) {
        // Nothing captured: the size stays, and the user can be told why.
        QCOMPARE(size.cx, -1);
        QVERIFY(!shot.reason.isEmpty());
        return;
    }
    QCOMPARE(shot.area, area);
    QCOMPARE(QSize(size.cx, size.cy), area.size());
    // The pixels must be the pattern's own at the reported area, so a capture from the wrong place
    // or of the wrong size fails here.
    QCOMPARE(bitmap->image().convertToFormat(QImage::Format_RGB32),
             RootPattern::image(640, 480).copy(area));
    // The caller owns the returned bitmap.
    DeleteObject(bitmap);
}

void TestDesktop::commandsCaptureIntoTheDocument()
{
    FakeDesktop *fake = FakeDesktop::installPattern();
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    // A desktop capture replaces the document's picture with the whole 640 x 480 pattern; the
    // window capture then replaces it with the window's 200 x 150.
    frame->Flow().begin(CaptureFlow::Mode::Desktop);
    QCOMPARE(doc->Picture().convertToFormat(QImage::Format_RGB32), RootPattern::image(640, 480));
    frame->Flow().begin(CaptureFlow::Mode::Window);
    QCOMPARE(doc->Picture().convertToFormat(QImage::Format_RGB32),
             RootPattern::image(640, 480).copy(100, 50, 200, 150));
    QVERIFY(frame->isVisible());
    // A screen that cannot be read: the picture stays, and the status bar says so.
    fake->unreadable = true;
    frame->Flow().begin(CaptureFlow::Mode::Desktop);
    // The failed capture left the window capture of 200 x 150 in place.
    QCOMPARE(doc->Picture().size(), QSize(200, 150));
    QCOMPARE(frame->statusBar()->currentMessage(), QString("未能截取屏幕"));
    // Each test that starts the application ends it here, so the next one starts afresh.
    AfxGetApp()->ExitInstance();
}

void TestDesktop::regionSelectedWithTheKeys()
{
    FakeDesktop *fake = FakeDesktop::installPattern();
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    CPravikView *view = AfxGetApp()->m_pView;
    // The pointer's position is where the selection's first corner is taken when Return is
    // pressed.
    fake->pointerAt = QPoint(120, 60);
    frame->Flow().begin(CaptureFlow::Mode::Region);
    QVERIFY(frame->Flow().selecting());
    // The snapshot is frozen: what the desktop shows afterwards does not matter.
    fake->unreadable = true;
    QTest::keyClick(view, Qt::Key_Return);
    // Ten pixels right and down with Shift, then one more to the right.
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Right);
    // The pointer is now at (131, 70): 10 with Shift right and down, then 1 more to the right,
    // starting from (120, 60).
    QCOMPARE(fake->pointerAt, std::optional<QPoint>(QPoint(131, 70)));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!frame->Flow().selecting());
    QCOMPARE(AfxGetApp()->m_pDoc->Picture().convertToFormat(QImage::Format_RGB32),
             RootPattern::image(640, 480).copy(120, 60, 11, 10));
    AfxGetApp()->ExitInstance();
}

void TestDesktop::commandLineRequests_data()
{
    QTest::addColumn<int>("capture");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QRect>("picture");
    using Capture = CommandLine::Capture;
    QTest::newRow("the desktop") << int(Capture::Desktop) << "" << 0 << "" << QRect(0, 0, 640, 480);
    QTest::newRow("the window") << int(Capture::Window) << "" << 0 << ""
                                << QRect(100, 50, 200, 150);
    // LastRegion fails with status 1 because no region has been chosen in this fresh application.
    QTest::newRow("no last region yet")
        << int(Capture::LastRegion) << "" << 1 << "no region has been selected yet" << QRect();
    QTest::newRow("a screen that cannot be read")
        << int(Capture::Desktop) << "unreadable" << 1
        << "ondrava: the screen could not be captured: the screen could not be read" << QRect();
    QTest::newRow("a pick the user cancels")
        << int(Capture::Window) << "cancel" << 1 << "ondrava: cancelled" << QRect();
    QTest::newRow("a dialog open")
        << int(Capture::Desktop) << "dialog" << 1 << "shows a dialog; close it" << QRect();
    // Answered beside the selection, which goes on.
    QTest::newRow("while a region is selected")
        << int(Capture::Desktop) << "selecting" << 0 << "" << QRect(0, 0, 640, 480);
}

void TestDesktop::commandLineRequests()
{
    QFETCH(int, capture);
    QFETCH(QString, script);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QRect, picture);
    // Settings go to a file in a temporary folder, so nothing stored by other runs reaches this
    // test.
    QTemporaryDir config;
    Settings::usePath(config.filePath("Ondrava.conf"));
    FakeDesktop *fake = FakeDesktop::installPattern();
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    // Declared outside the branch so that the modal dialog stays open until the request has been
    // answered.
    QDialog dialog;
    if (script == "dialog") {
        dialog.setModal(true);
        dialog.show();
    } else if (script == "selecting") {
        frame->Flow().begin(CaptureFlow::Mode::Region);
    }
    fake->unreadable = script == "unreadable";
    if (script == "cancel")
        fake->pick = Desktop::Shot::Cancelled;
    CommandLine::Options options;
    options.capture = CommandLine::Capture(capture);
    options.output = "-";
    std::optional<CaptureCommand::Result> result;
    // The result comes through the callback. QTRY_VERIFY keeps the event loop running until the
    // callback has fired, so the answer may arrive later.
    CaptureCommand::captureHere(options, [&](const CaptureCommand::Result &r) { result = r; });
    QTRY_VERIFY(result);
    QCOMPARE(result->status, status);
    // An empty expected message is contained in any message, so those rows check only the status.
    QVERIFY2(result->message.contains(message), qPrintable(result->message));
    // PNG bytes come back exactly when a picture is expected.
    QCOMPARE(result->png.isEmpty(), picture.isNull());
    if (!picture.isNull())
        QCOMPARE(pixelsOf(QImage::fromData(result->png, "PNG")),
                 RootPattern::image(640, 480).copy(picture));
    // Only the selecting row leaves a selection running; the request must neither start one nor
    // end one.
    QCOMPARE(bool(frame->Flow().selecting()), script == "selecting");
    AfxGetApp()->ExitInstance();
}

void TestDesktop::chosenOnceByTheEnvironment()
{
    // Offscreen there is no desktop to capture: every capture fails and says why.
    QCOMPARE(Desktop::instance().name(), QString("null"));
    // The null desktop offers no capabilities at all.
    QCOMPARE(Desktop::instance().capabilities(), 0u);
    CScreenCapture capture;
    SIZE size{};
    QVERIFY(!capture.CaptureDesktop(size));
    QVERIFY(capture.LastShot().reason.contains("no display"));
    // The environment's choice wins over Qt's platform, for a desktop chosen anew.
    qputenv("ONDRAVA_DESKTOP", "wayland");
    // Clearing the instance makes the next instance() choose again, this time reading
    // ONDRAVA_DESKTOP.
    Desktop::replace(nullptr);
    QCOMPARE(Desktop::instance().name(), QString("wayland"));
    // Unset so that later choices are not affected; cleanup clears the chosen desktop as well.
    qunsetenv("ONDRAVA_DESKTOP");
}

void TestDesktop::portalPicturesLeftForUs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");    // in a folder listed before the request
    QTest::addColumn<bool>("thereBefore");
    QTest::addColumn<int>("writtenAfter"); // seconds after the request
    QTest::addColumn<bool>("removed");
    // Whatever the desktop names it, in whatever language.
    QTest::newRow("GNOME's") << "Screenshot-1.png" << true << false << 0 << true;
    // A file written one second after the request still counts as left by the portal.
    QTest::newRow("GNOME's in Chinese") << "截图.png" << true << false << 1 << true;
    QTest::newRow("the user's, written over")
        << "Screenshot.png" << true << true << 0 << false;
    QTest::newRow("the user's, untouched") << "Screenshot.png" << true << true << -3600 << false;
    QTest::newRow("moved in, written an hour ago") << "holiday.png" << true << false << -3600
                                                   << false;
    QTest::newRow("in a folder nobody listed") << "Screenshot.png" << false << false << 0 << false;
}

void TestDesktop::portalPicturesLeftForUs()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QFETCH(bool, thereBefore);
    QFETCH(int, writtenAfter);
    QFETCH(bool, removed);
    QTemporaryDir dir, other;
    QVERIFY(dir.isValid() && other.isValid());
    const QString path = dir.filePath(name);
    // The modification time is set explicitly, so each row's time relative to the request does not
    // depend on how fast the test runs.
    const auto write = [&path](int secondsAfter) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("png") == 3 && file.flush() &&
               file.setFileTime(QDateTime::currentDateTime().addSecs(secondsAfter),
                                QFileDevice::FileModificationTime);
    };
    // A file already there an hour before the request is the user's, whatever happens to it later.
    if (thereBefore)
        QVERIFY(write(-3600));
    // The listed folder is given as "dir/.", so leftForUs must match it to the plain path of the
    // file.
    const PortalPicture before(listed ? QStringList{other.path(), dir.path() + "/."}
                                      : QStringList{other.path()});
    QVERIFY(write(writtenAfter));
    // Only a new file, in a folder listed before the request and written at or after it, is
    // removed. Every other row must keep the file.
    QCOMPARE(before.leftForUs(path), removed);
    // What is not a file never is: a folder, or a link to the user's file made since.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(!before.leftForUs(dir.filePath("folder")));
    QVERIFY(QFile::link(path, dir.filePath("link.png")));
    QVERIFY(!before.leftForUs(dir.filePath("link.png")));
}

void TestDesktop::pickedWindowWithoutShadow_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage>("window");
    // A window of 40 x 30 in a shadow of 8 pixels fading out, with rounded (half transparent)
    // top corners, which go on white; the same without an alpha channel; and a picture nowhere
    // opaque, all of it on white.
    QImage shadowed(56, 46, QImage::Format_ARGB32);
    for (int y = 0; y < shadowed.height(); ++y)
        for (int x = 0; x < shadowed.width(); ++x) {
            // away is the distance outside the 40 x 30 window at x 8..47 and y 8..37, and 0 inside
            // it. The shadow's alpha is 80 - 10 * away, so it is 70 next to the window and 0 at 8
            // pixels out.
            const int away = std::max({8 - x, x - 47, 8 - y, y - 37, 0});
            shadowed.setPixel(x, y,
                              away ? qRgba(0, 0, 0, std::max(0, 80 - away * 10))
                                   : RootPattern::image(56, 46).pixel(x, y));
        }
    // The two top corners of the window are half transparent, as rounded corners are.
    shadowed.setPixel(8, 8, qRgba(10, 10, 10, 128));
    shadowed.setPixel(47, 8, qRgba(10, 10, 10, 128));
    QImage window = shadowed.copy(8, 8, 40, 30).convertToFormat(QImage::Format_RGB32);
    // The corner (10, 10, 10) at alpha 128 on white gives 10 * 128 / 255 + 255 * 127 / 255, which
    // is about 5 + 127 = 132.
    window.setPixel(0, 0, qRgb(132, 132, 132));
    window.setPixel(39, 0, qRgb(132, 132, 132));
    QTest::newRow("shadow cut away") << shadowed << window;
    const QImage opaque = RootPattern::image(56, 46).convertToFormat(QImage::Format_RGB32);
    // A picture with no transparency comes back unchanged.
    QTest::newRow("opaque as it is") << opaque << opaque;
    QImage clear(20, 10, QImage::Format_ARGB32);
    clear.fill(qRgba(0, 0, 0, 40));
    QImage onWhite(20, 10, QImage::Format_RGB32);
    // Black at alpha 40 on white gives 255 * 215 / 255 = 215. With no opaque window to cut out,
    // the whole 20 x 10 picture is kept and put on white.
    onWhite.fill(qRgb(215, 215, 215));
    QTest::newRow("nowhere opaque") << clear << onWhite;
}

void TestDesktop::pickedWindowWithoutShadow()
{
    QFETCH(QImage, picture);
    QFETCH(QImage, window);
    QCOMPARE(PortalPicture::withoutShadow(picture), window);
}

void TestDesktop::keysChosenOnTheDesktop_data()
{
    QTest::addColumn<bool>("desktopHasADialog");
    QTest::newRow("the desktop's own dialog") << true;
    QTest::newRow("none") << false;
}

// Where the desktop lets the user choose our keys in a dialog of its own, 选项 opens it, and
// shows the keys chosen there when it is active again.
void TestDesktop::keysChosenOnTheDesktop()
{
    QFETCH(bool, desktopHasADialog);
    FakeDesktop *fake = FakeDesktop::installPattern();
    // With a key string set, the fake offers a dialog of the desktop's own for choosing keys.
    if (desktopHasADialog)
        fake->keysChosenOnDesktop = QStringLiteral("Ctrl+Alt+Q");
    QVERIFY(startApplication());
    QPushButton *onDesktop = nullptr;
    QString grantedBefore, grantedAfter;
    // OnViewOptions blocks while the modal dialog runs, so this zero timer runs inside the
    // dialog's event loop. It must close the dialog so that the call returns.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The button is found by its label; it exists only when the desktop has a dialog of its
        // own.
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("在桌面设置中更改按键…"))
                onDesktop = button;
        grantedBefore = dialog->KeyGranted(0);
        if (onDesktop) {
            onDesktop->click();
            // The activation is sent by hand, as if the user had come back from the desktop's
            // dialog; this is what makes the dialog show the keys again.
            QEvent back(QEvent::WindowActivate);
            QApplication::sendEvent(dialog, &back);
            grantedAfter = dialog->KeyGranted(0);
        }
        // Rejecting the dialog ends its loop, so OnViewOptions returns.
        dialog->reject();
    });
    AfxGetApp()->m_pMainWnd->OnViewOptions();
    QCOMPARE(bool(onDesktop), desktopHasADialog);
    QCOMPARE(grantedBefore, QString());
    // The fake counts how many times the desktop's own dialog was opened: once per click, and
    // never without the button.
    QCOMPARE(fake->hotkeyDialogs, desktopHasADialog ? 1 : 0);
    if (desktopHasADialog)
        QCOMPARE(grantedAfter, QStringLiteral("桌面授予的按键：Ctrl+Alt+Q"));
    AfxGetApp()->ExitInstance();
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
