#include "scroll/Stitcher.h"
#include "tests/support/ScrollingPage.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

using ScrollingPage::Layout;
using Step = Stitcher::Step;

Q_DECLARE_METATYPE(Layout)

namespace {

// The offsets of a scroll from the top of the page to its bottom by `step`, the last step
// shorter where the page ends.
QVector<int> offsets(const QImage &page, const Layout &layout, int step)
{
    QVector<int> all;
    const int last = page.height() - layout.content();
    for (int offset = 0; offset < last; offset += step)
        all.append(offset);
    all.append(last);
    return all;
}

} // namespace

// Frames cut from a page drawn beforehand, as the area shows it while it scrolls, stitched back:
// the page whole, with the bands that do not move once.
class TestStitcher : public QObject {
    Q_OBJECT

private slots:
    void wholePage_data();
    void wholePage();
    void smallAreas_data();
    void smallAreas();
    void unmovingArea();
    void unmatchedFrame_data();
    void unmatchedFrame();
    void heightLimit();
};

void TestStitcher::wholePage_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("lines"); // of the page
    const Layout bands{400, 300, 32, 24, 12};
    QTest::newRow("header, footer, scroll bar; 37 px") << bands << 37 << 120;
    QTest::newRow("header, footer, scroll bar; 1 px") << bands << 1 << 30;
    QTest::newRow("header, footer, scroll bar; half the content")
        << bands << bands.content() / 2 << 120;
    QTest::newRow("the content alone; 37 px") << Layout{400, 300, 0, 0, 0} << 37 << 120;
    QTest::newRow("a header alone; 53 px") << Layout{400, 300, 40, 0, 0} << 53 << 120;
    QTest::newRow("a wide area and its scroll bar; 61 px")
        << Layout{1000, 240, 0, 0, 15} << 61 << 120;
    QTest::newRow("a scroll bar beside the header and footer too; 41 px")
        << Layout{400, 300, 32, 24, 14, true} << 41 << 120;
    QTest::newRow("a scroll bar 3 px wide; 29 px") << Layout{400, 300, 20, 0, 3} << 29 << 120;
}

void TestStitcher::wholePage()
{
    QFETCH(Layout, layout);
    QFETCH(int, step);
    QFETCH(int, lines);
    const QImage page = ScrollingPage::page(layout.width, lines);
    const QVector<int> at = offsets(page, layout, step);
    Stitcher stitcher;
    for (int i = 0; i < at.size(); ++i) {
        const QImage frame = ScrollingPage::frame(page, layout, at[i]);
        QVERIFY2(stitcher.add(frame) == Step::Added, qPrintable(stitcher.reason()));
        // Frames in which nothing moved: before the first step, in the middle, at the end.
        if (i == 0 || i == at.size() / 2 || i == at.size() - 1)
            QCOMPARE(stitcher.add(frame), Step::Unmoved);
        QCOMPARE(stitcher.height(), layout.height + at[i]);
    }
    QCOMPARE(stitcher.add(ScrollingPage::frame(page, layout, at.last())), Step::Unmoved);
    QVERIFY(stitcher.reason().isEmpty());
    const QImage expected = ScrollingPage::stitched(page, layout, page.height());
    QCOMPARE(stitcher.takePicture(), expected);
}

void TestStitcher::smallAreas_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("step");
    QTest::newRow("a column") << QSize(1, 40) << 7;
    QTest::newRow("two rows") << QSize(30, 2) << 1;
    QTest::newRow("three rows, 2 px") << QSize(30, 3) << 2;
    QTest::newRow("narrower than a strip") << QSize(5, 20) << 3;
}

// Areas a hand can select by mistake, over a page whose every row differs from every other:
// stitched exactly, or not at all where too little of a frame stays in view.
void TestStitcher::smallAreas()
{
    QFETCH(QSize, area);
    QFETCH(int, step);
    QImage page(area.width(), 120, QImage::Format_RGB32);
    QRandomGenerator noise(45);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, 0xff000000u | noise.generate());
    }
    const Layout layout{area.width(), area.height(), 0, 0, 0};
    Stitcher stitcher;
    for (const int offset : offsets(page, layout, step))
        QVERIFY2(stitcher.add(ScrollingPage::frame(page, layout, offset)) == Step::Added,
                 qPrintable(stitcher.reason()));
    QCOMPARE(stitcher.takePicture(), page);

    // A frame that shows nothing of the one before cannot be placed.
    Stitcher jump;
    QCOMPARE(jump.add(ScrollingPage::frame(page, layout, 0)), Step::Added);
    QCOMPARE(jump.add(ScrollingPage::frame(page, layout, area.height())), Step::Unmatched);
    QCOMPARE(jump.takePicture(), page.copy(0, 0, area.width(), area.height()));
}

