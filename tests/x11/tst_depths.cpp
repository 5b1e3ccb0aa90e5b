#include "app/CPravikApp.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/AppSession.h"

#include <QTest>
#include <memory>
#include <vector>

// The desktop grab on screens whose pixels are not 32-bit B, G, R, X words: 16-bit 5-6-5 and
// 30-bit 10-10-10 colour. The test script runs this on Xvfb servers of those depths. Known pixel
// values are put on the root window in the server's own format; the grab must give each as the
// 8-bit colour the hand-worked table says.
class TestDepths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startApplication()); }
    void cleanupTestCase() { AfxGetApp()->ExitInstance(); }
    void desktopGrabConvertsThePixels();
};

struct Sample {
    uint32_t pixel; // in the server's format
    QRgb colour;    // what the grab must give
};

void TestDepths::desktopGrabConvertsThePixels()
{
    xcb_connection_t *c = x11Connection();
    QVERIFY(c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<Sample> samples;
    int bytesPerPixel = 4;
    if (screen->root_depth == 16) {
        // 5-bit and 6-bit channels widened by repeating their bits.
        bytesPerPixel = 2;
        samples = {{0xF800, qRgb(255, 0, 0)},       {0x07E0, qRgb(0, 255, 0)},
                   {0x001F, qRgb(0, 0, 255)},       {0xFFFF, qRgb(255, 255, 255)},
                   {0x8410, qRgb(0x84, 0x82, 0x84)}, {0x0841, qRgb(0x08, 0x08, 0x08)},
                   {0x0000, qRgb(0, 0, 0)}};
    } else if (screen->root_depth == 30) {
        // 10-bit channels keep their top 8 bits; red is the highest.
        samples = {{0x3FF00000u, qRgb(255, 0, 0)},
                   {0x000FFC00u, qRgb(0, 255, 0)},
                   {0x000003FFu, qRgb(0, 0, 255)},
                   {0x200u << 20 | 0x1FFu << 10 | 0x3u, qRgb(0x80, 0x7F, 0x00)},
                   {0x3FFFFFFFu, qRgb(255, 255, 255)}};
    } else {
        QSKIP("runs on 16- and 30-bit screens");
    }
    // A band of 16 x 16 blocks, one per sample, put on the root's background.
    const int block = 16, w = block * int(samples.size()), h = block;
    std::vector<uchar> rows(size_t(w) * h * size_t(bytesPerPixel));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(rows.data() + (size_t(y) * w + x) * size_t(bytesPerPixel),
                        &samples[size_t(x / block)].pixel, size_t(bytesPerPixel));
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels,
                      screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(h), 0, 0, 0,
                  screen->root_depth, uint32_t(rows.size()), rows.data());
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &background);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    SIZE size{};
    HBITMAP desktop = AfxGetApp()->m_capture.CaptureDesktop(size);
    QVERIFY(desktop);
    QCOMPARE(QSize(size.cx, size.cy), QSize(screen->width_in_pixels, screen->height_in_pixels));
    const QImage &grabbed = desktop->image();
    for (size_t i = 0; i < samples.size(); ++i) {
        const QPoint at(int(i) * block + block / 2, block / 2);
        QCOMPARE(QString::number(grabbed.pixel(at), 16), QString::number(samples[i].colour, 16));
        QCOMPARE(grabbed.constScanLine(at.y())[at.x() * 4 + 3], uchar(0xFF));
    }
    DeleteObject(desktop);
}

QTEST_MAIN(TestDepths)
#include "tst_depths.moc"
