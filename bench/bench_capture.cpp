// The desktop grab on 1920 x 1080 and 3840 x 2160 screens, beside memcpy of the same bytes and
// Qt's own QScreen::grabWindow(0), each size on a private X server (Xvfb) of its own.

#include "Baselines.h"
#include "PrivateXServer.h"
#include "RatioReporter.h"

#include "capture/CScreenCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstring>
#include <string>
#include <vector>

namespace {

void captureDesktopBench(benchmark::State &state)
{
    // A single capture object serves every iteration, so only the grab itself is timed.
    CScreenCapture capture;
    for (auto _ : state) {
        SIZE size;
        // Each grab makes a new bitmap that is freed in the same iteration. On failure the loop
        // stops with an error, and the ratio table skips that run.
        HBITMAP desktop = capture.CaptureDesktop(size);
        if (!desktop) {
            state.SkipWithError("the desktop could not be grabbed");
            break;
        }
        DeleteObject(desktop);
    }
}

void qtGrabBench(benchmark::State &state)
{
    // DoNotOptimize keeps the grab and its conversion from being discarded.
    for (auto _ : state)
        benchmark::DoNotOptimize(QGuiApplication::primaryScreen()->grabWindow(0).toImage());
}

int benchScreen(int argc, char **argv, int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    int result;
    {
        // The application exists only inside this block, so it is destroyed before benchScreen
        // returns.
        QGuiApplication app(argc, argv);
        std::string suffix = "/";
        suffix += size;
        // These are the bytes of a 32-bit frame, for example 1920 × 1080 × 4 = 8,294,400.
        const size_t bytes = size_t(width) * height * 4;
        auto reg = [](const std::string &name, auto fn) {
            benchmark::RegisterBenchmark(name.c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        reg("memcpy" + suffix, [bytes](benchmark::State &st) { memcpyBaseline(st, bytes); });
        reg("CaptureDesktop" + suffix, captureDesktopBench);
        reg("QScreenGrabWindow" + suffix, qtGrabBench);
        // With no baselines given, both grabs are compared with memcpy of the same size. Only
        // CaptureDesktop has a target, of at most 2.0 times memcpy.
        result = runWithRatios(argc, argv, {}, {{"CaptureDesktop", 2.0}});
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return forEachScreen(argc, argv, benchScreen);
}
