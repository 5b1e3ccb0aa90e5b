#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/CaptureCommand.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "pin/Pin.h"
#include "platform/desktop/HotkeyEvent.h"
#include "settings/Settings.h"
#include "tests/support/AppSession.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"
#include "view/CPravikView.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

// One capture from its start to its end on a desktop of the test's own making, offscreen: how
// each way it can end leaves the document, the pins and the status bar, and what whoever asked
// hears; and that no capture starts inside another while the desktop takes its time to answer.
class TestCaptureFlow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void noCaptureInsideOneAwaitingTheDesktop();

private:
    using Mode = CaptureFlow::Mode;
    using Outcome = CaptureFlow::Outcome;
    QTemporaryDir m_config;
};

Q_DECLARE_METATYPE(CaptureFlow::Mode)
Q_DECLARE_METATYPE(CaptureFlow::Outcome)

void TestCaptureFlow::init()
{
    Settings::usePath(m_config.filePath("Ondrava.conf"));
    QFile::remove(Settings::path());
}

void TestCaptureFlow::cleanup()
{
    AfxGetApp()->ExitInstance();
    Pin::CloseAll();
    Desktop::replace(nullptr);
}

void TestCaptureFlow::outcomes_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("script");
    QTest::addColumn<Outcome>("outcome");
    // The part of the screen that became the document's picture, or that was pinned; none: the
    // picture from before stays, and nothing is pinned.
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QString>("status");
    const QRect none;
    const QRect selected(120, 60, 11, 10);
    QTest::newRow("desktop") << Mode::Desktop << "" << Outcome::Done << QRect(0, 0, 640, 480)
                             << false << "";
    QTest::newRow("window") << Mode::Window << "" << Outcome::Done << QRect(100, 50, 200, 150)
                            << false << "";
    QTest::newRow("no window in the foreground")
        << Mode::Window << "no foreground" << Outcome::Failed << none << false << "未能截取屏幕";
    QTest::newRow("window pick cancelled on the desktop")
        << Mode::Window << "pick cancelled" << Outcome::Cancelled << none << false << "";
    QTest::newRow("desktop unanswered")
        << Mode::Desktop << "unanswered" << Outcome::Unanswered << none << false
        << "未能截取屏幕：桌面没有回答，它也许正在询问是否允许截图";
    QTest::newRow("region selected")
        << Mode::Region << "select" << Outcome::Done << selected << false << "";
    QTest::newRow("region cancelled with Esc")
        << Mode::Region << "esc" << Outcome::Cancelled << none << false << "";
    QTest::newRow("region of an unreadable screen")
        << Mode::Region << "unreadable" << Outcome::Failed << none << false << "未能截取屏幕";
    QTest::newRow("region unanswered")
        << Mode::Region << "unanswered" << Outcome::Unanswered << none << false
        << "未能截取屏幕：桌面没有回答，它也许正在询问是否允许截图";
    QTest::newRow("region pinned")
        << Mode::RegionPin << "select" << Outcome::Done << selected << true << "";
    QTest::newRow("region to pin cancelled")
        << Mode::RegionPin << "esc" << Outcome::Cancelled << none << false << "";
    QTest::newRow("last region, none kept")
        << Mode::LastRegion << "" << Outcome::Failed << none << false << "";
    QTest::newRow("last region") << Mode::LastRegion << "kept" << Outcome::Done
                                 << QRect(600, 400, 40, 80) << false << "";
    QTest::newRow("last region pinned")
        << Mode::LastRegionPin << "kept" << Outcome::Done << QRect(600, 400, 40, 80) << true << "";
}

