/*
 * Table-driven QTest cases check the placement helpers used during region selection, plus one real
 * CSnapInfoDlg. Each *_data slot supplies rows of input points and expected results. The matching
 * slot fetches a row, calls the helper and compares the result. colourAndHintTexts creates the
 * dialog, sets its colour and hint states one after another, and reads back its control texts.
 */
#include "app/CPravikApp.h"
#include "capture/CSnapInfoDlg.h"
#include "view/CPravikView.h"

#include <QTest>

// The placement rules of region selection: the size label, the pixel-info window and the
// magnifier's square; and the info window's texts.
class TestViewRules : public QObject {
    Q_OBJECT

private slots:
    void labelPlacement_data();
    void labelPlacement();
    void infoWindowPlacement_data();
    void infoWindowPlacement();
    void magnifierSquareStaysOnTheScreen_data();
    void magnifierSquareStaysOnTheScreen();
    void colourAndHintTexts();
};

void TestViewRules::labelPlacement_data()
{
    // A 60 x 16 label on a 1024 x 768 screen.
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("expected");
    // The label is centred on the selection, 60 x 16 less half its size. From (100,100) to
    // (301,141) the centre is (200,120), giving (170,112). Dragged the other way the expected
    // point is one higher in x and y, (171,113), so the row pins down the rounding direction too.
    QTest::newRow("large: centred") << QPoint(100, 100) << QPoint(301, 141) << QPoint(170, 112);
    QTest::newRow("large, dragged up-left: centred")
        << QPoint(301, 141) << QPoint(100, 100) << QPoint(171, 113);
    // The label is centred only when dx exceeds 100 and dy exceeds 40. Otherwise it sits one pixel
    // beyond the selection's lower-right corner: (200,200) gives (201,201).
    QTest::newRow("dx exactly 100: beyond")
        << QPoint(100, 100) << QPoint(200, 200) << QPoint(201, 201);
    QTest::newRow("dy exactly 40: beyond")
        << QPoint(100, 100) << QPoint(300, 140) << QPoint(301, 141);
    QTest::newRow("dx 101, dy 41: centred")
        << QPoint(100, 100) << QPoint(201, 141) << QPoint(120, 112);
    // Here 981 + 60 would pass 1024, so the label ends at the corner instead: 980 - 60 = 920. The
    // row below with 963 gives 964 + 60 = 1024, which still fits.
    QTest::newRow("at the right edge: left of the corner")
        << QPoint(900, 100) << QPoint(980, 120) << QPoint(920, 121);
    QTest::newRow("at the bottom edge: above the corner")
        << QPoint(100, 700) << QPoint(150, 760) << QPoint(151, 744);
    QTest::newRow("fits exactly at the right edge")
        << QPoint(900, 100) << QPoint(963, 120) << QPoint(964, 121);
    // The corner is the larger x and y of the two points, (1010,760), not the drag's end. Both
    // sides flip: x is 1010 - 60 = 950, y is 760 - 16 = 744.
    QTest::newRow("at both edges") << QPoint(1000, 760) << QPoint(1010, 755) << QPoint(950, 744);
}

void TestViewRules::labelPlacement()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPoint, expected);
    const QRect label =
        RegionSelection::LabelRect({from.x(), from.y()}, {to.x(), to.y()}, {60, 16}, {1024, 768});
    QCOMPARE(label, QRect(expected, QSize(60, 16)));
}

void TestViewRules::infoWindowPlacement_data()
{
    // A 255 x 244 window on a 1024 x 768 screen.
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("window");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<QRect>("screen");
    // Before selection starts, each axis is chosen on its own. The window goes right when pointer
    // x ≤ 255 + 40 = 295, and down when pointer y ≤ 244 + 40 = 284. The far corner is (1024 - 255,
    // 768 - 244) = (769,524). The current window position plays no part in these rows.
    QTest::newRow("start: near top-left")
        << QPoint(10, 10) << QPoint(0, 0) << false << QPoint(769, 524)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("start: at W + 40, H + 40")
        << QPoint(295, 284) << QPoint(0, 0) << false << QPoint(769, 524)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("start: one past")
        << QPoint(296, 285) << QPoint(769, 524) << false << QPoint(0, 0)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("start: near the top only")
        << QPoint(500, 100) << QPoint(0, 0) << false << QPoint(0, 524)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("start: near the left only")
        << QPoint(100, 500) << QPoint(0, 0) << false << QPoint(769, 0)
        << QRect(0, 0, 1024, 768);
    // Once started, the window jumps to the diagonally opposite corner only if the pointer is
    // within 40 px of it on both axes, inclusive. 769 - 40 = 729 jumps; 728 stays.
    QTest::newRow("end: bottom-right, at the zone")
        << QPoint(729, 484) << QPoint(769, 524) << true << QPoint(0, 0)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("end: bottom-right, one outside")
        << QPoint(728, 484) << QPoint(769, 524) << true << QPoint(769, 524)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("end: top-left stays away")
        << QPoint(600, 100) << QPoint(0, 0) << true << QPoint(0, 0)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("end: top-left, in the zone")
        << QPoint(295, 284) << QPoint(0, 0) << true << QPoint(769, 524)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("end: top-right jumps")
        << QPoint(729, 284) << QPoint(769, 0) << true << QPoint(0, 524)
        << QRect(0, 0, 1024, 768);
    QTest::newRow("end: bottom-left jumps")
        << QPoint(295, 484) << QPoint(0, 524) << true << QPoint(769, 0)
        << QRect(0, 0, 1024, 768);
    // A second monitor of 1280 x 1024 right of a 1920 x 1080 one: its own corners.
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("right monitor: near its top-left")
        << QPoint(1930, 10) << QPoint(0, 0) << false << QPoint(2945, 780) << right;
    QTest::newRow("right monitor: near its bottom-right")
        << QPoint(3190, 1000) << QPoint(2945, 780) << false << QPoint(1920, 0) << right;
    // A window still on another monitor is moved to this monitor's top-left, (1920,0), even though
    // the pointer is not near it.
    QTest::newRow("right monitor: started, window still on the other one")
        << QPoint(3000, 500) << QPoint(0, 0) << true << QPoint(1920, 0) << right;
    QTest::newRow("right monitor: started, bottom-left jumps")
        << QPoint(2200, 900) << QPoint(1920, 780) << true << QPoint(2945, 0) << right;
}

