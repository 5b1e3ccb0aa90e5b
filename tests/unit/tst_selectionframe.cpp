/*
 * Each *_data slot declares columns and rows, and its twin fetches one row, builds a fresh
 * SelectionFrame over kScreen and checks the result, so rows share no state beyond that screen.
 * The drag test needs a fixed order of calls: Set the selection, check that PartAt picks the part
 * at the chosen point, then Begin, Drag and End. Span, MoveBy and PartAt are checked directly on a
 * frame. The toolbar rows call the static QuickToolBar::Place, which takes only a rectangle, a bar
 * size and the screen, and no frame.
 */
#include "quick/QuickToolBar.h"
#include "quick/SelectionFrame.h"

#include <QTest>

using Part = SelectionFrame::Part;
// Registering the enum lets Part serve as a QTest column type for addColumn<Part> and QFETCH.
Q_DECLARE_METATYPE(SelectionFrame::Part)

// Quick capture's selection as geometry: spans, handles, moves and resizes on a 1920 x 1080
// screen, and where the toolbar goes beside it.
class TestSelectionFrame : public QObject {
    Q_OBJECT

private slots:
    void span_data();
    void span();
    void drag_data();
    void drag();
    void keysMoveWithinTheScreen_data();
    void keysMoveWithinTheScreen();
    void partAt_data();
    void partAt();
    void toolBarPlacement_data();
    void toolBarPlacement();
};

// Every frame and every Place call is bounded by this rectangle, and the checks require that
// results stay inside it.
static const QRect kScreen(0, 0, 1920, 1080);

void TestSelectionFrame::span_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("expected");
    // The larger corner's row and column are left out, as a region selection cuts.
    QTest::newRow("down-right") << QPoint(100, 50) << QPoint(300, 150) << QRect(100, 50, 200, 100);
    QTest::newRow("up-left") << QPoint(300, 150) << QPoint(100, 50) << QRect(100, 50, 200, 100);
    QTest::newRow("down-left") << QPoint(300, 50) << QPoint(100, 150) << QRect(100, 50, 200, 100);
    // The corner at (2500, 1300) is cut to the screen's 1920 x 1080, giving 120 x 80.
    QTest::newRow("beyond the screen")
        << QPoint(1800, 1000) << QPoint(2500, 1300) << QRect(1800, 1000, 120, 80);
    QTest::newRow("before the screen") << QPoint(-40, -40) << QPoint(10, 20) << QRect(0, 0, 10, 20);
    // Equal y values give zero height, which comes out as a null QRect rather than a one-row
    // strip.
    QTest::newRow("one row: nothing") << QPoint(100, 50) << QPoint(300, 50) << QRect();
}

void TestSelectionFrame::span()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, expected);
    SelectionFrame frame(kScreen);
    frame.Span(from, to);
    QCOMPARE(frame.Rect(), expected);
    // IsEmpty must agree with the rectangle, so the zero-height row also reads as empty.
    QCOMPARE(frame.IsEmpty(), expected.isEmpty());
}

void TestSelectionFrame::drag_data()
{
    QTest::addColumn<Part>("part");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("expected");
    // From (100, 100, 200 x 100): its edges at x 100 and 300, y 100 and 200.
    QTest::newRow("inside") << Part::Inside << QPoint(50, -30) << QRect(150, 70, 200, 100);
    QTest::newRow("inside, stopped at the top-left")
        << Part::Inside << QPoint(-500, -500) << QRect(0, 0, 200, 100);
    QTest::newRow("inside, stopped at the bottom-right")
        << Part::Inside << QPoint(5000, 5000) << QRect(1720, 980, 200, 100);
    QTest::newRow("top-left") << Part::TopLeft << QPoint(-10, -20) << QRect(90, 80, 210, 120);
    // Only the y offset counts: the top goes from 100 to 130 while the bottom stays at 200, giving
    // height 70.
    QTest::newRow("top: only the top") << Part::Top << QPoint(70, 30) << QRect(100, 130, 200, 70);
    QTest::newRow("top-right") << Part::TopRight << QPoint(10, 10) << QRect(100, 110, 210, 90);
    QTest::newRow("right") << Part::Right << QPoint(-50, 99) << QRect(100, 100, 150, 100);
    QTest::newRow("bottom-right") << Part::BottomRight << QPoint(5, 6) << QRect(100, 100, 205, 106);
    QTest::newRow("bottom") << Part::Bottom << QPoint(40, 10) << QRect(100, 100, 200, 110);
    QTest::newRow("bottom-left") << Part::BottomLeft << QPoint(30, -40) << QRect(130, 100, 170, 60);
    QTest::newRow("left") << Part::Left << QPoint(-100, 0) << QRect(0, 100, 300, 100);
    // The left edge goes to 350, past the right edge at 300, so the rectangle swaps edges and
    // spans 300 to 350.
    QTest::newRow("left past the right: turned over")
        << Part::Left << QPoint(250, 0) << QRect(300, 100, 50, 100);
    QTest::newRow("bottom past the top: turned over")
        << Part::Bottom << QPoint(0, -150) << QRect(100, 50, 200, 50);
    // The right edge lands on x 100, the left edge's column, and the width stays at 1 instead of
    // 0.
    QTest::newRow("right onto the left: a pixel wide")
        << Part::Right << QPoint(-200, 0) << QRect(100, 100, 1, 100);
    // The corner at (3100, 3100) is held at the screen's far corner, giving 1920 − 100 = 1820 by
    // 1080 − 100 = 980.
    QTest::newRow("bottom-right beyond the screen: clipped")
        << Part::BottomRight << QPoint(3000, 3000) << QRect(100, 100, 1820, 980);
}

