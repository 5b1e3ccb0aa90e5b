#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/Xcb.h"
#include "tests/support/AppSession.h"
#include "tests/support/CaptureModeDriver.h"
#include "tests/support/RootPattern.h"
#include "tests/support/WindowPlace.h"
#include "view/CPravikView.h"

#include <QProcess>
#include <QTest>
#include <memory>
#include <xcb/xcb.h>

// Capture mode with other programs' windows on the screen: before the first click the topmost
// window under the pointer is outlined, and a double-click takes exactly it from the frozen
// screen (a window that draws its own frame without its shadow; outside all windows the
// monitor); two clicks at different spots still select a region.
class TestSnap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outlineFollowsTheTopmostWindow();
    void doubleClickTakesIt_data();
    void doubleClickTakesIt();
    void cleanup()
    {
        if (AfxGetApp()->m_pMainWnd)
            AfxGetApp()->ExitInstance();
    }
    void cleanupTestCase()
    {
        for (QProcess *window : m_programs) {
            window->kill();
            window->waitForFinished();
        }
        qDeleteAll(m_programs);
    }

private:
    QList<QProcess *> m_programs;
    // Where each window lies on the screen, as the X server and the window manager say.
    QRect m_lower, m_upper, m_ownFrame;
    QImage m_screen; // the screen with the three windows on it
};

using namespace WindowPlace;

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

} // namespace

void TestSnap::initTestCase()
{
    RootPattern::paint(x11Connection());
    const QStringList windows[] = {{"lower", "200", "150", "600", "400", "#c03030"},
                                   {"upper", "500", "300", "500", "350", "#30a040"},
                                   {"own-frame", "1100", "500", "400", "300", "#3050c0", "12"}};
    for (const QStringList &arguments : windows) {
        auto *program = new QProcess;
        m_programs << program;
        program->start(SHOW_WINDOW_BINARY, arguments);
        QVERIFY(program->waitForStarted());
        QVERIFY(windowNamed(arguments[0]));
        QTest::qWait(300); // stacked in the order started
    }
    m_lower = placed(windowNamed("lower"), "_NET_FRAME_EXTENTS", 1);
    m_upper = placed(windowNamed("upper"), "_NET_FRAME_EXTENTS", 1);
    m_ownFrame = placed(windowNamed("own-frame"), "_GTK_FRAME_EXTENTS", -1);
    QVERIFY(m_lower.intersects(m_upper));
    QCOMPARE(m_ownFrame.size(), QSize(400 - 24, 300 - 24));
    QTest::qWait(300);
    m_screen = screen();
}

void TestSnap::outlineFollowsTheTopmostWindow()
{
    QVERIFY(startApplication());
    QVERIFY(CaptureModeDriver::enter(QSize(1920, 1080), QPoint(1900, 1060)));
    CPravikView *view = AfxGetApp()->m_pView;
    const QPoint inBoth = m_lower.intersected(m_upper).center();
    const std::pair<QPoint, QRect> moves[] = {
        {m_lower.topLeft() + QPoint(20, 40), m_lower},
        {inBoth, m_upper},
        {m_ownFrame.center(), m_ownFrame},
        {m_ownFrame.topLeft() - QPoint(6, 6), QRect()}, // on the shadow: no window
        {QPoint(100, 900), QRect()},
        {m_upper.bottomRight() - QPoint(10, 10), m_upper}};
    for (const auto &[point, window] : moves) {
        QVERIFY(CaptureModeDriver::moveTo(point.x(), point.y()));
        QCOMPARE(view->Selection().OutlinedWindow(), window);
        QTRY_VERIFY(view->Surface().size() == QSize(1920, 1080));
        const QImage surface = view->Surface();
        // The outline runs along the window's edge; the last window's is gone from the screen.
        if (!window.isEmpty())
            QCOMPARE(surface.pixelColor(window.right() - 1, window.top() + 1), QColor(0, 150, 255));
        QCOMPARE(surface.pixelColor(m_lower.left(), m_lower.bottom() - 2),
                 window == m_lower ? QColor(0, 150, 255)
                                   : m_screen.pixelColor(m_lower.left(), m_lower.bottom() - 2));
    }
    // Started, a selection shows no window's outline.
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(view->Selection().m_bStarted);
    QVERIFY(CaptureModeDriver::moveTo(m_lower.left() + 30, m_lower.top() + 30));
    QCOMPARE(view->Selection().OutlinedWindow(), QRect());
    QVERIFY(xdotool({"key", "Escape"}));
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_VERIFY(!AfxGetApp()->m_pMainWnd->Flow().selecting());
}

void TestSnap::doubleClickTakesIt_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("twoSpots");
    QTest::newRow("the window on top") << "upper" << false;
    QTest::newRow("a window that draws its own frame") << "own-frame" << false;
    QTest::newRow("outside all windows: the monitor") << "none" << false;
    QTest::newRow("two spots: a region as ever") << "upper" << true;
}

void TestSnap::doubleClickTakesIt()
{
    QFETCH(QString, where);
    QFETCH(bool, twoSpots);
    const QRect window = where == "upper" ? m_upper : where == "own-frame" ? m_ownFrame : QRect();
    const QPoint at = window.isEmpty() ? QPoint(100, 900) : window.center();
    QVERIFY(startApplication());
    AfxGetApp()->m_pDoc->m_bDrawCursor = FALSE; // the frozen screen is the screen's pixels alone
    QVERIFY(CaptureModeDriver::enter(QSize(1920, 1080), QPoint(1900, 1060)));
    QVERIFY(CaptureModeDriver::moveTo(at.x(), at.y()));
    QRect expected = window.isEmpty() ? QRect(0, 0, 1920, 1080) : window;
    if (twoSpots) {
        QVERIFY(xdotool({"click", "1"}));
        QTRY_VERIFY(AfxGetApp()->m_pView->Selection().m_bStarted);
        QVERIFY(CaptureModeDriver::moveTo(at.x() + 40, at.y() + 30));
        QVERIFY(xdotool({"click", "1"}));
        expected = QRect(at, QSize(40, 30));
    } else {
        QVERIFY(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    }
    QTRY_VERIFY(!AfxGetApp()->m_pMainWnd->Flow().selecting());
    QVERIFY(AfxGetApp()->m_pDoc->m_bHasImage);
    QCOMPARE(AfxGetApp()->m_pDoc->Picture(), m_screen.copy(expected));
}

QTEST_MAIN(TestSnap)
#include "tst_snap.moc"
