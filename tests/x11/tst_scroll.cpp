#include "platform/desktop/Desktop.h"
#include "platform/x11/Xcb.h"
#include "scroll/ScrollDriver.h"
#include "scroll/ScrollPreview.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/ScrollingPage.h"

#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

using Mode = ScrollDriver::Mode;
Q_DECLARE_METATYPE(Mode)

// Scrolling capture on a real X server: other programs' windows scrolled through XTest's wheel,
// or by the test as a user would, and read back through the screen grabber.
class TestScroll : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void page_data();
    void page();
    void areaThatDoesNotScroll();
    void cancelMidway();
    void previewPlace_data();
    void previewPlace();
    void previewKeys_data();
    void previewKeys();
    void terminal();
    void cleanup();

private:
    // Starts the test page of `lines` lines scrolling `step` px a notch; its area on the screen.
    QRect showPage(int lines, int step);

    std::unique_ptr<QProcess> m_program;
};

namespace {

const ScrollingPage::Layout kLayout{420, 300, 32, 24, 12};

struct Outcome {
    QImage picture;
    QString note;
};

// Runs `driver` until it ends by itself; nothing when it did not end within a minute.
std::optional<Outcome> run(ScrollDriver &driver, Mode mode)
{
    QSignalSpy finished(&driver, &ScrollDriver::finished);
    driver.start(mode);
    if (!finished.wait(60000))
        return std::nullopt;
    return Outcome{finished[0][0].value<QImage>(), finished[0][1].toString()};
}

QImage grab(const QRect &area)
{
    QImage image(area.size(), QImage::Format_RGB32);
    return Desktop::instance().grab(area, image, {0, 0}) ? image : QImage();
}

// Waits until `area` shows the same for a few reads in a row; what it shows then.
QImage settled(const QRect &area)
{
    QImage last = grab(area);
    for (int same = 0, reads = 0; same < 3 && reads < 200; ++reads) {
        QTest::qWait(100);
        const QImage now = grab(area);
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

// Where `part` lies within `whole` (its rows whole), found from its first row that is not all
// one colour; nothing when it is not there.
std::optional<QPoint> find(const QImage &whole, const QImage &part)
{
    int row = 0;
    for (; row < part.height(); ++row) {
        const QRgb *line = reinterpret_cast<const QRgb *>(part.constScanLine(row));
        if (std::count(line, line + part.width(), line[0]) != part.width())
            break;
    }
    if (row == part.height())
        return std::nullopt;
    const size_t bytes = size_t(part.width()) * sizeof(QRgb);
    auto sameRow = [&](int x, int y, int partRow) {
        return std::memcmp(whole.constScanLine(y) + x * sizeof(QRgb), part.constScanLine(partRow),
                           bytes) == 0;
    };
    for (int y = row; y <= whole.height() - part.height() + row; ++y) {
        for (int x = 0; x <= whole.width() - part.width(); ++x) {
            int same = 0;
            while (same < part.height() && sameRow(x, y - row + same, same))
                ++same;
            if (same == part.height())
                return QPoint(x, y - row);
        }
    }
    return std::nullopt;
}

// The root window of `c` read in bands, `size` pixels from its corner.
QImage readRoot(xcb_connection_t *c, QSize size)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QImage image(size, QImage::Format_RGB32);
    constexpr int Band = 256;
    for (int top = 0; top < size.height(); top += Band) {
        const int rows = std::min(Band, size.height() - top);
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, int16_t(top), uint16_t(size.width()),
                          uint16_t(rows), ~0u),
            nullptr));
        if (!reply)
            return {};
        std::memcpy(image.scanLine(top), xcb_get_image_data(reply.get()),
                    size_t(size.width()) * 4 * rows);
    }
    // The server leaves the fourth bytes as it likes; grabs make them opaque.
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

QStringList terminalArguments(const QString &title, const QString &geometry)
{
    // The cursor hidden: it looks otherwise with and without the focus.
    return {"-T", title, "-geometry", geometry, "-e", "sh", "-c",
            "printf '\\033[?25l'; seq -f 'line %03g of the terminal' 300; exec sleep 600"};
}

xcb_window_t windowNamed(const QString &title)
{
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", title});
    search.waitForFinished(20000);
    return xcb_window_t(search.readAllStandardOutput().split('\n').value(0).toULong());
}

} // namespace

void TestScroll::initTestCase()
{
    QVERIFY(Desktop::instance().can(Desktop::ScrollsWindows));
    QVERIFY(ScrollDriver::canScrollAutomatically());
}

void TestScroll::cleanup()
{
    if (m_program) {
        m_program->kill();
        m_program->waitForFinished();
        m_program.reset();
    }
}

