/*
 * Qt Test cases for the GDI-style bitmap layer: selecting objects into contexts, creating and
 * copying bitmaps, GetObject, the row layout of GetDIBits, LocalAlloc, and resampling through
 * DrawDibDraw and StretchDib::resample. Canvas supplies a context with a bitmap. The pattern
 * canvases read back as blue 0x80, green equal to the row and red equal to the column.
 * resizeThroughDib repeats the resize path: rows read with GetDIBits, then stretched by
 * DrawDibDraw. Its output is checked against referenceWeights, a double-precision model of area
 * averaging when shrinking and bilinear interpolation when enlarging, to within one level per
 * channel.
 */
#include "Canvas.h"

#include "platform/gdi/StretchDib.h"

#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <latch>
#include <cstring>
#include <vector>

// Bitmap objects and their selection, copies, descriptions, device-independent rows and the
// stretch-a-DIB service.
class TestBitmaps : public QObject {
    Q_OBJECT

private slots:
    void selectionFollowsWindowsRules();
    void creationRefusesImpossibleSizes();
    void copyImageIsAlwaysItsOwnBitmap();
    void getObjectDescribesTheBitmap();
    void getDIBitsRowsBottomUpAndPadded_data();
    void getDIBitsRowsBottomUpAndPadded();
    void getDIBitsPartialAndRejected();
    void localAllocZeroFills();
    void stretchDibAveragesWhenShrinking();
    void stretchDibKeepsFlatColoursAndEdges();
    void drawDibDrawKeepsRowOrder();
    void largePicturesSplitAcrossThreadsAsOnOne_data();
    void largePicturesSplitAcrossThreadsAsOnOne();
    void stretchDibMatchesReference_data();
    void stretchDibMatchesReference();
    void stretchDibEnlargesBothWaysAsTheReference();
};

void TestBitmaps::selectionFollowsWindowsRules()
{
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(a, 8, 8);
    // A new memory context holds a 1 x 1 stock bitmap, which selecting displaces.
    HGDIOBJ stock = SelectObject(a, bitmap);
    QVERIFY(stock && stock != bitmap);
    BITMAP bm;
    GetObject(stock, sizeof bm, &bm);
    QCOMPARE(bm.bmWidth, 1);
    // One bitmap, one context at a time; and it cannot be deleted while selected.
    QCOMPARE(SelectObject(b, bitmap), nullptr);
    QVERIFY(!DeleteObject(bitmap));
    // Selecting the stock bitmap back returns the 8 x 8 bitmap and frees it, so context b can now
    // take it.
    QCOMPARE(SelectObject(a, stock), static_cast<HGDIOBJ>(bitmap));
    QVERIFY(SelectObject(b, bitmap));
    // Deleting a context leaves what it held usable.
    QVERIFY(DeleteDC(b));
    // With b gone, the bitmap can be selected again.
    QVERIFY(SelectObject(a, bitmap));
    // Deselected first, since a selected bitmap refuses deletion.
    SelectObject(a, stock);
    QVERIFY(DeleteObject(bitmap));
    QVERIFY(DeleteObject(stock)); // stock objects ignore deletion
    // The stock bitmap still selects after DeleteObject was called on it.
    QVERIFY(SelectObject(a, stock));
    QVERIFY(DeleteDC(a));
}

