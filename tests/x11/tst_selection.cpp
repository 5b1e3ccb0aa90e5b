#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/Desktop.h"
#include "platform/gdi/Color.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/AppSession.h"
#include "tests/support/CaptureModeDriver.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/RootPattern.h"
#include "view/CPravikView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QTest>

// Region selection end to end on a real X server: the hotkey freezes the screen, the pointer
// and clicks come from xdotool, and the view's surface is read back. Runs unscaled and with
// QT_SCALE_FACTOR=2, where everything must still be in screen pixels.
class TestSelection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void crosshairInvertsRowAndColumnButThePointer();
    void drawingAlwaysMatchesAFreshPaint_data();
    void drawingAlwaysMatchesAFreshPaint();
    void outlineAndLabel_data();
    void outlineAndLabel();
    void twoClicksCropTheRegion_data();
    void twoClicksCropTheRegion();
    void clickInTheStartRowIsIgnored();
    void escapeStepsBackThenCancels();
    void closeRequestCancelsTheCaptureFirst();
    void keyboardAlone();
    void infoWindowAndMagnifier();

private:
    CMainFrame *frame() const { return AfxGetApp()->m_pMainWnd; }
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    CPravikView *view() const { return AfxGetApp()->m_pView; }
    void enterCaptureMode();
    void moveTo(int x, int y);
    void click(int button, int x, int y);
    QImage snapshot() const { return doc()->m_hBitmap->image().copy(); }
};

static void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute("xdotool", arguments), 0);
}

static QRgb inverted(QRgb p)
{
    return ~p | 0xFF000000u;
}

void TestSelection::initTestCase()
{
    RootPattern::paint(x11Connection());
}

void TestSelection::init()
{
    QVERIFY(startApplication());
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
}

void TestSelection::cleanup()
{
    AfxGetApp()->ExitInstance();
}

void TestSelection::enterCaptureMode()
{
    QVERIFY(CaptureModeDriver::enter({1920, 1080}, {1910, 1070}));
    QCOMPARE(view()->GetTotalSize().cx, 1);
    QCOMPARE(view()->GetTotalSize().cy, 1);
}

void TestSelection::moveTo(int x, int y)
{
    QVERIFY2(CaptureModeDriver::moveTo(x, y),
             qPrintable(QString("the view saw no move to %1, %2").arg(x).arg(y)));
}

void TestSelection::click(int button, int x, int y)
{
    moveTo(x, y);
    xdotool({"click", QString::number(button)});
    QTest::qWait(100);
}

void TestSelection::crosshairInvertsRowAndColumnButThePointer()
{
    enterCaptureMode();
    const QImage before = snapshot();
    moveTo(700, 400);
    moveTo(701, 402);
    const QImage &s = view()->Surface();
    for (int x = 0; x < 1920; ++x)
        QCOMPARE(s.pixel(x, 402), x == 701 ? before.pixel(x, 402) : inverted(before.pixel(x, 402)));
    for (int y = 0; y < 1080; ++y)
        QCOMPARE(s.pixel(701, y), y == 402 ? before.pixel(701, y) : inverted(before.pixel(701, y)));
    // The previous crosshair is gone without a trace.
    QCOMPARE(s.pixel(700, 100), before.pixel(700, 100));
    QCOMPARE(s.pixel(100, 400), before.pixel(100, 400));
    // And the screen shows what the surface holds (below the info window, which sits at the top).
    const QRect band(0, 390, 1920, 100);
    QImage screen(band.size(), QImage::Format_RGB32);
    QTRY_VERIFY(Desktop::instance().grab(band, screen, {0, 0}) && screen == s.copy(band));
}