QRect TestScroll::showPage(int lines, int step)
{
    m_program = std::make_unique<QProcess>();
    m_program->start(SCROLL_PAGE_BINARY, {QString::number(kLayout.width),
                                          QString::number(kLayout.height),
                                          QString::number(lines), QString::number(step)});
    if (!m_program->waitForReadyRead(20000))
        return {};
    const auto window = Desktop::Window(m_program->readLine().trimmed().toULong());
    const QImage expected =
        ScrollingPage::frame(ScrollingPage::page(kLayout.width, lines), kLayout, 0);
    QRect area;
    // Shown once the window manager has placed it and the page is drawn.
    const bool shown = QTest::qWaitFor(
        [&] {
            area = Desktop::instance().clientRect(window).value_or(QRect());
            return area.size() == expected.size() && grab(area) == expected;
        },
        20000);
    return shown ? area : QRect();
}

void TestScroll::page_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("limit");
    QTest::newRow("the wheel turned for us") << Mode::Automatic << Stitcher::DefaultHeightLimit;
    QTest::newRow("the user turning the wheel") << Mode::Manual << Stitcher::DefaultHeightLimit;
    QTest::newRow("up to a height limit") << Mode::Automatic << 900;
}

// A page scrolling by 37 px a notch, the last notch less: the page whole, its header once at
// the top, its footer once at the bottom, its scroll bar left out; the pointer where it was.
void TestScroll::page()
{
    QFETCH(Mode, mode);
    QFETCH(int, limit);
    const int lines = 90, step = 37;
    const QRect area = showPage(lines, step);
    QVERIFY(area.isValid());
    const QImage page = ScrollingPage::page(kLayout.width, lines);
    const int travel = page.height() - kLayout.content();
    QImage expected = ScrollingPage::stitched(page, kLayout, page.height());
    if (limit < expected.height()) {
        QImage cut = expected.copy(0, 0, expected.width(), limit);
        QPainter(&cut).drawImage(0, limit - kLayout.footer, ScrollingPage::footer(kLayout));
        expected = cut;
    }
    Desktop::instance().movePointer({7, 9});

    ScrollDriver driver(area, limit);
    QSignalSpy finished(&driver, &ScrollDriver::finished);
    driver.start(mode);
    if (mode == Mode::Manual) {
        QTRY_COMPARE_WITH_TIMEOUT(driver.height(), kLayout.height, 20000);
        // Each notch is stitched before the next, as a user watching the preview would scroll.
        for (int turned = 1; (turned - 1) * step < travel; ++turned) {
            Desktop::instance().scrollWheel(area.center(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(driver.height(),
                                      kLayout.height + std::min(turned * step, travel), 20000);
        }
        QVERIFY(finished.isEmpty()); // never ends by itself
        driver.finish();
    }
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    const QImage picture = finished[0][0].value<QImage>();
    QCOMPARE(picture.size(), expected.size());
    QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), expected);
    QCOMPARE(finished[0][1].toString().isEmpty(), limit == Stitcher::DefaultHeightLimit);
    QCOMPARE(Desktop::instance().pointer(), QPoint(7, 9));
}

// A window with nothing to scroll: the picture is the area itself, and the capture ends by
// itself.
void TestScroll::areaThatDoesNotScroll()
{
    const QRect area = showPage(10, 37);
    QVERIFY(area.isValid());
    const QImage shown = grab(area);
    ScrollDriver driver(area);
    const std::optional<Outcome> outcome = run(driver, Mode::Automatic);
    QVERIFY(outcome);
    QCOMPARE(outcome->picture, shown);
    QVERIFY(outcome->note.isEmpty());
}

// Esc in the middle: no picture, and nothing more is read or scrolled.
void TestScroll::cancelMidway()
{
    const QRect area = showPage(400, 37);
    QVERIFY(area.isValid());
    ScrollDriver driver(area);
    QSignalSpy grew(&driver, &ScrollDriver::grew), finished(&driver, &ScrollDriver::finished),
        cancelled(&driver, &ScrollDriver::cancelled);
    driver.start(Mode::Automatic);
    QTRY_VERIFY_WITH_TIMEOUT(grew.size() >= 3, 20000);
    driver.cancel();
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!driver.isRunning());
    const QImage after = settled(area);
    QTest::qWait(300);
    QCOMPARE(grab(area), after);
    QVERIFY(finished.isEmpty());
}

void TestScroll::previewPlace_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");
    const QRect monitor(1920, 0, 1280, 1024);
    QTest::newRow("room on the right") << QRect(2000, 100, 600, 400) << QRect(2600, 100, 180, 400);
    QTest::newRow("room on the left only")
        << QRect(2200, 100, 1000, 400) << QRect(2020, 100, 180, 400);
    QTest::newRow("a short area: the preview taller")
        << QRect(2000, 100, 400, 50) << QRect(2400, 100, 180, 240);
    QTest::newRow("a maximised window's client area: below it")
        << QRect(1920, 30, 1280, 800) << QRect(1920, 830, 540, 194);
    QTest::newRow("above it") << QRect(1920, 300, 1280, 724) << QRect(1920, 60, 540, 240);
    QTest::newRow("the whole monitor: nowhere") << monitor << QRect();
}