void TestBitmaps::creationRefusesImpossibleSizes()
{
    HDC dc = CreateCompatibleDC(nullptr);
    // Zero and negative sides are refused, and so is 100000 x 100000, which is 10^10 pixels.
    for (const QSize size : {QSize(0, 10), QSize(10, 0), QSize(-1, 5), QSize(100000, 100000)})
        QCOMPARE(CreateCompatibleBitmap(dc, size.width(), size.height()), nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    QVERIFY(bitmap);
    QCOMPARE(bitmap->image().pixel(2, 1), 0xFF000000u); // starts black
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void TestBitmaps::copyImageIsAlwaysItsOwnBitmap()
{
    Canvas c = Canvas::pattern(7, 5);
    // Every flag value gives a new bitmap; LR_COPYRETURNORG does not hand back the original.
    for (const UINT flags : {0u, LR_COPYRETURNORG, LR_CREATEDIBSECTION}) {
        HBITMAP copy = CopyImage(c.bitmap(), IMAGE_BITMAP, 0, 0, flags);
        QVERIFY(copy && copy != c.bitmap());
        QCOMPARE(copy->image(), c.image());
        // Writing into the copy leaves the source unchanged, so the copy owns its own pixels.
        copy->image().setPixel(0, 0, 0xFF123456u);
        QVERIFY(c.at(0, 0) != 0xFF123456u);
        BITMAP bm;
        GetObject(copy, sizeof bm, &bm);
        // Only a DIB-section copy reports a pointer to its bits.
        QCOMPARE(bm.bmBits != nullptr, flags == LR_CREATEDIBSECTION);
        QVERIFY(DeleteObject(copy));
    }
    QCOMPARE(CopyImage(c.bitmap(), 1 /* an icon */, 0, 0, 0), nullptr);
}

void TestBitmaps::getObjectDescribesTheBitmap()
{
    Canvas c(101, 10);
    BITMAP bm;
    // A null buffer asks only for the size of the description; a buffer one byte short gets
    // nothing.
    QCOMPARE(GetObject(c.bitmap(), 0, nullptr), int(sizeof(BITMAP)));
    QCOMPARE(GetObject(c.bitmap(), sizeof bm - 1, &bm), 0);
    QCOMPARE(GetObject(c.bitmap(), sizeof bm, &bm), int(sizeof(BITMAP)));
    QCOMPARE(bm.bmType, 0);
    QCOMPARE(bm.bmWidth, 101);
    QCOMPARE(bm.bmHeight, 10);
    // 101 pixels at 4 bytes each is 404; 32-bit rows already end on a 4-byte boundary.
    QCOMPARE(bm.bmWidthBytes, 404);
    QCOMPARE(int(bm.bmPlanes), 1);
    QCOMPARE(int(bm.bmBitsPixel), 32);
    // A compatible bitmap gives no bits pointer, unlike the DIB-section copy above.
    QCOMPARE(bm.bmBits, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    // A pen is not a bitmap, so nothing is written.
    QCOMPARE(GetObject(pen, sizeof bm, &bm), 0);
    DeleteObject(pen);
}

// A BI_RGB header with no colour table; a positive height means bottom-up rows, a negative one
// top-down.
static BITMAPINFO header(int width, int height, int bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bits);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

void TestBitmaps::getDIBitsRowsBottomUpAndPadded_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("rowBytes");
    QTest::addColumn<bool>("topDown");
    // 101 pixels at 3 bytes is 303, padded to 304, the next multiple of 4.
    QTest::newRow("24-bit, 101 wide") << 24 << 304 << false;
    QTest::newRow("32-bit, 101 wide") << 32 << 404 << false;
    QTest::newRow("24-bit top-down") << 24 << 304 << true;
}

void TestBitmaps::getDIBitsRowsBottomUpAndPadded()
{
    QFETCH(int, bits);
    QFETCH(int, rowBytes);
    QFETCH(bool, topDown);
    Canvas c = Canvas::pattern(101, 10);
    BITMAPINFO info = header(101, topDown ? -10 : 10, bits);
    // A null bits pointer only fills biSizeImage and returns the line count.
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 0, 10, nullptr, &info, DIB_RGB_COLORS), 10);
    QCOMPARE(int(info.bmiHeader.biSizeImage), rowBytes * 10);
    // Prefilled with 0xEE, so any pad or alpha byte left unwritten shows up.
    std::vector<unsigned char> buffer(info.bmiHeader.biSizeImage, 0xEE);
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 0, 10, buffer.data(), &info, DIB_RGB_COLORS), 10);
    const int bytesPerPixel = bits / 8;
    for (int stored = 0; stored < 10; ++stored) {
        // Bottom-up storage puts picture row 9 first; top-down keeps picture order.
        const int y = topDown ? stored : 9 - stored;
        const unsigned char *row = buffer.data() + stored * rowBytes;
        for (int x = 0; x < 101; ++x) {
            const unsigned char *p = row + x * bytesPerPixel;
            QCOMPARE(int(p[0]), 0x80); // blue
            QCOMPARE(int(p[1]), y);    // green
            QCOMPARE(int(p[2]), x);    // red
            if (bits == 32)
                QCOMPARE(int(p[3]), 0);
        }
        // For 24 bits, byte 303 of each row is padding and must be zero.
        for (int pad = 101 * bytesPerPixel; pad < rowBytes; ++pad)
            QCOMPARE(int(row[pad]), 0);
    }
}

