#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "pin/Pin.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/Xcb.h"
#include "settings/Settings.h"
#include "tests/support/AppSession.h"
#include "tests/support/CaptureModeDriver.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/PlacePicture.h"
#include "tests/support/RootPattern.h"
#include "tests/support/TakeClipboard.h"
#include "view/CPravikView.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

// Pictures pinned on the screen (from a file and from a region selection) as the screen shows
// them, moved, zoomed, copied and closed as a user does; the last region captured again, in the
// running program and after a restart.
class TestPins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noLastRegionBeforeTheFirstSelection();
    void unusableLastRegionSaysWhy_data();
    void unusableLastRegionSaysWhy();
    void pinOfAFile();
    void zoomedPinStaysWithinTheScreen();
    void regionPinnedWhereItWasThenCapturedAgain();
    void documentPinnedWhereTheViewShowsIt();
    void cleanup()
    {
        Pin::CloseAll();
        if (AfxGetApp()->m_pMainWnd)
            AfxGetApp()->ExitInstance();
    }

private:
    QTemporaryDir m_config;
};

namespace {

const QColor kBorder(236, 0, 140);

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

// What the screen shows in `area`, read from the X server.
QImage screen(const QRect &area)
{
    xcb_connection_t *c = x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()),
                                          int16_t(area.y()), uint16_t(area.width()),
                                          uint16_t(area.height()), ~0u),
                            nullptr),
        &free);
    if (!reply)
        return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(),
                  QImage::Format_RGB32)
        .copy();
}

// A picture whose every pixel differs from its neighbours and from the root's pattern.
QImage picture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(255 - x * 3, 40 + y * 4, (x * 7 + y * 11) & 0xFF));
    return image;
}

// The picture pixels of `pin` on the screen, inside its border.
QImage shown(const Pin *pin)
{
    return screen(
        pin->geometry().adjusted(Pin::kBorder, Pin::kBorder, -Pin::kBorder, -Pin::kBorder));
}

bool hasState(const Pin *pin, const char *state)
{
    xcb_connection_t *c = x11Connection();
    auto atom = [c](const char *name) { return internAtom(c, name); };
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> states(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(pin->winId()),
                                                atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32),
                               nullptr),
        &free);
    if (!states)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
    const xcb_atom_t wanted = atom(state);
    return std::find(atoms, atoms + xcb_get_property_value_length(states.get()) / 4, wanted) !=
           atoms + xcb_get_property_value_length(states.get()) / 4;
}

} // namespace

void TestPins::initTestCase()
{
    RootPattern::paint(x11Connection());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVERIFY(Settings::path().startsWith(m_config.path()));
}

void TestPins::noLastRegionBeforeTheFirstSelection()
{
    QTemporaryDir dir;
    const Run run = ondrava({"--last-region", "--output", dir.filePath("x.png")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("ondrava: no region has been selected yet"), qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.filePath("x.png")));
    QVERIFY(startApplication());
    QVERIFY(!AfxGetApp()->m_pMainWnd->CommandAction(ID_CAPTURE_LAST_REGION)->isEnabled());
    // Asked of the running program, the same answer.
    const Run handed = ondrava({"--last-region"});
    QCOMPARE(handed.status, 1);
    QVERIFY2(handed.err.contains("ondrava: no region has been selected yet"),
             qPrintable(handed.err));
}

void TestPins::unusableLastRegionSaysWhy_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("why");
    QTest::newRow("no size") << "x=10\ny=10\nwidth=0\nheight=5"
                             << "[last_region] in %1 is 0 x 5 pixels: no picture";
    QTest::newRow("not a number") << "x=ten\ny=10\nwidth=20\nheight=5"
                                  << "[last_region] x in %1 is \"ten\", not a whole number";
    QTest::newRow("a part missing") << "x=10\ny=10\nwidth=20"
                                    << "[last_region] height in %1 is \"\", not a whole number";
    QTest::newRow("beyond any screen")
        << "x=10\ny=40000\nwidth=20\nheight=5"
        << "[last_region] in %1 lies beyond the 32767 pixels a screen reaches";
}