void TestSelection::drawingAlwaysMatchesAFreshPaint_data()
{
    // Actions: "m x y" moves, "l x y" left-clicks, "r x y" right-clicks.
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("moves") << QStringList{"m 100 100", "m 300 200", "m 301 201"};
    QTest::newRow("outline") << QStringList{"l 100 100", "m 400 300", "m 350 250"};
    QTest::newRow("outline up-left") << QStringList{"l 900 700", "m 400 300", "m 880 690"};
    QTest::newRow("label near the edges")
        << QStringList{"l 1800 1000", "m 1900 1070", "m 1910 1075"};
    QTest::newRow("step back and move")
        << QStringList{"l 100 100", "m 400 300", "r 400 300", "m 500 500"};
    QTest::newRow("step back twice") << QStringList{
        "l 100 100", "m 400 300", "r 400 300", "l 500 500", "m 600 550", "r 600 550", "m 610 560"};
}

void TestSelection::drawingAlwaysMatchesAFreshPaint()
{
    QFETCH(QStringList, actions);
    enterCaptureMode();
    for (const QString &action : actions) {
        const QStringList parts = action.split(' ');
        const int x = parts[1].toInt(), y = parts[2].toInt();
        if (parts[0] == "m")
            moveTo(x, y);
        else
            click(parts[0] == "l" ? 1 : 3, x, y);
    }
    // What the moves drew step by step is exactly what a paint from scratch draws now.
    const QImage drawn = view()->Surface().copy();
    view()->Invalidate();
    view()->viewport()->repaint();
    QCOMPARE(view()->Surface(), drawn);
    QVERIFY(frame()->Flow().selecting());
}

void TestSelection::outlineAndLabel_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("more than 100 by 40: centred") << QPoint(300, 200) << QPoint(701, 441);
    QTest::newRow("up and left: negative, centred") << QPoint(900, 700) << QPoint(400, 300);
    QTest::newRow("101 by 41: centred") << QPoint(300, 300) << QPoint(401, 341);
    QTest::newRow("100 wide: beyond the corner") << QPoint(300, 300) << QPoint(400, 500);
    QTest::newRow("small, up and left: beyond the larger corner")
        << QPoint(560, 520) << QPoint(500, 500);
    QTest::newRow("at the right and bottom edges: left of and above the corner")
        << QPoint(1850, 1040) << QPoint(1915, 1075);
}

