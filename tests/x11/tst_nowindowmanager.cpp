#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/AppSession.h"
#include "tests/support/OwnXServer.h"

#include <QApplication>
#include <QTest>
#include <ctime>

// Captures on a desktop without a window manager: nothing iconifies the frame, so stepping aside
// must give up waiting and go on.
class TestNoWindowManager : public QObject {
    Q_OBJECT

private slots:
    void capturesStillComplete();
};

void TestNoWindowManager::capturesStillComplete()
{
    CPravikApp *app = AfxGetApp();
    QVERIFY(startApplication());
    // Nothing iconifies the frame: the wait for it runs out, without polling the server or
    // spinning the processor meanwhile.
    xcb_connection_t *c = x11Connection();
    const unsigned before = xcb_no_operation(c).sequence;
    timespec cpuBefore{}, cpuAfter{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuBefore);
    app->m_pMainWnd->CommandAction(ID_CAPTURE_DESKTOP)->trigger();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuAfter);
    const unsigned requests = xcb_no_operation(c).sequence - before;
    const double cpuSeconds = double(cpuAfter.tv_sec - cpuBefore.tv_sec) +
                              double(cpuAfter.tv_nsec - cpuBefore.tv_nsec) / 1e9;
    QVERIFY2(requests < 100, qPrintable(QString::number(requests)));
    QVERIFY2(cpuSeconds < 0.6, qPrintable(QString::number(cpuSeconds)));
    QVERIFY(app->m_pDoc->m_bHasImage);
    QCOMPARE(app->m_pDoc->m_sizeImage.cx, 640);
    QCOMPARE(app->m_pDoc->m_sizeImage.cy, 480);
    QVERIFY(app->m_pDoc->IsModified());
    QTRY_VERIFY(app->m_pMainWnd->isVisible());
    app->m_pMainWnd->CommandAction(ID_CAPTURE_REGION)->trigger();
    QVERIFY(app->m_pMainWnd->Flow().selecting());
    app->m_pMainWnd->Flow().cancel();
    QVERIFY(!app->m_pMainWnd->Flow().selecting());
    app->ExitInstance();
}

// A private X server of its own, with no window manager on it.
int main(int argc, char *argv[])
{
    const OwnXServer server({"-screen", "0", "640x480x24", "-nolisten", "tcp"});
    const int display = server.display();
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    int result;
    {
        QApplication application(argc, argv);
        TestNoWindowManager test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_nowindowmanager.moc"
