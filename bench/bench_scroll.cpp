// Scrolling capture's stitching on a 1920 x 1080 area with a header, a footer and a scroll
// bar, over a page of numbered lines of text: one frame added at a time (the first pair apart,
// which learns the bands), and a 20,000 px picture built whole.
//
// The picture may take at most as long to stitch as the scrolling that shows its frames, so
// that the whole capture takes at most twice the scrolling alone. Content cannot move faster
// than the screen shows it: each step of the scroll takes at least a frame of a 60 Hz screen,
// so the budget of Build20000 is its number of frames times 1/60 s.

#include "RatioReporter.h"

#include "scroll/Stitcher.h"
#include "tests/support/ScrollingPage.h"

#include <QApplication>
#include <algorithm>

namespace {

const ScrollingPage::Layout area{1920, 1080, 48, 32, 15};

const QImage &page()
{
    static const QImage page = ScrollingPage::page(area.width, 960);
    return page;
}

// The last offset stitching reaches: the page's end, or the height limit.
int lastOffset()
{
    return std::min(page().height() - area.content(), Stitcher::DefaultHeightLimit - area.height);
}

// Frames of the page by `step` after a first pair, each added in an iteration; the frames are
// drawn outside the timing.
void stitchFrame(benchmark::State &state, int step)
{
    Stitcher stitcher;
    int offset = 0;
    auto restart = [&] {
        stitcher = Stitcher();
        stitcher.add(ScrollingPage::frame(page(), area, 0));
        stitcher.add(ScrollingPage::frame(page(), area, step));
        offset = step;
    };
    restart();
    for (auto _ : state) {
        state.PauseTiming();
        if (offset + step > lastOffset())
            restart();
        offset += step;
        const QImage frame = ScrollingPage::frame(page(), area, offset);
        state.ResumeTiming();
        if (stitcher.add(frame) != Stitcher::Step::Added) {
            state.SkipWithError(qPrintable(stitcher.reason()));
            break;
        }
    }
}

// The first two frames, from which the bands are learnt.
void learnBands(benchmark::State &state, int step)
{
    const QImage first = ScrollingPage::frame(page(), area, 0);
    const QImage second = ScrollingPage::frame(page(), area, step);
    for (auto _ : state) {
        Stitcher stitcher;
        stitcher.add(first);
        if (stitcher.add(second) != Stitcher::Step::Added) {
            state.SkipWithError(qPrintable(stitcher.reason()));
            break;
        }
    }
}

int framesOf20000(int step)
{
    return 1 + (Stitcher::DefaultHeightLimit - area.height + step - 1) / step;
}

// Every frame of a scroll by `step` until the picture is 20,000 px tall, and the picture.
void build20000(benchmark::State &state, int step)
{
    for (auto _ : state) {
        Stitcher stitcher;
        Stitcher::Step result = Stitcher::Step::Added;
        for (int offset = 0; result == Stitcher::Step::Added; offset += step) {
            state.PauseTiming();
            const QImage frame = ScrollingPage::frame(page(), area, offset);
            state.ResumeTiming();
            result = stitcher.add(frame);
        }
        if (result != Stitcher::Step::LimitReached)
            state.SkipWithError(qPrintable(stitcher.reason()));
        benchmark::DoNotOptimize(stitcher.takePicture());
    }
    state.counters["frames"] = framesOf20000(step);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    page();
    auto reg = [](const char *name, auto fn) {
        return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const int step : {37, 360}) {
        const std::string name = "StitchFrame/" + std::to_string(step) + "px";
        reg(name.c_str(), [step](benchmark::State &s) { stitchFrame(s, step); })
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    reg("LearnBands/37px", [](benchmark::State &s) { learnBands(s, 37); });
    const int step = 120;
    reg("Build20000/120px", [step](benchmark::State &s) { build20000(s, step); })->Iterations(3);
    return runWithRatios(
        argc, argv, {},
        {{"StitchFrame", 5000.0}, {"Build20000/120px", framesOf20000(step) * 1e6 / 60}});
}