// The label's text as the screen shows text: the application's font, unsmoothed, scaled by the
// screen's device pixels per logical pixel, white on black.
static QImage labelAtScale(const QString &text, qreal ratio)
{
    QFont font = QGuiApplication::font();
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPointSizeF(font.pointSizeF() * ratio);
    QImage picture(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(font, &picture);
    picture = QImage(metrics.horizontalAdvance(text), metrics.height(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(0, metrics.ascent(), text);
    return picture;
}

// The outline and the size label on the surface, pixel by pixel: every pixel of the outline
// inverted once (its corners too), the label "dx x dy" in white on black, as large as the
// screen's other text, where the placement rule puts it, and everything else the snapshot.
void TestSelection::outlineAndLabel()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    enterCaptureMode();
    click(1, start.x(), start.y());
    moveTo(end.x(), end.y());
    const QImage shot = snapshot();
    const QImage &s = view()->Surface();

    const int dx = end.x() - start.x(), dy = end.y() - start.y();
    // The status bar's form of a size.
    const QImage expected = labelAtScale(QStringLiteral("%1 x %2").arg(dx).arg(dy),
                                         view()->viewport()->devicePixelRatioF());
    const SIZE extent{expected.width(), expected.height()};
    QPoint at;
    if (std::abs(dx) > 100 && std::abs(dy) > 40) {
        at = QPoint(start.x() + dx / 2 - extent.cx / 2, start.y() + dy / 2 - extent.cy / 2);
    } else {
        const int right = std::max(start.x(), end.x()), bottom = std::max(start.y(), end.y());
        at = QPoint(right + 1, bottom + 1);
        if (at.x() + extent.cx > 1920)
            at.setX(right - extent.cx);
        if (at.y() + extent.cy > 1080)
            at.setY(bottom - extent.cy);
    }
    const QRect label(at, expected.size());
    QCOMPARE(s.copy(label), expected);

    const QRect box(QPoint(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
                    QPoint(std::max(start.x(), end.x()), std::max(start.y(), end.y())));
    auto onOutline = [&](QPoint p) {
        const bool column = p.x() == box.left() || p.x() == box.right();
        const bool row = p.y() == box.top() || p.y() == box.bottom();
        return box.contains(p) && (column || row);
    };
    // The outline's pixels, and a band on both sides of each of its lines.
    for (int y = box.top() - 2; y <= box.bottom() + 2; ++y) {
        for (int x = box.left() - 2; x <= box.right() + 2; ++x) {
            const QPoint p(x, y);
            const bool nearLine = std::abs(x - box.left()) <= 2 || std::abs(x - box.right()) <= 2 ||
                                  std::abs(y - box.top()) <= 2 || std::abs(y - box.bottom()) <= 2;
            if (!nearLine || label.contains(p) || !s.rect().contains(p))
                continue;
            const QRgb want = onOutline(p) ? inverted(shot.pixel(p)) : shot.pixel(p);
            if (s.pixel(p) != want)
                QFAIL(qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
        }
    }
}

void TestSelection::twoClicksCropTheRegion_data()
{
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<QPoint>("second");
    QTest::newRow("down-right") << QPoint(200, 150) << QPoint(520, 390);
    QTest::newRow("up-left: negative label") << QPoint(500, 400) << QPoint(300, 300);
}

void TestSelection::twoClicksCropTheRegion()
{
    QFETCH(QPoint, first);
    QFETCH(QPoint, second);
    enterCaptureMode();
    click(1, first.x(), first.y());
    moveTo(second.x(), second.y());
    click(1, second.x(), second.y());
    QTRY_VERIFY(!frame()->Flow().selecting());
    // The larger corner's row and column are not part of the picture.
    const QRect region(QPoint(std::min(first.x(), second.x()), std::min(first.y(), second.y())),
                       QSize(std::abs(first.x() - second.x()), std::abs(first.y() - second.y())));
    QCOMPARE(doc()->m_sizeImage.cx, region.width());
    QCOMPARE(doc()->m_sizeImage.cy, region.height());
    QCOMPARE(doc()->m_hBitmap->image(), RootPattern::image(1920, 1080).copy(region));
    QCOMPARE(doc()->m_image.GetWidth(), region.width());
    QVERIFY(HBITMAP(doc()->m_image) != doc()->m_hBitmap);
    QVERIFY(doc()->IsModified());
    QTRY_VERIFY(!AfxGetApp()->m_dlgInfo.window()->isVisible());
}

void TestSelection::clickInTheStartRowIsIgnored()
{
    enterCaptureMode();
    click(1, 300, 300);
    click(1, 300, 450); // same column
    click(1, 500, 300); // same row
    QVERIFY(frame()->Flow().selecting());
    QVERIFY(view()->Selection().m_bStarted);
}

void TestSelection::escapeStepsBackThenCancels()
{
    // An unsaved capture before: cancelling the region capture gives it back, still unsaved.
    xdotool({"key", "ctrl+shift+8"});
    QTRY_VERIFY(doc()->m_bHasImage && doc()->IsModified());
    QTRY_VERIFY(frame()->isVisible());
    const QImage previous = doc()->m_hBitmap->image().copy();
    enterCaptureMode();
    QVERIFY(!doc()->IsModified());
    click(1, 300, 300);
    moveTo(400, 400);
    xdotool({"key", "Escape"});
    QTRY_VERIFY(!view()->Selection().m_bStarted);
    QVERIFY(frame()->Flow().selecting());
    xdotool({"key", "Escape"});
    QTRY_VERIFY(!frame()->Flow().selecting());
    QVERIFY(doc()->m_bHasImage);
    QCOMPARE(doc()->m_hBitmap->image(), previous);
    QVERIFY(doc()->IsModified());
}

void TestSelection::closeRequestCancelsTheCaptureFirst()
{
    xdotool({"key", "ctrl+shift+8"});
    QTRY_VERIFY(doc()->m_bHasImage && doc()->IsModified());
    QTRY_VERIFY(frame()->isVisible());
    const QImage previous = doc()->m_hBitmap->image().copy();
    enterCaptureMode();
    click(1, 300, 300);
    QVERIFY(view()->Selection().m_bStarted);
    // The window manager's close: the capture is cancelled, then the usual question comes, and
    // Cancel keeps the program with its unsaved picture.
    ModalAnswerer answerer({QMessageBox::Cancel});
    frame()->close();
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("是否将当前图像保存到磁盘？")});
    QVERIFY(!frame()->Flow().selecting());
    QVERIFY(!view()->Selection().m_bStarted);
    QCOMPARE(doc()->m_hBitmap->image(), previous);
    QVERIFY(doc()->IsModified());
    QVERIFY(AfxGetApp()->m_pMainWnd);
}

// Arrows move the pointer a screen pixel (ten with Shift), Return and Space click where it is.
void TestSelection::keyboardAlone()
{
    enterCaptureMode();
    moveTo(300, 300);
    xdotool({"key", "Right", "Right", "Right", "shift+Down", "shift+Down", "Up"});
    QTRY_VERIFY(view()->Selection().m_ptLast.x == 303 && view()->Selection().m_ptLast.y == 319);
    xdotool({"key", "Return"});
    QTRY_VERIFY(view()->Selection().m_bStarted);
    xdotool({"key", "shift+Right", "shift+Right", "shift+Right", "shift+Right", "shift+Right",
             "Down", "Down", "Left"});
    QTRY_VERIFY(view()->Selection().m_ptLast.x == 352 && view()->Selection().m_ptLast.y == 321);
    QCOMPARE(AfxGetApp()->m_dlgInfo.m_nHintState, 2); // the info window followed
    xdotool({"key", "space"});
    QTRY_VERIFY(!frame()->Flow().selecting());
    QCOMPARE(doc()->m_hBitmap->image(), RootPattern::image(1920, 1080).copy(303, 319, 49, 2));
}

void TestSelection::infoWindowAndMagnifier()
{
    enterCaptureMode();
    moveTo(640, 360);
    moveTo(641, 361);
    CSnapInfoDlg &info = AfxGetApp()->m_dlgInfo;
    QTRY_VERIFY(info.window()->isVisible());
    QCOMPARE(info.m_nHintState, 1);
    // Start point not chosen: the corner the rule picks for the window's size.
    const RECT shown = info.m_rcInfo;
    const POINT corner = CPravikApp::InfoWindowPosition(641, 361, shown, {0, 0, 1920, 1080}, FALSE);
    QCOMPARE(QPoint(shown.left, shown.top), QPoint(corner.x, corner.y));
    // The colour is the snapshot's under the pointer (the crosshair spares that pixel).
    const COLORREF colour = colorRefFromPixel(snapshot().pixel(641, 361));
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_RED),
             QString::asprintf("R: %.3d/%.2X", GetRValue(colour), GetRValue(colour)));
    // Every screen pixel of the 30 x 30 square becomes a block of the magnified picture.
    const QImage &magnified = info.Magnified();
    const QImage &surface = view()->Surface();
    QVERIFY(magnified.width() >= 60);
    for (int j = 0; j < 30; ++j) {
        for (int i = 0; i < 30; ++i) {
            const QPoint centre(int((i + 0.5) * magnified.width() / 30),
                                int((j + 0.5) * magnified.height() / 30));
            QCOMPARE(magnified.pixel(centre), surface.pixel(626 + i, 346 + j));
        }
    }
    // Near the top-left corner the window moves to the bottom-right.
    moveTo(20, 20);
    QTRY_COMPARE(info.m_rcInfo.right, 1920);
    QCOMPARE(info.m_rcInfo.bottom, 1080);
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