void TestStitcher::unmovingArea()
{
    const Layout layout{300, 200, 20, 10, 8};
    const QImage page = ScrollingPage::page(layout.width, 40);
    const QImage frame = ScrollingPage::frame(page, layout, 0);
    // A caret blinking in the text changes the area without moving it.
    QImage caret = frame;
    QPainter(&caret).fillRect(100, 60, 1, 16, Qt::black);
    Stitcher stitcher;
    QCOMPARE(stitcher.add(frame), Step::Added);
    QCOMPARE(stitcher.add(caret), Step::Unmoved);
    QCOMPARE(stitcher.add(caret), Step::Unmoved);
    QCOMPARE(stitcher.height(), layout.height);
    QCOMPARE(stitcher.takePicture(), caret);
}

void TestStitcher::unmatchedFrame_data()
{
    QTest::addColumn<QVector<QImage>>("frames");
    QTest::addColumn<QImage>("expected");
    const Layout layout{400, 300, 32, 24, 12};
    const QImage page = ScrollingPage::page(layout.width, 120);
    // Lines further down a longer page of the same look.
    const QImage other =
        ScrollingPage::page(layout.width, 300).copy(0, 2000, layout.width, page.height());
    auto frames = [&](std::initializer_list<int> offsets) {
        QVector<QImage> all;
        for (const int offset : offsets)
            all.append(ScrollingPage::frame(page, layout, offset));
        return all;
    };
    auto through = [&](int offset) {
        return ScrollingPage::stitched(page, layout, offset + layout.content());
    };
    QTest::newRow("another page") << frames({0, 37, 74}) +
                                         QList{ScrollingPage::frame(other, layout, 0)}
                                  << through(74);
    QTest::newRow("scrolled past all it showed")
        << frames({0, 37, 74 + layout.content()}) << through(37);
    QTest::newRow("scrolled nearly past all it showed")
        << frames({0, 37, 37 + layout.content() - 4}) << through(37);
    QTest::newRow("the area resized")
        << frames({0, 37}) + QList{ScrollingPage::frame(page, {400, 290, 32, 24, 12}, 74)}
        << through(37);
    QTest::newRow("another page straight away")
        << frames({0}) + QList{ScrollingPage::frame(other, layout, 0)}
        << ScrollingPage::frame(page, layout, 0);
    QTest::newRow("scrolled past all it showed, straight away")
        << frames({0, layout.content() + 10}) << ScrollingPage::frame(page, layout, 0);
    QTest::newRow("an empty frame") << frames({0, 37}) + QList{QImage()} << through(37);
}

void TestStitcher::unmatchedFrame()
{
    QFETCH(QVector<QImage>, frames);
    QFETCH(QImage, expected);
    Stitcher stitcher;
    for (int i = 0; i < frames.size() - 1; ++i)
        QCOMPARE(stitcher.add(frames[i]), Step::Added);
    QCOMPARE(stitcher.add(frames.last()), Step::Unmatched);
    QVERIFY2(!stitcher.reason().isEmpty(), "no reason given");
    // Stitching has ended: a frame that would have matched changes nothing.
    QCOMPARE(stitcher.add(frames[frames.size() - 2]), Step::Unmatched);
    QCOMPARE(stitcher.takePicture(), expected);
}

void TestStitcher::heightLimit()
{
    const Layout layout{400, 300, 32, 24, 12};
    const QImage page = ScrollingPage::page(layout.width, 120);
    Stitcher stitcher(700);
    Step step = Step::Added;
    for (int offset = 0; step == Step::Added; offset += 37)
        step = stitcher.add(ScrollingPage::frame(page, layout, offset));
    QCOMPARE(step, Step::LimitReached);
    QVERIFY(stitcher.reason().contains(QLatin1String("700")));
    QCOMPARE(stitcher.height(), 700);
    const QImage expected =
        ScrollingPage::stitched(page, layout, 700 - layout.header - layout.footer);
    QCOMPARE(stitcher.add(ScrollingPage::frame(page, layout, 0)), Step::LimitReached);
    QCOMPARE(stitcher.takePicture(), expected);

    // An area as tall as the limit is the whole picture.
    Stitcher low(layout.height);
    const QImage frame = ScrollingPage::frame(page, layout, 0);
    QCOMPARE(low.add(frame), Step::LimitReached);
    QCOMPARE(low.takePicture(), frame);
}

QTEST_MAIN(TestStitcher)
#include "tst_stitcher.moc"