void TestViewRules::infoWindowPlacement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, window);
    QFETCH(bool, started);
    QFETCH(QPoint, expected);
    QFETCH(QRect, screen);
    // QRect::right() is left + width - 1, so adding 1 gives the exclusive right and bottom edges a
    // RECT expects.
    const RECT monitor = {screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1};
    // The current window as an exclusive RECT of the 255 x 244 size.
    const RECT current = {window.x(), window.y(), window.x() + 255, window.y() + 244};
    const POINT p =
        CPravikApp::InfoWindowPosition(pointer.x(), pointer.y(), current, monitor, started);
    QCOMPARE(QPoint(p.x, p.y), expected);
}

void TestViewRules::magnifierSquareStaysOnTheScreen_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("square");
    // A 30 x 30 square centred on the pointer, 500 - 15 = 485. The next rows clamp it inside 1024
    // x 768: 1024 - 30 = 994.
    QTest::newRow("middle") << QPoint(500, 400) << QRect(485, 385, 30, 30);
    QTest::newRow("top-left corner") << QPoint(3, 4) << QRect(0, 0, 30, 30);
    QTest::newRow("bottom-right corner") << QPoint(1023, 767) << QRect(994, 738, 30, 30);
}

void TestViewRules::magnifierSquareStaysOnTheScreen()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, square);
    QCOMPARE(CSnapInfoDlg::MagnifierSource(pointer.x(), pointer.y(), {1024, 768}), square);
}

void TestViewRules::colourAndHintTexts()
{
    CSnapInfoDlg info;
    QVERIFY(info.Create());
    QVERIFY(!info.window()->isVisible());
    // The red byte is the lowest one: 0x56 shows as R: 086/56. Each channel is shown as three
    // decimal digits, then two hex digits.
    info.ShowPixelColour(0x00123456);
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_RED), QStringLiteral("R: 086/56"));
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_GREEN), QStringLiteral("G: 052/34"));
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_BLUE), QStringLiteral("B: 018/12"));
    // CLR_INVALID shows 255/FF for each channel checked.
    info.ShowPixelColour(CLR_INVALID);
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_RED), QStringLiteral("R: 255/FF"));
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_BLUE), QStringLiteral("B: 255/FF"));
    info.ShowPixelColour(0x000000FF);
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_GREEN), QStringLiteral("G: 000/00"));

    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_LEFT), QStringLiteral("左键：\t设定抓图开始点"));
    // Each hint state replaces both the left and the right button texts. The expected left text
    // before this call is the state after Create.
    info.SetMouseHint(1);
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_LEFT), QStringLiteral("左键：\t选择开始点"));
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_RIGHT), QStringLiteral("右键：\t取消抓图任务"));
    info.SetMouseHint(2);
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_LEFT), QStringLiteral("左键：\t选择结束点"));
    QCOMPARE(info.ControlText(CSnapInfoDlg::IDC_RIGHT), QStringLiteral("右键：\t重新选择开始点"));
    QCOMPARE(info.m_nHintState, 2);
    // After Hide, m_rcInfo starts at 0,0 but keeps a width and height over 100.
    info.Hide();
    QCOMPARE(info.m_rcInfo.left, 0);
    QCOMPARE(info.m_rcInfo.top, 0);
    QVERIFY(info.m_rcInfo.right > 100 && info.m_rcInfo.bottom > 100);
    info.DestroyWindow();
}

QTEST_MAIN(TestViewRules)
#include "tst_viewrules.moc"
