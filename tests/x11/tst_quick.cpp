#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/Desktop.h"
#include "quick/QuickOverlay.h"
#include "quick/QuickSurface.h"
#include "quick/QuickToolBar.h"
#include "tests/support/AppSession.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/Paste.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"
#include "tests/support/WindowPlace.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

// Quick capture in place on a real X server: Ctrl+Alt+A freezes the screen (the root pattern,
// every pixel different), the pointer and keys come from xdotool, and what reaches the clipboard
// is read by another program (xclip).
class TestQuick : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void dimmedOutsideAndMarkedRegionCopied();
    void leavingKeepsTheClipboard_data();
    void leavingKeepsTheClipboard();
    void saveWritesOneFile();
    void clickTakesTheOutlinedWindow();
    void keysMoveTheSelection();
    void marksStayWhereTheyAreOnTheScreen();
    void returnEndsTypingAlone();
    void commandLineHandsOver_data();
    void commandLineHandsOver();

private:
    static CMainFrame *frame() { return AfxGetApp()->m_pMainWnd; }
    static QuickOverlay *overlay() { return frame()->Flow().quick(); }
    // The key, and the overlay on the screen.
    void enter();
    void drag(QPoint from, QPoint to);
    void key(const QString &keys);
    // Waits until the overlay has gone, the capture ended as `captured` says.
    void waitForTheEnd(bool captured);
    // Return: the clipboard holds `region` of the pattern with a red rectangle dragged from
    // `from` to `to` (screen pixels).
    void copyAndFindRectangle(const QRect &region, QPoint from, QPoint to);

    QTemporaryDir m_config;
    QProcess m_window;
    QImage m_pattern;
    std::unique_ptr<QSignalSpy> m_ended;
};

namespace {

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

QString number(int n)
{
    return QString::number(n);
}

// A red rectangle of width 4 dragged from `from` to `to` (picture pixels) lies inside the
// dragged box: where `picture` is sure to be red, and sure to be `pattern` untouched; the pixels
// at the stroke's edges, which smoothing may blend, are not judged.
bool hasRectangle(const QImage &picture, const QImage &pattern, QPoint from, QPoint to,
                  QString *where)
{
    if (picture.size() != pattern.size()) {
        *where = QStringLiteral("a picture of another size");
        return false;
    }
    const QRect outer = QRect(from, to - QPoint(1, 1)).normalized();
    const QRect inner = outer.adjusted(4, 4, -4, -4);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint p(x, y);
            const bool red = outer.adjusted(1, 1, -1, -1).contains(p) &&
                             !inner.adjusted(-1, -1, 1, 1).contains(p);
            const bool untouched = !outer.adjusted(-2, -2, 2, 2).contains(p) ||
                                   inner.adjusted(2, 2, -2, -2).contains(p);
            const QRgb want = red ? qRgb(255, 0, 0) : pattern.pixel(p);
            if ((red || untouched) && picture.pixel(p) != want) {
                *where = QStringLiteral("%1, %2: %3 for %4")
                             .arg(x)
                             .arg(y)
                             .arg(picture.pixel(p), 8, 16)
                             .arg(want, 8, 16);
                return false;
            }
        }
    }
    return true;
}

} // namespace