void TestBitmaps::getDIBitsPartialAndRejected()
{
    Canvas c = Canvas::pattern(4, 6);
    BITMAPINFO info = header(4, 6, 32);
    // 24 pixels: 4 columns by 6 rows.
    std::vector<QRgb> rows(24, 0);
    // Scan lines 2..4 from the bottom are picture rows 3, 2, 1; asking past the top is cut.
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 2, 3, rows.data(), &info, DIB_RGB_COLORS), 3);
    // The first line returned is picture row 6 - 1 - 2 = 3; rows[8] starts the third line, picture
    // row 1.
    QCOMPARE(int(qGreen(rows[0])), 3);
    QCOMPARE(int(qGreen(rows[8])), 1);
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 4, 10, rows.data(), &info, DIB_RGB_COLORS), 2);
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 6, 1, rows.data(), &info, DIB_RGB_COLORS), 0);
    BITMAPINFO palette = header(4, 6, 8);
    // An 8-bit palette format is refused, and so is a width that differs from the bitmap's.
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 0, 6, rows.data(), &palette, DIB_RGB_COLORS), 0);
    BITMAPINFO wrongWidth = header(5, 6, 32);
    QCOMPARE(GetDIBits(c.dc(), c.bitmap(), 0, 6, rows.data(), &wrongWidth, DIB_RGB_COLORS), 0);
}

void TestBitmaps::localAllocZeroFills()
{
    auto *block = static_cast<unsigned char *>(LocalAlloc(LPTR, 40 + 1024));
    QVERIFY(block);
    // LPTR asks for a zero-filled block; every byte is checked.
    for (int i = 0; i < 40 + 1024; ++i)
        QCOMPARE(int(block[i]), 0);
    // LocalFree returns null when the block is released.
    QCOMPARE(LocalFree(block), nullptr);
}