// The preview lies beside the area on its monitor, never over it.
void TestScroll::previewPlace()
{
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    const QRect monitor(1920, 0, 1280, 1024);
    const QRect place = ScrollPreview::placeFor(area, monitor);
    QCOMPARE(place, expected);
    QVERIFY(!place.intersects(area));
    QVERIFY(place.isEmpty() || monitor.contains(place));
}

void TestScroll::previewKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return finishes with what is stitched") << int(Qt::Key_Return);
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape);
}

// While the page scrolls with the preview beside it, M switches to manual scrolling, and
// Return or Esc in the preview end the capture; the preview goes with it.
void TestScroll::previewKeys()
{
    QFETCH(int, key);
    const int lines = 200;
    const QRect area = showPage(lines, 37);
    QVERIFY(area.isValid());
    ScrollDriver driver(area);
    QPointer<ScrollPreview> preview = new ScrollPreview(&driver);
    preview->show();
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));
    QVERIFY(!preview->frameGeometry().intersects(area));
    QSignalSpy grew(&driver, &ScrollDriver::grew), finished(&driver, &ScrollDriver::finished),
        cancelled(&driver, &ScrollDriver::cancelled);
    driver.start(Mode::Automatic);
    QTRY_VERIFY_WITH_TIMEOUT(grew.size() >= 4, 20000);
    QTest::keyClick(preview, Qt::Key_M);
    QCOMPARE(driver.mode(), Mode::Manual);
    QTest::keyClick(preview, Qt::Key(key));
    QTRY_VERIFY(!preview);
    QCOMPARE(cancelled.size(), key == Qt::Key_Escape ? 1 : 0);
    QCOMPARE(finished.size(), key == Qt::Key_Escape ? 0 : 1);
    if (key == Qt::Key_Escape)
        return;
    // The page from its top as far as it had scrolled, and the footer.
    const QImage picture = finished[0][0].value<QImage>();
    const QImage page = ScrollingPage::page(kLayout.width, lines);
    const int rows = picture.height() - kLayout.header - kLayout.footer;
    QVERIFY(rows > kLayout.content());
    QCOMPARE(picture, ScrollingPage::stitched(page, kLayout, rows));
}

// A terminal holding 300 numbered lines, scrolled back to its top: the tall picture holds every
// line once, in order, as a terminal tall enough to show them all at once shows them (on an X
// server of its own, 4,200 pixels tall).
void TestScroll::terminal()
{
    const OwnXServer tall({"-screen", "0", "800x4200x24", "-nolisten", "tcp"});
    QVERIFY(tall.display() > 0);
    QProcess reference, shown;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QStringLiteral(":%1").arg(tall.display()));
    reference.setProcessEnvironment(environment);
    reference.start("xterm", terminalArguments("tall terminal", "80x310+0+0"));
    shown.start("xterm", terminalArguments("scrolled terminal", "80x24+300+200"));
    QVERIFY(reference.waitForStarted() && shown.waitForStarted());
    const auto stop = qScopeGuard([&] {
        for (QProcess *program : {&reference, &shown}) {
            program->kill();
            program->waitForFinished();
        }
    });
    const Desktop::Window window = windowNamed("scrolled terminal");
    QVERIFY(window);
    const QRect area = Desktop::instance().clientRect(window).value_or(QRect());
    QVERIFY(area.height() > 200);
    settled(area);
    // Back to the first line.
    Desktop::instance().scrollWheel(area.center(), -100);
    settled(area);

    ScrollDriver driver(area);
    const std::optional<Outcome> outcome = run(driver, Mode::Automatic);
    QVERIFY(outcome);
    QVERIFY2(outcome->note.isEmpty(), qPrintable(outcome->note));
    QVERIFY(outcome->picture.height() > 300 * 10);

    xcb_connection_t *c =
        xcb_connect(qPrintable(QStringLiteral(":%1").arg(tall.display())), nullptr);
    const auto disconnect = qScopeGuard([c] { xcb_disconnect(c); });
    QVERIFY(!xcb_connection_has_error(c));
    const QImage picture = outcome->picture.convertToFormat(QImage::Format_RGB32);
    // The stitched picture is a part of the tall terminal's, once that has drawn all its lines.
    QTRY_VERIFY_WITH_TIMEOUT(find(readRoot(c, {800, 4200}), picture).has_value(), 20000);
}

QTEST_MAIN(TestScroll)
#include "tst_scroll.moc"
