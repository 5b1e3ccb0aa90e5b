#include "platform/desktop/Desktop.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/DesktopContract.h"
#include "tests/support/RootPattern.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// The rules every desktop keeps, on the test's X server.
class TestX11Desktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(Desktop::instance().name(), QString("x11"));
        RootPattern::paint(x11Connection());
    }
    void contract_data() { DesktopContract::addCases(); }
    void contract()
    {
        DesktopContract::check(Desktop::instance(),
                               RootPattern::image(Desktop::instance().screenRect().width(),
                                                  Desktop::instance().screenRect().height()));
    }
    // A window that has been the cover (an X window of its own, made anew by Qt) and is an
    // ordinary one again: its iconified state is the one the window manager gives the window it
    // now manages, asked and waited for.
    void iconicStateFollowsTheWindowAfterTheCover()
    {
        Desktop &desktop = Desktop::instance();
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        desktop.cover(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
        desktop.uncover(&window);
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!desktop.isIconic(&window));
        window.showMinimized();
        QVERIFY(desktop.waitUntilIconic(&window, 5000));
        QVERIFY(desktop.isIconic(&window));
    }
};

QTEST_MAIN(TestX11Desktop)
#include "tst_x11desktop.moc"
