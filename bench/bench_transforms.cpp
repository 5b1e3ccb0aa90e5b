// The image commands end to end on a 3840 x 2160 picture (new bitmap, mapping, the file image's
// copy), beside memcpy of the same bytes; the resize beside Qt's smooth scaling of the same
// picture to the same size.

#include "Baselines.h"
#include "RatioReporter.h"

#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"

#include <QApplication>
#include <cstring>
#include <vector>

namespace {

// Each pixel comes from its own x and y, so neighbouring pixels and rows differ. The top byte is
// forced to 0xFF, which makes every RGB32 pixel opaque.
QImage screenshotLike(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u);
    }
    return image;
}

// Replaces the document's picture: the old image is released, and a device-dependent bitmap made
// from `picture` is installed with the picture's size. m_image then receives its own CopyImage of
// that bitmap, so the document holds both the installed bitmap and a separate file image.
void install(const QImage &picture)
{
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    doc->ReleaseImage(TRUE);
    HBITMAP bitmap = Bitmap::fromImage(picture, Bitmap::Kind::DeviceDependent);
    doc->InstallImage(bitmap, {picture.width(), picture.height()});
    doc->m_image.Attach(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
}

void transformBench(benchmark::State &state, BOOL (CPravikDoc::*transform)())
{
    // The picture is installed once, outside the loop, so each iteration transforms the result of
    // the one before. The byte count stays the same even when a rotation turns 3840 x 2160 into
    // 2160 x 3840.
    install(screenshotLike(3840, 2160));
    for (auto _ : state)
        (AfxGetApp()->m_pDoc->*transform)();
}

void resizeBench(benchmark::State &state, QSize from, QSize to)
{
    const QImage picture = screenshotLike(from.width(), from.height());
    for (auto _ : state) {
        // ResizeImage changes the document's size, so the original picture is reinstalled before
        // every resize with the timer paused. Only the resize itself is measured.
        state.PauseTiming();
        install(picture);
        state.ResumeTiming();
        AfxGetApp()->m_pDoc->ResizeImage(to.width(), to.height());
    }
}

void qtScaleBench(benchmark::State &state, QSize from, QSize to)
{
    const QImage picture = screenshotLike(from.width(), from.height());
    // DoNotOptimize keeps the scaled copy from being thrown away unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            picture.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!startApplication())
        return 1;
    auto reg = [](const char *name, auto fn) {
        // Repeated, taken by the median: this machine's memory speed wanders from run to run.
        return benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    // The bytes of one 3840 x 2160 RGB32 picture: 33,177,600.
    const size_t bytes = size_t(3840) * 2160 * 4;
    reg("memcpy/3840x2160", [bytes](benchmark::State &s) { memcpyBaseline(s, bytes); });
    reg("RotateLeft/3840x2160",
        [](benchmark::State &s) { transformBench(s, &CPravikDoc::RotateLeft); });
    reg("RotateRight/3840x2160",
        [](benchmark::State &s) { transformBench(s, &CPravikDoc::RotateRight); });
    reg("FlipVertical/3840x2160",
        [](benchmark::State &s) { transformBench(s, &CPravikDoc::FlipVertical); });
    reg("FlipHorizontal/3840x2160",
        [](benchmark::State &s) { transformBench(s, &CPravikDoc::FlipHorizontal); });
    // Down halves each side and up doubles it; 1366 x 768 to 1920 x 1080 scales by about 1.41,
    // which is not a whole-number factor.
    const QSize big(3840, 2160), small(1920, 1080);
    reg("QtSmoothScale/down", [=](benchmark::State &s) { qtScaleBench(s, big, small); });
    reg("ResizeImage/down", [=](benchmark::State &s) { resizeBench(s, big, small); });
    reg("QtSmoothScale/up", [=](benchmark::State &s) { qtScaleBench(s, small, big); });
    reg("ResizeImage/up", [=](benchmark::State &s) { resizeBench(s, small, big); });
    const QSize laptop(1366, 768);
    reg("QtSmoothScale/up1366", [=](benchmark::State &s) { qtScaleBench(s, laptop, small); });
    reg("ResizeImage/up1366", [=](benchmark::State &s) { resizeBench(s, laptop, small); });
    // ResizeImage is paired with QtSmoothScale, and each command name gets a factor; both are
    // handed to runWithRatios.
    const int result = runWithRatios(argc, argv, {{"ResizeImage", "QtSmoothScale"}},
                                     {{"RotateLeft", 3.0},
                                      {"RotateRight", 3.0},
                                      {"FlipVertical", 2.0},
                                      {"FlipHorizontal", 2.0},
                                      {"ResizeImage", 1.2}});
    // The application is shut down only after every benchmark has run, since they all use its
    // document.
    AfxGetApp()->ExitInstance();
    return result;
}