void TestBitmaps::stretchDibAveragesWhenShrinking()
{
    // A one-pixel checkerboard halved is flat grey, not a pattern picked from every other pixel.
    QImage board(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            board.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    // Each output pixel covers two black and two white inputs, so it averages to about 127.5.
    const QImage half = StretchDib::resample(board, QSize(32, 16));
    QCOMPARE(half.size(), QSize(32, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            QVERIFY(qAbs(qGray(half.pixel(x, y)) - 128) <= 1);
}

void TestBitmaps::stretchDibKeepsFlatColoursAndEdges()
{
    // Top row red, bottom row blue, white between.
    QImage picture(10, 12, QImage::Format_RGB32);
    picture.fill(0xFFFFFFFFu);
    for (int x = 0; x < 10; ++x) {
        picture.setPixel(x, 0, 0xFFFF0000u);
        picture.setPixel(x, 11, 0xFF0000FFu);
    }
    // Shrinking, enlarging, the same size, and 1 x 1; a 1 x 1 result is checked only for its size.
    for (const QSize size : {QSize(3, 5), QSize(7, 4), QSize(23, 31), QSize(10, 12), QSize(1, 1)}) {
        const QImage out = StretchDib::resample(picture, size);
        QCOMPARE(out.size(), size);
        if (size.height() >= 3) {
            const QRgb top = out.pixel(0, 0), bottom = out.pixel(0, size.height() - 1);
            // The edge rows keep their full colour and are not washed towards white by the rows
            // next to them.
            QVERIFY(qRed(top) == 255 && qBlue(top) < 255);
            QVERIFY(qBlue(bottom) == 255 && qRed(bottom) < 255);
            // Flat white stays exactly white wherever it is the only colour around.
            if (size.height() >= 12)
                QCOMPARE(out.pixel(size.width() / 2, size.height() / 2), 0xFFFFFFFFu);
        }
    }
    // A zero width gives a null image.
    QVERIFY(StretchDib::resample(picture, QSize(0, 4)).isNull());
}

void TestBitmaps::drawDibDrawKeepsRowOrder()
{
    // The resize path: rows read bottom-up with GetDIBits, stretched onto a new bitmap.
    Canvas src = Canvas::pattern(6, 4);
    BITMAPINFO info = header(6, 4, 32);
    // A first call with no buffer learns biSizeImage for the allocation.
    GetDIBits(src.dc(), src.bitmap(), 0, 4, nullptr, &info, DIB_RGB_COLORS);
    std::vector<unsigned char> rows(info.bmiHeader.biSizeImage);
    QCOMPARE(GetDIBits(src.dc(), src.bitmap(), 0, 4, rows.data(), &info, DIB_RGB_COLORS), 4);
    HDRAWDIB dd = DrawDibOpen();
    QCOMPARE(DrawDibRealize(dd, src.dc(), TRUE), 0u);
    Canvas same(6, 4, 0xFF000000u);
    // A same-size draw equal to the source shows the bottom-up rows land in the right order.
    QVERIFY(DrawDibDraw(dd, same.dc(), 0, 0, 6, 4, &info.bmiHeader, rows.data(), 0, 0, 6, 4,
                        DDF_BACKGROUNDPAL));
    QCOMPARE(same.image(), src.image());
    Canvas bigger(12, 8, 0xFF000000u);
    QVERIFY(DrawDibDraw(dd, bigger.dc(), 0, 0, 12, 8, &info.bmiHeader, rows.data(), 0, 0, 6, 4,
                        DDF_BACKGROUNDPAL));
    // At double size, each corner keeps its source corner's colour.
    QCOMPARE(bigger.at(0, 0), src.at(0, 0));
    QCOMPARE(bigger.at(11, 7), src.at(5, 3));
    BITMAPINFO palette = header(6, 4, 8);
    // An 8-bit header is refused.
    QVERIFY(
        !DrawDibDraw(dd, bigger.dc(), 0, 0, 12, 8, &palette.bmiHeader, rows.data(), 0, 0, 6, 4, 0));
    QVERIFY(DrawDibClose(dd));
}

// The resize path: the rows GetDIBits reads from `src`, and those rows stretched by DrawDibDraw
// onto a new bitmap of `to`.
static std::pair<std::vector<unsigned char>, QImage> resizeThroughDib(Canvas &src, QSize to,
                                                                       int bits)
{
    // Two GetDIBits calls: the first sizes the buffer, the second reads the rows.
    const QSize from = src.image().size();
    BITMAPINFO info = header(from.width(), from.height(), bits);
    GetDIBits(src.dc(), src.bitmap(), 0, UINT(from.height()), nullptr, &info, DIB_RGB_COLORS);
    std::vector<unsigned char> rows(info.bmiHeader.biSizeImage);
    GetDIBits(src.dc(), src.bitmap(), 0, UINT(from.height()), rows.data(), &info, DIB_RGB_COLORS);
    // Prefilled black, so output the stretch never painted stays black and can be seen.
    Canvas out(to.width(), to.height(), 0xFF000000u);
    HDRAWDIB dd = DrawDibOpen();
    DrawDibDraw(dd, out.dc(), 0, 0, to.width(), to.height(), &info.bmiHeader, rows.data(), 0, 0,
                from.width(), from.height(), 0);
    DrawDibClose(dd);
    // copy() gives the result its own pixels, separate from out, which ends with this function.
    return {rows, out.image().copy()};
}

void TestBitmaps::largePicturesSplitAcrossThreadsAsOnOne_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<int>("bits");
    // Odd widths and heights, so rows and columns don't divide evenly; one case each for 32-bit
    // rows, 24-bit rows and enlarging.
    QTest::newRow("halving, 32-bit rows") << QSize(1600, 1002) << QSize(800, 501) << 32;
    QTest::newRow("shrinking, 24-bit rows") << QSize(1601, 1003) << QSize(1000, 700) << 24;
    QTest::newRow("enlarging") << QSize(900, 601) << QSize(1500, 1100) << 32;
}

// The resize path on pictures big enough to be split across threads: the rows GetDIBits writes
// and the stretched picture are the same as when everything runs on one thread, which it does
// when called from a pool thread.
void TestBitmaps::largePicturesSplitAcrossThreadsAsOnOne()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(int, bits);
    Canvas src(from.width(), from.height());
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            src.image().setPixel(x, y, qRgb(x * 7 + y * 3, (x ^ y) * 5, x * y));
    auto resize = [&] { return resizeThroughDib(src, to, bits); };
    // This run is on the test's own thread; the one below runs on a pool thread.
    const auto split = resize();
    std::pair<std::vector<unsigned char>, QImage> single;
    // The latch holds the test until the pool task has stored its result.
    std::latch done(1);
    QThreadPool::globalInstance()->start([&] {
        single = resize();
        done.count_down();
    });
    done.wait();
    QVERIFY(split.first == single.first);
    QCOMPARE(split.second, single.second);
    // The last pixel is not the black fill, so the stretch reached the far corner.
    QVERIFY(split.second.pixel(to.width() - 1, to.height() - 1) != 0xFF000000u);
}

void TestBitmaps::stretchDibMatchesReference_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("vertical");
    // Shrinks down to a single pixel, and enlargements up to 4096; each on columns and on rows.
    const std::pair<int, int> factors[] = {{3840, 1920}, {3840, 1000}, {3840, 7}, {3840, 10},
                                           {3840, 1},    {1920, 5},    {100, 1000}, {100, 4096}};
    for (const auto &[from, to] : factors)
        for (const bool vertical : {false, true})
            QTest::addRow("%d to %d %s", from, to, vertical ? "rows" : "columns")
                << from << to << vertical;
}