void TestSelectionFrame::drag()
{
    QFETCH(Part, part);
    QFETCH(QPoint, by);
    QFETCH(QRect, expected);
    SelectionFrame frame(kScreen);
    frame.Set(QRect(100, 100, 200, 100));
    // Handles() is indexed by the Part value, and Inside has no handle, so a point within the
    // rectangle stands in for it.
    const QPoint at = part == Part::Inside ? QPoint(150, 150) : frame.Handles()[int(part)].center();
    // This check means the Begin call below starts the same part a click at this point would.
    QCOMPARE(frame.PartAt(at), part);
    frame.Begin(part, at);
    QVERIFY(frame.Dragging());
    // Where the pointer went on the way does not matter, only where it is.
    frame.Drag(at + QPoint(333, -222));
    frame.Drag(at + by);
    frame.End();
    QVERIFY(!frame.Dragging());
    QCOMPARE(frame.Rect(), expected);
    // Every drag row, clipped or turned over, must still fit on the screen.
    QVERIFY(kScreen.contains(frame.Rect()));
}

void TestSelectionFrame::keysMoveWithinTheScreen_data()
{
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("right by one") << QRect(10, 10, 50, 50) << QPoint(1, 0) << QPoint(11, 10);
    QTest::newRow("up by ten") << QRect(10, 30, 50, 50) << QPoint(0, -10) << QPoint(10, 20);
    QTest::newRow("left at the edge") << QRect(0, 10, 50, 50) << QPoint(-10, 0) << QPoint(0, 10);
    // Moving down by 10 would put the bottom at 1085, so the top stops at 1080 − 50 = 1030.
    QTest::newRow("down near the edge")
        << QRect(0, 1025, 50, 50) << QPoint(0, 10) << QPoint(0, 1030);
    // A selection as large as the screen has no room to move and stays at the origin.
    QTest::newRow("the whole screen stays") << kScreen << QPoint(10, 10) << QPoint(0, 0);
}

void TestSelectionFrame::keysMoveWithinTheScreen()
{
    QFETCH(QRect, start);
    QFETCH(QPoint, by);
    QFETCH(QPoint, expected);
    SelectionFrame frame(kScreen);
    frame.Set(start);
    frame.MoveBy(by.x(), by.y());
    // Keys change only the position; the size is kept.
    QCOMPARE(frame.Rect(), QRect(expected, start.size()));
}

void TestSelectionFrame::partAt_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Part>("part");
    // (100, 100, 200 x 100): its last column 299, last row 199; handles reach 4 pixels round
    // their centres.
    QTest::newRow("top-left corner") << QPoint(100, 100) << Part::TopLeft;
    // This point lies 4 pixels outside on each axis, still within the top-left handle's reach.
    QTest::newRow("just outside the top-left") << QPoint(96, 96) << Part::TopLeft;
    QTest::newRow("inside near the corner") << QPoint(104, 104) << Part::TopLeft;
    QTest::newRow("top's middle") << QPoint(200, 101) << Part::Top;
    QTest::newRow("right's middle") << QPoint(299, 150) << Part::Right;
    QTest::newRow("bottom-right") << QPoint(302, 202) << Part::BottomRight;
    QTest::newRow("inside") << QPoint(150, 120) << Part::Inside;
    // Here x 140 lies on the top edge but farther than 4 pixels from any handle centre, so it
    // reads as Inside.
    QTest::newRow("on the top side, between handles") << QPoint(140, 100) << Part::Inside;
    QTest::newRow("outside") << QPoint(400, 150) << Part::None;
    // Row 200 is one below the last row, 199, so it is outside the selection.
    QTest::newRow("beside the bottom side") << QPoint(140, 200) << Part::None;
}

void TestSelectionFrame::partAt()
{
    QFETCH(QPoint, point);
    QFETCH(Part, part);
    SelectionFrame frame(kScreen);
    // Before Set there is no selection, so no point hits any part.
    QCOMPARE(frame.PartAt(point), Part::None);
    frame.Set(QRect(100, 100, 200, 100));
    QCOMPARE(frame.PartAt(point), part);
}

void TestSelectionFrame::toolBarPlacement_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QPoint>("expected");
    // A bar of 400 x 40, 4 pixels from the selection, its right edge at the selection's.
    QTest::newRow("below") << QRect(500, 300, 600, 200) << QPoint(700, 504);
    // Below would end at 1060 + 4 + 40 = 1104, past 1080, so the bar goes above: 800 − 4 − 40 =
    // 756.
    QTest::newRow("above: no room below") << QRect(500, 800, 600, 260) << QPoint(700, 756);
    // Neither side fits, so the bar sits inside the bottom edge: 1060 − 4 − 40 = 1016.
    QTest::newRow("inside: no room either side") << QRect(500, 20, 600, 1040) << QPoint(700, 1016);
    // Right-aligning to x 110 gives −290, which is moved to 0 to keep the bar on the screen.
    QTest::newRow("narrow at the left edge: kept on the screen")
        << QRect(10, 300, 100, 100) << QPoint(0, 404);
}

void TestSelectionFrame::toolBarPlacement()
{
    QFETCH(QRect, selection);
    QFETCH(QPoint, expected);
    const QPoint at = QuickToolBar::Place(selection, QSize(400, 40), kScreen);
    QCOMPARE(at, expected);
    QVERIFY(kScreen.contains(QRect(at, QSize(400, 40))));
}

QTEST_MAIN(TestSelectionFrame)
#include "tst_selectionframe.moc"
