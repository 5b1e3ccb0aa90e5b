#include "platform/desktop/Desktop.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/DesktopContract.h"
#include "tests/support/RootPattern.h"

#include <QApplication>
#include <QTest>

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
};

QTEST_MAIN(TestX11Desktop)
#include "tst_x11desktop.moc"