// Weights of output pixel i along one axis, in doubles: the area it covers when shrinking, the two
// input pixels whose centres surround its centre when enlarging.
static std::vector<std::pair<int, double>> referenceWeights(int from, int to, int i)
{
    std::vector<std::pair<int, double>> w;
    const double scale = double(from) / to;
    // Shrinking: output i covers inputs from i*scale to (i+1)*scale, each weighted by its overlap
    // over scale. For 3840 to 1000 (scale 3.84), pixel 0 takes inputs 0 to 2 at 1/3.84 each and
    // input 3 at 0.84/3.84.
    if (to < from) {
        const double start = i * scale, end = (i + 1) * scale;
        for (int j = int(start); j < from && j < end; ++j)
            w.push_back({j, (std::min(end, j + 1.0) - std::max(start, double(j))) / scale});
        return w;
    }
    // Enlarging: the output centre mapped into input space and clamped to the edges. For 100 to
    // 1000, i = 10 gives pos 0.55: input 0 weighs 0.45 and input 1 weighs 0.55.
    const double pos = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
    const int left = int(pos);
    w.push_back({left, 1 - (pos - left)});
    // At the last input there is no right neighbour, so only the left weight is kept.
    if (left + 1 < from)
        w.push_back({left + 1, pos - left});
    return w;
}

