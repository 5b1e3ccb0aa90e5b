#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/Xcb.h"
#include "tests/support/AppSession.h"
#include "tests/support/CaptureModeDriver.h"
#include "tests/support/RootPattern.h"
#include "view/CPravikView.h"

#include <QProcess>
#include <QTest>
#include <QWidget>

// Two monitors of different sizes side by side on Xorg's dummy driver (the test script lays
// them out): 1920 x 1080 at (0, 0) and 1280 x 1024 at (1920, 0), in a 3200 x 1080 screen whose
// bottom-right corner no monitor shows.
class TestMonitors : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void desktopIsEveryMonitorWithTheEmptyCornerBlack();
    void regionAcrossTheMonitors();
    void infoWindowOnTheMonitorUnderThePointer_data();
    void infoWindowOnTheMonitorUnderThePointer();
    void followsDisplayChanges();
    void selfFramedWindowWithoutItsMargins();

private:
    CMainFrame *frame() const { return AfxGetApp()->m_pMainWnd; }
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    CPravikView *view() const { return AfxGetApp()->m_pView; }
    void enterCaptureMode();
    void moveTo(int x, int y);
};

static const QRect kEmptyCorner(1920, 1024, 1280, 56);

static void run(const QString &program, const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(program, arguments), 0);
}

// The pattern on the whole screen with the corner no monitor shows black.
static QImage desktop()
{
    QImage image = RootPattern::image(3200, 1080);
    image.fill(0); // then the two monitors' parts
    const QImage pattern = RootPattern::image(3200, 1080);
    for (const QRect &monitor : {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)})
        for (int y = monitor.top(); y <= monitor.bottom(); ++y)
            std::memcpy(image.scanLine(y) + monitor.left() * 4,
                        pattern.constScanLine(y) + monitor.left() * 4, size_t(monitor.width()) * 4);
    return image.convertToFormat(QImage::Format_RGB32);
}

void TestMonitors::initTestCase()
{
    RootPattern::paint(x11Connection());
}

void TestMonitors::init()
{
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
}

void TestMonitors::cleanup()
{
    AfxGetApp()->ExitInstance();
}

void TestMonitors::enterCaptureMode()
{
    QVERIFY(CaptureModeDriver::enter({3200, 1080}, {100, 1000}));
}

void TestMonitors::moveTo(int x, int y)
{
    QVERIFY2(CaptureModeDriver::moveTo(x, y),
             qPrintable(QString("the view saw no move to %1, %2").arg(x).arg(y)));
}

void TestMonitors::desktopIsEveryMonitorWithTheEmptyCornerBlack()
{
    QCOMPARE(GetSystemMetrics(SM_CXSCREEN), 3200);
    SIZE size{};
    HBITMAP bitmap = AfxGetApp()->m_capture.CaptureDesktop(size);
    QVERIFY(bitmap);
    QCOMPARE(QSize(size.cx, size.cy), QSize(3200, 1080));
    // Our frame is somewhere on it: compare away from it, the corner included.
    const QImage shot = bitmap->image();
    const QRect away(1920, 600, 1280, 480);
    QVERIFY(!frame()->frameGeometry().intersects(away));
    QCOMPARE(shot.copy(away), desktop().copy(away));
    QCOMPARE(shot.pixel(kEmptyCorner.center()), qRgb(0, 0, 0));
    DeleteObject(bitmap);
}

void TestMonitors::regionAcrossTheMonitors()
{
    enterCaptureMode();
    // One surface over both monitors.
    QCOMPARE(frame()->geometry(), QRect(0, 0, 3200, 1080));
    moveTo(1800, 500);
    run("xdotool", {"click", "1"});
    QTRY_VERIFY(view()->Selection().m_bStarted);
    moveTo(2100, 700);
    run("xdotool", {"click", "1"});
    QTRY_VERIFY(!frame()->Flow().selecting());
    QCOMPARE(doc()->m_hBitmap->image(), desktop().copy(1800, 500, 300, 200));
}