// A last region kept in the settings file that cannot be used is called that, with the reason,
// not "none selected yet": from the command line and from the running program alike.
void TestPins::unusableLastRegionSaysWhy()
{
    QFETCH(QString, section);
    QFETCH(QString, why);
    QFile file(Settings::path());
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("[last_region]\n" + section + "\n").toUtf8());
    file.close();
    const QString wanted = "ondrava: the last region kept is unusable: " +
                           QString(why).replace("%1", Settings::path());
    QTemporaryDir dir;
    const Run run = ondrava({"--last-region", "--output", dir.filePath("x.png")});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(wanted), qPrintable(run.err));
    QVERIFY(!QFile::exists(dir.filePath("x.png")));
    QVERIFY(startApplication());
    QVERIFY(!AfxGetApp()->m_pMainWnd->CommandAction(ID_CAPTURE_LAST_REGION)->isEnabled());
    const Run handed = ondrava({"--last-region"});
    QCOMPARE(handed.status, 1);
    QVERIFY2(handed.err.contains(wanted), qPrintable(handed.err));
    AfxGetApp()->ExitInstance();
    QVERIFY(QFile::remove(Settings::path()));
}

void TestPins::pinOfAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pin.png");
    QVERIFY(picture().save(path));
    QVERIFY(startApplication());
    AfxGetApp()->m_strAppDir = QStringLiteral(ONDRAVA_BUILD_DIR); // the clipboard's helper
    QVERIFY(xdotool({"mousemove", "100", "100"}));
    QCOMPARE(ondrava({"--pin", path}).status, 0);
    QTRY_COMPARE(Pin::All().size(), 1);
    Pin *pin = Pin::All().first();
    QVERIFY(QTest::qWaitForWindowExposed(pin));
    // In the middle of the pointer's monitor, 1:1 inside its border, above other windows.
    QTRY_COMPARE(pin->geometry(), QRect(928 - 1, 516 - 1, 64 + 2, 48 + 2));
    QTRY_COMPARE(shown(pin), picture());
    QCOMPARE(screen(QRect(927, 515, 1, 1)).pixelColor(0, 0), kBorder);
    QTRY_VERIFY(hasState(pin, "_NET_WM_STATE_ABOVE"));
    QVERIFY(hasState(pin, "_NET_WM_STATE_SKIP_TASKBAR"));
    QVERIFY(hasState(pin, "_NET_WM_STATE_SKIP_PAGER"));

    // Dragged by the left button: it moves by the drag.
    QVERIFY(xdotool({"mousemove", "950", "530"}));
    QVERIFY(xdotool({"mousedown", "1"}));
    for (const int step : {20, 60, 100})
        QVERIFY(
            xdotool({"mousemove", QString::number(950 + step), QString::number(530 + step / 2)}));
    QVERIFY(xdotool({"mouseup", "1"}));
    QTRY_COMPARE(pin->geometry().topLeft(), QPoint(927 + 100, 515 + 50));
    QTRY_COMPARE(shown(pin), picture());

    // Two steps of the wheel double it, each pixel a sharp square, about the pointer: the pixel
    // under the pointer stays there.
    const QPoint pointer(1027 + 1 + 21, 565 + 1 + 17);
    QVERIFY(xdotool({"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}));
    QTest::qWait(200);
    const QColor under = screen(QRect(pointer, QSize(1, 1))).pixelColor(0, 0);
    QCOMPARE(under, picture().pixelColor(21, 17));
    QVERIFY(xdotool({"click", "4"}));
    QVERIFY(xdotool({"click", "4"}));
    QTRY_COMPARE(pin->Zoom(), 2.0);
    QTRY_COMPARE(pin->size(), QSize(128 + 2, 96 + 2));
    QTRY_COMPARE(shown(pin), picture().scaled(128, 96));
    QCOMPARE(screen(QRect(pointer, QSize(1, 1))).pixelColor(0, 0), under);

    // Ctrl+C copies the picture (at its own size), and it outlives the program; Esc closes it.
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(pin->isActiveWindow());
    QVERIFY(xdotool({"key", "ctrl+c"}));
    QTRY_VERIFY(QGuiApplication::clipboard()->ownsClipboard());
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_VERIFY(Pin::All().isEmpty());
    AfxGetApp()->ExitInstance();
    QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    QVERIFY(xclip.waitForFinished());
    QCOMPARE(pixelsOf(QImage::fromData(xclip.readAllStandardOutput())), picture());
    QVERIFY(takeClipboardFromTheHelper());
}

void TestPins::regionPinnedWhereItWasThenCapturedAgain()
{
    const QImage pattern = RootPattern::image(1920, 1080);
    const QRect region(300, 200, 200, 150);
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QVERIFY(xdotool({"mousemove", "1900", "1060"}));
    QVERIFY(xdotool({"key", "ctrl+shift+7"}));
    QTRY_VERIFY(frame->Flow().selecting() && frame->Flow().mode() == CaptureFlow::Mode::RegionPin);
    QTRY_COMPARE(AfxGetApp()->m_pView->Surface().size(), QSize(1920, 1080));
    QTRY_VERIFY(AfxGetApp()->m_pView->Selection().m_bDrawn);
    // The view reads where the pointer is when it takes the click: the pointer waits for it.
    QVERIFY(CaptureModeDriver::moveTo(region.left(), region.top()));
    QVERIFY(xdotool({"click", "1"}));
    QTRY_VERIFY(AfxGetApp()->m_pView->Selection().m_bStarted);
    QVERIFY(CaptureModeDriver::moveTo(region.right() + 1, region.bottom() + 1));
    QVERIFY(xdotool({"click", "1"}));
    // Pinned over what it captured, pixel for pixel; the document has no picture still.
    QTRY_COMPARE(Pin::All().size(), 1);
    Pin *pin = Pin::All().first();
    QVERIFY(QTest::qWaitForWindowExposed(pin));
    QTRY_COMPARE(pin->geometry(), region.adjusted(-1, -1, 1, 1));
    QTRY_COMPARE(shown(pin), pattern.copy(region));
    QVERIFY(!frame->Flow().selecting());
    QVERIFY(!AfxGetApp()->m_pDoc->m_bHasImage);

    // The region is kept: 上次区域 and --last-region take it again, without a selection.
    QCOMPARE(frame->Flow().lastRegion(), std::optional<QRect>(region));
    QCOMPARE(Settings::lastRegion(), std::optional<QRect>(region));
    Pin::CloseAll();
    QTRY_VERIFY(Pin::All().isEmpty());
    QTest::qWait(300);
    frame->UpdateCommandUI();
    QVERIFY(frame->CommandAction(ID_CAPTURE_LAST_REGION)->isEnabled());
    frame->OnCommand(ID_CAPTURE_LAST_REGION);
    QTRY_VERIFY(AfxGetApp()->m_pDoc->m_bHasImage);
    QCOMPARE(AfxGetApp()->m_pDoc->Picture(), pattern.copy(region));
    QTemporaryDir dir;
    const QString handed = dir.filePath("handed.png");
    QCOMPARE(ondrava({"--last-region", "--output", handed}).status, 0);
    QCOMPARE(pixelsOf(QImage(handed)), pattern.copy(region));
    // After a restart, from the settings file.
    AfxGetApp()->ExitInstance();
    const QString restarted = dir.filePath("restarted.png");
    QCOMPARE(ondrava({"--last-region", "--output", restarted}).status, 0);
    QCOMPARE(pixelsOf(QImage(restarted)), pattern.copy(region));
    // And pinned from the command line, where it lay.
    QProcess pinning;
    pinning.setProcessEnvironment(x11Environment());
    pinning.start(ONDRAVA_BINARY, {"--last-region", "--pin"});
    QVERIFY(QTest::qWaitFor(
        [&] { return screen(region.adjusted(-1, -1, 1, 1)).pixelColor(0, 0) == kBorder; }, 20000));
    QCOMPARE(screen(region), pattern.copy(region));
    pinning.terminate();
    QVERIFY(pinning.waitForFinished(20000));
}

// A pin of a picture larger than the screen, zoomed in as far as the wheel goes: its window stays
// within the screen and shows the picture around the pointer, each of its pixels a square of ten;
// the program's memory does not grow with the zoom.
void TestPins::zoomedPinStaysWithinTheScreen()
{
    // Each pixel tells where it is.
    const QImage large = placePicture({4000, 3000});
    QTemporaryDir dir;
    const QString path = dir.filePath("large.bmp");
    QVERIFY(large.save(path));
    QVERIFY(startApplication());
    const QPoint pointer(960, 540);
    QVERIFY(xdotool({"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}));
    QCOMPARE(ondrava({"--pin", path}).status, 0);
    QTRY_COMPARE(Pin::All().size(), 1);
    Pin *pin = Pin::All().first();
    QVERIFY(QTest::qWaitForWindowExposed(pin));
    const QRect desktop(0, 0, 1920, 1080);
    // 1:1, the screen's worth of it from its top-left corner.
    QTRY_COMPARE(pin->geometry(), desktop);
    QTRY_COMPARE(placeOf(screen(QRect(pointer, QSize(1, 1))).pixel(0, 0)), pointer);
    const auto resident = [] {
        QFile statm("/proc/self/statm");
        statm.open(QIODevice::ReadOnly);
        return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    };
    const qint64 before = resident();
    for (int step = 0; step < 12; ++step)
        QVERIFY(xdotool({"click", "4"}));
    QTRY_COMPARE(pin->Zoom(), 10.0);
    QTest::qWait(300);
    QCOMPARE(pin->geometry(), desktop);
    const QImage shown = screen(desktop);
    // The picture's pixel under the pointer stays there; about it, squares of ten pixels, one
    // picture pixel after another, across and down.
    QCOMPARE(placeOf(shown.pixel(pointer)), pointer);
    const auto runs = [&](QPoint from, QPoint step, int count) {
        QList<int> lengths{1};
        for (int i = 1; i < count; ++i) {
            const QPoint was = placeOf(shown.pixel(from + step * (i - 1)));
            const QPoint is = placeOf(shown.pixel(from + step * i));
            if (is == was)
                ++lengths.last();
            else if (is == was + step)
                lengths.append(1);
            else
                return QList<int>{-i};
        }
        return lengths.mid(1, lengths.size() - 2); // whole squares only
    };
    for (const QList<int> &lengths :
         {runs({0, pointer.y()}, {1, 0}, 1920), runs({pointer.x(), 0}, {0, 1}, 1080)}) {
        QVERIFY2(!lengths.isEmpty(), "no squares");
        for (const int length : lengths)
            QCOMPARE(length, 10);
    }
    QVERIFY2(resident() - before < (256 << 20),
             qPrintable(QString("%1 MB more").arg((resident() - before) >> 20)));
}

// 贴到屏幕 pins the picture with its marks where the view shows it; the pin stays when the frame
// steps aside, so a desktop capture shows it as the screen does.
void TestPins::documentPinnedWhereTheViewShowsIt()
{
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    installPicture(picture());
    Mark mark;
    mark.points = {QPointF(10, 10), QPointF(40, 30)};
    mark.colour = QColor(0, 0, 0);
    AfxGetApp()->m_pDoc->m_marks.push_back(mark);
    const QImage composed = AfxGetApp()->m_pDoc->Composed();
    QVERIFY(composed != picture());
    CPravikView *view = AfxGetApp()->m_pView;
    const QPoint corner = view->viewport()->mapToGlobal(view->PictureOrigin());
    frame->OnCommand(ID_CAPTURE_PIN);
    QCOMPARE(Pin::All().size(), 1);
    Pin *pin = Pin::All().first();
    QCOMPARE(pin->Picture(), composed);
    QTRY_COMPARE(pin->geometry().topLeft(), corner - QPoint(1, 1));
    QTRY_COMPARE(shown(pin), composed);
    // The frame steps aside for the capture; the pin does not.
    const QRect pinned = pin->geometry();
    frame->OnCommand(ID_CAPTURE_DESKTOP);
    QTRY_VERIFY(AfxGetApp()->m_pDoc->m_sizeImage.cx == 1920);
    QCOMPARE(AfxGetApp()->m_pDoc->Picture().copy(pinned.adjusted(1, 1, -1, -1)), composed);
    QVERIFY(pin->isVisible());
    // The program ends: its pins go with it.
    AfxGetApp()->m_pDoc->SetModifiedFlag(FALSE);
    AfxGetApp()->ExitInstance();
    QVERIFY(Pin::All().isEmpty());
}

QTEST_MAIN(TestPins)
#include "tst_pins.moc"