// Bright noise along one axis, resized along that axis only: every output channel is within one
// level of the exact average or interpolation, and every pixel keeps 0xFF in its fourth byte.
void TestBitmaps::stretchDibMatchesReference()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, vertical);
    // A strip only three pixels wide across the axis that is resized.
    const int across = 3;
    const QSize inSize = vertical ? QSize(across, from) : QSize(from, across);
    const QSize outSize = vertical ? QSize(across, to) : QSize(to, across);
    Canvas src(inSize.width(), inSize.height());
    quint32 seed = 12345;
    // A linear congruential step that returns the top 8 bits of the seed.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24);
    };
    for (int y = 0; y < inSize.height(); ++y)
        for (int x = 0; x < inSize.width(); ++x)
            src.image().setPixel(x, y, qRgb(next() | 0x80, next(), next() | 0xF0));
    const QImage out = resizeThroughDib(src, outSize, 32).second;
    QCOMPARE(out.size(), outSize);
    for (int i = 0; i < to; ++i) {
        const auto weights = referenceWeights(from, to, i);
        for (int k = 0; k < across; ++k) {
            double want[3] = {};
            for (const auto &[j, w] : weights) {
                const QRgb p = vertical ? src.at(k, j) : src.at(j, k);
                want[0] += w * qRed(p);
                want[1] += w * qGreen(p);
                want[2] += w * qBlue(p);
            }
            const QPoint at = vertical ? QPoint(k, i) : QPoint(i, k);
            const QRgb got = out.pixel(at);
            const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
            // One level of slack allows for rounding the exact weighted sum.
            for (int c = 0; c < 3; ++c)
                if (std::abs(channels[c] - want[c]) > 1.0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 channel %3: %4, want %5")
                                         .arg(at.x()).arg(at.y()).arg(c).arg(channels[c])
                                         .arg(want[c])));
            // Byte 3 of each 32-bit output pixel must be 0xFF.
            QCOMPARE(out.constScanLine(at.y())[at.x() * 4 + 3], uchar(0xFF));
        }
    }
}

// Both axes at once, by factors that are not whole numbers, as a resize up of a screenshot is:
// within one level of the separable bilinear reference.
void TestBitmaps::stretchDibEnlargesBothWaysAsTheReference()
{
    // Scales of about 1.75 on both axes.
    const QSize from(137, 77), to(240, 135);
    Canvas src(from.width(), from.height());
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            src.image().setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, x ^ y));
    const QImage out = resizeThroughDib(src, to, 32).second;
    for (int j = 0; j < to.height(); ++j) {
        const auto rows = referenceWeights(from.height(), to.height(), j);
        for (int i = 0; i < to.width(); ++i) {
            const auto columns = referenceWeights(from.width(), to.width(), i);
            double want[3] = {};
            // The product of the row and column weights gives the separable bilinear value.
            for (const auto &[y, wy] : rows)
                for (const auto &[x, wx] : columns) {
                    const QRgb p = src.at(x, y);
                    want[0] += wy * wx * qRed(p);
                    want[1] += wy * wx * qGreen(p);
                    want[2] += wy * wx * qBlue(p);
                }
            const QRgb got = out.pixel(i, j);
            const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
            for (int c = 0; c < 3; ++c)
                if (std::abs(channels[c] - want[c]) > 1.0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 channel %3: %4, want %5")
                                         .arg(i).arg(j).arg(c).arg(channels[c]).arg(want[c])));
            QCOMPARE(out.constScanLine(j)[i * 4 + 3], uchar(0xFF));
        }
    }
    // Every instruction set this machine has gives the same pixels (a width that leaves a tail).
    const QImage picture = src.image().copy();
    // Three sizes, including 139 x 300; the Baseline and Best kernels must give identical images.
    for (const QSize size : {to, QSize(241, 135), QSize(139, 300)})
        QCOMPARE(StretchDib::resample(picture, size, StretchDib::Orientation::AsIs,
                                      PixelKernels::Simd::Baseline),
                 StretchDib::resample(picture, size, StretchDib::Orientation::AsIs,
                                      PixelKernels::Simd::Best));
}

// Runs with a core application only, with no GUI.
QTEST_GUILESS_MAIN(TestBitmaps)
#include "tst_bitmaps.moc"