void TestCaptureFlow::outcomes()
{
    QFETCH(Mode, mode);
    QFETCH(QString, script);
    QFETCH(Outcome, outcome);
    QFETCH(QRect, picture);
    QFETCH(bool, pinned);
    QFETCH(QString, status);
    FakeDesktop *fake = FakeDesktop::installPattern();
    if (script == "kept") // partly off the screen: the part on it is taken
        QVERIFY(Settings::setLastRegion(QRect(600, 400, 100, 100)));
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    // The picture from before, unsaved.
    QImage before(20, 10, QImage::Format_RGB32);
    before.fill(Qt::green);
    QVERIFY(doc->SetPicture(before, {}));
    doc->SetModifiedFlag(FALSE);
    fake->foreground = script == "no foreground" ? 0 : 2;
    if (script == "pick cancelled")
        fake->pick = Desktop::Shot::Cancelled;
    fake->unreadable = script == "unreadable";
    if (script == "unanswered")
        fake->desktopAnswer = Desktop::Shot::Unanswered;
    QList<std::pair<Mode, Outcome>> heard;
    connect(&frame->Flow(), &CaptureFlow::ended, this, [&heard](Mode ended, Outcome how) {
        heard.append({ended, how});
    });

    QVERIFY(frame->Flow().begin(mode));
    if (frame->Flow().selecting()) {
        QVERIFY(heard.isEmpty());
        CPravikView *view = AfxGetApp()->m_pView;
        if (script == "select") {
            // Its corners with the keys: the pointer is where the desktop says.
            fake->pointerAt = picture.topLeft();
            QTest::keyClick(view, Qt::Key_Return);
            fake->pointerAt = picture.bottomRight() + QPoint(1, 1);
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            QTest::keyClick(view, Qt::Key_Escape);
        }
    }
    QCOMPARE(heard, (QList<std::pair<Mode, Outcome>>{{mode, outcome}}));
    QCOMPARE(frame->Flow().state(), CaptureFlow::State::Idle);
    QVERIFY(!frame->menuBar()->isHidden());
    const QImage expected = RootPattern::image(640, 480).copy(picture);
    const bool intoDocument = !picture.isNull() && !pinned;
    QCOMPARE(pixelsOf(doc->Picture()), intoDocument ? expected : before);
    QCOMPARE(bool(doc->IsModified()), intoDocument);
    QCOMPARE(Pin::All().size(), pinned ? 1 : 0);
    if (pinned)
        QCOMPARE(pixelsOf(Pin::All().front()->Picture()), expected);
    if (!status.isEmpty())
        QCOMPARE(frame->statusBar()->currentMessage(), status);
}

// While the desktop is asked for the picture (a portal answers from an event loop of the wait's
// own) the region hotkey, the menu and a command on the bus each ask for another capture: each
// is refused, the status bar and the command say why, and the first ends as it would have.
void TestCaptureFlow::noCaptureInsideOneAwaitingTheDesktop()
{
    FakeDesktop *fake = FakeDesktop::installPattern();
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    CaptureFlow &flow = frame->Flow();
    QList<std::pair<Mode, Outcome>> heard;
    connect(&flow, &CaptureFlow::ended, this, [&heard](Mode ended, Outcome how) {
        heard.append({ended, how});
    });
    int asked = 0;
    std::optional<CaptureCommand::Result> answer;
    fake->whileAsked = [&] {
        if (++asked > 1)
            return;
        HotkeyEvent press(int(frame->Hotkeys().ids()[0]));
        QApplication::sendEvent(frame, &press);
        frame->OnCommand(ID_CAPTURE_REGION_PIN);
        QVERIFY(!flow.begin(Mode::Window));
        CommandLine::Options options;
        options.capture = CommandLine::Capture::Desktop;
        options.output = "-";
        CaptureCommand::captureHere(options,
                                    [&answer](const CaptureCommand::Result &r) { answer = r; });
        QTRY_VERIFY(answer);
        QCOMPARE(flow.state(), CaptureFlow::State::SteppingAside);
    };
    QVERIFY(flow.begin(Mode::Desktop));
    QCOMPARE(asked, 1);
    QVERIFY(answer);
    QCOMPARE(answer->status, 1);
    QVERIFY2(answer->message.contains("busy with another capture"), qPrintable(answer->message));
    QVERIFY(answer->png.isEmpty());
    QCOMPARE(heard, (QList<std::pair<Mode, Outcome>>{{Mode::Desktop, Outcome::Done}}));
    QCOMPARE(pixelsOf(AfxGetApp()->m_pDoc->Picture()), RootPattern::image(640, 480));
    QCOMPARE(frame->statusBar()->currentMessage(), QString("未开始新的抓图：上一次抓图尚未结束"));
    QVERIFY(!flow.selecting());
    QCOMPARE(Pin::All().size(), 0);
}

QTEST_MAIN(TestCaptureFlow)
#include "tst_captureflow.moc"