void TestQuick::initTestCase()
{
    RootPattern::paint(x11Connection());
    m_pattern = RootPattern::image(1920, 1080);
    // Settings of the test's own: the defaults, Ctrl+Alt+A among them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestQuick::init()
{
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    m_ended = std::make_unique<QSignalSpy>(&frame()->Flow(), &CaptureFlow::ended);
}

void TestQuick::cleanup()
{
    m_ended.reset();
    AfxGetApp()->ExitInstance();
}

void TestQuick::cleanupTestCase()
{
    if (m_window.state() != QProcess::NotRunning) {
        m_window.kill();
        m_window.waitForFinished();
    }
}

void TestQuick::enter()
{
    // The pointer out of the way of what the tests select.
    QVERIFY(xdotool({"mousemove", "1900", "1060"}));
    QVERIFY(xdotool({"key", "ctrl+alt+a"}));
    QTRY_VERIFY(overlay() && !overlay()->Surfaces().empty());
    QVERIFY(QTest::qWaitForWindowExposed(overlay()->Surfaces().front()));
    QTRY_VERIFY(overlay()->Surfaces().front()->hasFocus());
}

void TestQuick::drag(QPoint from, QPoint to)
{
    // In steps, each seen before the next: a button pressed at once after a jump would be taken
    // at the pointer's old place.
    QVERIFY(xdotool({"mousemove", number(from.x()), number(from.y())}));
    QTest::qWait(100);
    QVERIFY(xdotool({"mousedown", "1"}));
    QTest::qWait(100);
    const QPoint middle = (from + to) / 2;
    QVERIFY(xdotool({"mousemove", number(middle.x()), number(middle.y())}));
    QTest::qWait(100);
    QVERIFY(xdotool({"mousemove", number(to.x()), number(to.y())}));
    QTest::qWait(100);
    QVERIFY(xdotool({"mouseup", "1"}));
    QTest::qWait(100);
}

void TestQuick::key(const QString &keys)
{
    QVERIFY(xdotool({"key", keys}));
    QTest::qWait(100);
}

void TestQuick::waitForTheEnd(bool captured)
{
    QTRY_VERIFY(!overlay());
    QTRY_COMPARE(m_ended->count(), 1);
    QCOMPARE(m_ended->first().value(0).value<CaptureFlow::Mode>(), CaptureFlow::Mode::Quick);
    QCOMPARE(m_ended->first().value(1).value<CaptureFlow::Outcome>() == CaptureFlow::Outcome::Done,
             captured);
}

void TestQuick::copyAndFindRectangle(const QRect &region, QPoint from, QPoint to)
{
    key("Return");
    waitForTheEnd(true);
    QString where;
    QVERIFY2(hasRectangle(paste(), m_pattern.copy(region), from - region.topLeft(),
                          to - region.topLeft(), &where),
             qPrintable(where));
}

void TestQuick::dimmedOutsideAndMarkedRegionCopied()
{
    enter();
    const QRect region(200, 150, 400, 300);
    drag(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    QCOMPARE(overlay()->Selection().Rect(), region);
    QTRY_VERIFY(overlay()->ToolBar()->isVisible());

    // On the screen: the region as it was, but for the handles round its edge; far from it,
    // every pixel darker by the same share.
    QImage shown(1920, 1080, QImage::Format_RGB32);
    QTRY_VERIFY(Desktop::instance().grab(QRect(0, 0, 1920, 1080), shown, {0, 0}) &&
                shown.copy(region.adjusted(4, 4, -4, -4)) ==
                    m_pattern.copy(region.adjusted(4, 4, -4, -4)));
    const QRect toolBar(overlay()->ToolBar()->mapTo(overlay()->Surfaces().front(), QPoint()),
                        overlay()->ToolBar()->size());
    int dimmed = 0;
    for (int y = 0; y < 1080; y += 7) {
        for (int x = 0; x < 1920; x += 5) {
            if (region.adjusted(-40, -40, 40, 40).contains(x, y) ||
                toolBar.adjusted(-2, -2, 2, 2).contains(x, y))
                continue;
            const QRgb was = m_pattern.pixel(x, y), now = shown.pixel(x, y);
            for (const int shift : {0, 8, 16}) {
                const int darker = int(was >> shift & 0xFF) * 145 / 255;
                if (std::abs(int(now >> shift & 0xFF) - darker) > 1)
                    QFAIL(qPrintable(QStringLiteral("%1, %2 not dimmed").arg(x).arg(y)));
            }
            ++dimmed;
        }
    }
    QVERIFY(dimmed > 40000);

    // R, a drag inside, Return: the region with a red rectangle where dragged.
    key("r");
    const QPoint from(300, 250), to(450, 350);
    drag(from, to);
    copyAndFindRectangle(region, from, to);
}

void TestQuick::leavingKeepsTheClipboard_data()
{
    QTest::addColumn<QStringList>("actions");
    // "drag": a region; "esc", "right": Esc or the right button, each a step back.
    QTest::newRow("Esc at once") << QStringList{"esc"};
    QTest::newRow("Esc twice after a region") << QStringList{"drag", "esc", "esc"};
    QTest::newRow("right button twice after a region") << QStringList{"drag", "right", "right"};
    QTest::newRow("a mark, then Esc twice") << QStringList{"drag", "mark", "esc", "esc"};
    // No capture starts inside quick capture.
    QTest::newRow("the region hotkey, then Esc") << QStringList{"region key", "esc"};
}

void TestQuick::leavingKeepsTheClipboard()
{
    QFETCH(QStringList, actions);
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-i"});
    xclip.write("was there");
    xclip.closeWriteChannel();
    QVERIFY(xclip.waitForFinished());
    enter();
    for (const QString &action : actions) {
        QVERIFY(overlay());
        if (action == "drag") {
            drag({300, 300}, {700, 600});
            QVERIFY(!overlay()->Selection().IsEmpty());
        } else if (action == "mark") {
            key("r");
            drag({350, 350}, {500, 500});
        } else if (action == "region key") {
            key("ctrl+shift+0");
            // Refused: the region is not selected on the frame, and quick capture goes on.
            QVERIFY(!frame()->Flow().selecting());
            QCOMPARE(frame()->Flow().mode(), CaptureFlow::Mode::Quick);
            continue;
        } else if (action == "esc") {
            key("Escape");
        } else {
            QVERIFY(xdotool({"click", "3"}));
            QTest::qWait(100);
        }
        if (overlay() && action != "drag" && action != "mark")
            QVERIFY(overlay()->Selection().IsEmpty());
    }
    waitForTheEnd(false);
    QCOMPARE(pasteBytes("UTF8_STRING"), QByteArray("was there"));
    QVERIFY(frame()->isVisible());
}

void TestQuick::saveWritesOneFile()
{
    QTemporaryDir folder;
    Settings settings = frame()->CurrentSettings();
    settings.folder = folder.path();
    settings.nameTemplate = QStringLiteral("quick");
    frame()->ApplySettings(settings);
    enter();
    const QRect region(640, 480, 320, 200);
    drag(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    key("ctrl+s");
    waitForTheEnd(true);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files, QStringList{"quick.png"});
    QCOMPARE(pixelsOf(QImage(folder.filePath(files.first()))), m_pattern.copy(region));
    QVERIFY(frame()->statusBar()->currentMessage().contains(folder.filePath("quick.png")));
}

void TestQuick::clickTakesTheOutlinedWindow()
{
    m_window.start(SHOW_WINDOW_BINARY, {"quick-target", "1200", "500", "400", "300", "#30a040"});
    QVERIFY(m_window.waitForStarted());
    const QRect window =
        WindowPlace::placed(WindowPlace::windowNamed("quick-target"), "_NET_FRAME_EXTENTS", 1);
    QVERIFY(window.isValid());
    QTest::qWait(300);
    const QImage screen = WindowPlace::screen();
    enter();
    QVERIFY(xdotool({"mousemove", number(window.center().x()), number(window.center().y())}));
    QTRY_COMPARE(overlay()->OutlinedWindow(), window);
    QVERIFY(xdotool({"click", "1"}));
    QTRY_COMPARE(overlay()->Selection().Rect(), window);
    key("Return");
    waitForTheEnd(true);
    QCOMPARE(paste(), screen.copy(window));
    m_window.kill();
    m_window.waitForFinished();
}

void TestQuick::keysMoveTheSelection()
{
    enter();
    drag({100, 100}, {300, 200});
    for (const char *keys : {"Right", "Right", "shift+Down", "Up"})
        key(keys);
    const QRect moved(102, 109, 200, 100);
    QCOMPARE(overlay()->Selection().Rect(), moved);
    // Past the screen's edge it stops there.
    for (int i = 0; i < 12; ++i)
        key("shift+Left");
    QCOMPARE(overlay()->Selection().Rect(), moved.translated(-102, 0));
    key("ctrl+c");
    waitForTheEnd(true);
    QCOMPARE(paste(), m_pattern.copy(moved.translated(-102, 0)));
}

void TestQuick::marksStayWhereTheyAreOnTheScreen()
{
    enter();
    drag({400, 300}, {800, 600});
    key("r");
    const QPoint from(500, 400), to(600, 480);
    drag(from, to);
    // The top-left handle pulled up and left: the selection grows, the rectangle stays.
    drag({400, 300}, {350, 260});
    const QRect region(350, 260, 450, 340);
    QCOMPARE(overlay()->Selection().Rect(), region);
    copyAndFindRectangle(region, from, to);
}

// Return in the text tool's field makes the text a mark and copies nothing; Esc there drops the
// text and leaves nothing either. The next Return copies.
void TestQuick::returnEndsTypingAlone()
{
    enter();
    drag({400, 300}, {900, 700});
    key("t");
    for (const char *ending : {"Escape", "Return"}) {
        QVERIFY(xdotool({"mousemove", "500", "400"}));
        QTest::qWait(100);
        QVERIFY(xdotool({"click", "1"}));
        QTest::qWait(200);
        QVERIFY(xdotool({"type", "ab"}));
        key(ending);
        QVERIFY(overlay());
        QVERIFY(!overlay()->Selection().IsEmpty());
    }
    QCOMPARE(overlay()->Document().m_marks.size(), size_t(1));
    QCOMPARE(overlay()->Document().m_marks.front().text, QStringLiteral("ab"));
    key("Return");
    waitForTheEnd(true);
    QCOMPARE(paste().size(), QSize(500, 400));
}

void TestQuick::commandLineHandsOver_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("copied") << QStringList{"Return"} << 0 << QString();
    QTest::newRow("left") << QStringList{"Escape", "Escape"} << 1 << "ondrava: cancelled\n";
}

// `ondrava --quick` is handed to the running Ondrava (this one), and answers how it ended.
void TestQuick::commandLineHandsOver()
{
    QFETCH(QStringList, keys);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(xdotool({"mousemove", "1900", "1060"}));
    QProcess command;
    command.setProcessEnvironment(x11Environment());
    command.start(ONDRAVA_BINARY, {"--quick"});
    QTRY_VERIFY_WITH_TIMEOUT(overlay() && !overlay()->Surfaces().empty(), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(overlay()->Surfaces().front()));
    QTRY_VERIFY(overlay()->Surfaces().front()->hasFocus());
    // Another handed over meanwhile does not start inside it: it is told why, and this one goes on.
    const Run meanwhile = ondrava({"--quick"});
    QCOMPARE(meanwhile.status, 1);
    QVERIFY2(meanwhile.err.contains("busy with another capture"), qPrintable(meanwhile.err));
    QVERIFY(overlay() && overlay()->Surfaces().front()->isVisible());
    const QRect region(300, 200, 500, 400);
    drag(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    for (const QString &pressed : keys)
        key(pressed);
    waitForTheEnd(status == 0);
    QTRY_COMPARE_WITH_TIMEOUT(command.state(), QProcess::NotRunning, 20000);
    QCOMPARE(command.exitCode(), status);
    QCOMPARE(QString::fromLocal8Bit(command.readAllStandardError()), message);
    if (status == 0)
        QCOMPARE(paste(), m_pattern.copy(region));
}

QTEST_MAIN(TestQuick)
#include "tst_quick.moc"