void TestMonitors::infoWindowOnTheMonitorUnderThePointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<bool>("right");  // the window at the monitor's right edge
    QTest::addColumn<bool>("bottom"); // and at its bottom
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    QTest::newRow("left monitor, top-left") << QPoint(10, 10) << left << true << true;
    QTest::newRow("left monitor, bottom-right") << QPoint(1900, 1070) << left << false << false;
    QTest::newRow("right monitor, top-left") << QPoint(1930, 10) << right << true << true;
    QTest::newRow("right monitor, bottom-right") << QPoint(3190, 1010) << right << false << false;
    QTest::newRow("right monitor, top-right") << QPoint(3190, 10) << right << false << true;
    QTest::newRow("right monitor, bottom-left") << QPoint(1930, 1010) << right << true << false;
}

// The window stays wholly on the monitor under the pointer, in the corner away from it.
void TestMonitors::infoWindowOnTheMonitorUnderThePointer()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, monitor);
    QFETCH(bool, right);
    QFETCH(bool, bottom);
    enterCaptureMode();
    moveTo(pointer.x() + 1, pointer.y() + 1);
    moveTo(pointer.x(), pointer.y());
    const RECT r = AfxGetApp()->m_dlgInfo.m_rcInfo;
    const QRect shown(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    QVERIFY2(monitor.contains(shown), qPrintable(QString("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    QCOMPARE(right ? shown.right() : shown.left(), right ? monitor.right() : monitor.left());
    QCOMPARE(bottom ? shown.bottom() : shown.top(), bottom ? monitor.bottom() : monitor.top());
}

// A resolution change that takes the second monitor away, and back: each next capture has the
// new size, the empty corner black again once the monitors are back.
void TestMonitors::followsDisplayChanges()
{
    run("xrandr", {"--delmonitor", "R"});
    run("xrandr", {"--output", "DUMMY0", "--mode", "1920x1080"});
    run("xrandr", {"--fb", "1920x1080"});
    QTRY_COMPARE(GetSystemMetrics(SM_CXSCREEN), 1920);
    SIZE size{};
    HBITMAP bitmap = AfxGetApp()->m_capture.CaptureDesktop(size);
    QVERIFY(bitmap);
    QCOMPARE(QSize(size.cx, size.cy), QSize(1920, 1080));
    DeleteObject(bitmap);
    run("xrandr", {"--fb", "3200x1080", "--output", "DUMMY0", "--mode", "3200x1080"});
    run("xrandr", {"--setmonitor", "R", "1280/339x1024/271+1920+0", "none"});
    QTRY_COMPARE(GetSystemMetrics(SM_CXSCREEN), 3200);
    RootPattern::paint(x11Connection());
    bitmap = nullptr;
    auto cornerIsBlack = [&] {
        DeleteObject(bitmap);
        bitmap = AfxGetApp()->m_capture.CaptureDesktop(size);
        return bitmap && bitmap->image().pixel(kEmptyCorner.center()) == qRgb(0, 0, 0);
    };
    QTRY_VERIFY(cornerIsBlack());
    QCOMPARE(QSize(size.cx, size.cy), QSize(3200, 1080));
    QCOMPARE(bitmap->image().pixel(2300, 300), desktop().pixel(2300, 300));
    DeleteObject(bitmap);
}

// A window that draws its own frame and shadow (as GTK programs do) and says how wide the
// shadow is: the foreground capture leaves the shadow out.
void TestMonitors::selfFramedWindowWithoutItsMargins()
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setStyleSheet("background: rgb(30, 160, 80)");
    window.setGeometry(200, 150, 400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Left 20, right 20, top 10, bottom 30 of shadow.
    xcb_connection_t *c = x11Connection();
    const uint32_t extents[4] = {20, 20, 10, 30};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
                        internAtom(c, "_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, extents);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Qt hears of the focus before the window manager has published the active window.
    QTRY_COMPARE(GetForegroundWindow(), WindowId(window.winId()));
    const QRect visible = window.geometry().adjusted(20, 10, -20, -30);
    SIZE size{};
    HBITMAP bitmap = AfxGetApp()->m_capture.CaptureForegroundWindow(size, FALSE);
    QVERIFY(bitmap);
    QCOMPARE(QSize(size.cx, size.cy), visible.size());
    QCOMPARE(bitmap->image().pixel(0, 0), qRgb(30, 160, 80));
    QCOMPARE(bitmap->image().pixel(size.cx - 1, size.cy - 1), qRgb(30, 160, 80));
    DeleteObject(bitmap);
}

QTEST_MAIN(TestMonitors)
#include "tst_monitors.moc"
