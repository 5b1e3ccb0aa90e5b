// One pointer move of region selection on 1920 x 1080 and 3840 x 2160 screens: the old crosshair
// or outline and label erased and the new one drawn (and before the first click the outline of
// the window under the pointer), the colour read, the pixel-info window
// updated with its magnifier, and what changed painted to the screen. Its cost should follow
// width + height, not the area.

#include "PrivateXServer.h"
#include "RatioReporter.h"

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "tests/support/AppSession.h"
#include "view/CPravikView.h"

#include <QApplication>

namespace {

// Alternates between two pointer positions far apart, so that every move draws everything.
void pointerMove(benchmark::State &state, bool started)
{
    CPravikView *view = AfxGetApp()->m_pView;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (started)
        view->Selection().OnLButtonDown({w / 8, h / 8});
    const POINT points[2] = {{w / 2, h / 2}, {w / 2 + 37, h / 2 + 23}};
    int i = 0;
    for (auto _ : state) {
        view->Selection().OnMouseMove(points[i++ & 1]);
        // The changed strips and the info window reach the screen too.
        QCoreApplication::processEvents();
    }
    if (started)
        view->Selection().OnRButtonDown();
}

// Before the first click, over a desktop of cascaded windows: within one window (the outline
// stays), or leaving one window for another at every move (one outline and label taken away and
// another drawn, besides the crosshair).
void pointerMoveSnapping(benchmark::State &state, bool across)
{
    CPravikView *view = AfxGetApp()->m_pView;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    std::vector<QRect> windows; // topmost first
    for (int k = 0; k < 30; ++k)
        windows.push_back(QRect(k * w / 60, k * h / 60, w / 2, h / 2));
    view->Selection().SetWindowsToSnap(windows);
    const POINT within[2] = {{w / 8, h / 8}, {w / 8 + 37, h / 8 + 23}};
    const POINT acrossWindows[2] = {{w / 8, h / 8}, {w * 9 / 10, h * 9 / 10}};
    const POINT *points = across ? acrossWindows : within;
    int i = 0;
    for (auto _ : state) {
        view->Selection().OnMouseMove(points[i++ & 1]);
        QCoreApplication::processEvents();
    }
    state.counters["outlined"] = view->Selection().OutlinedWindow().isEmpty() ? 0 : 1;
}

int benchScreen(int argc, char **argv, int width, int height)
{
    QApplication app(argc, argv);
    if (!startApplication())
        return 1;
    AfxGetApp()->m_pMainWnd->Flow().begin(CaptureFlow::Mode::Region);
    QCoreApplication::processEvents();
    std::string suffix = "/";
    suffix += std::to_string(width) + "x" + std::to_string(height);
    // Repeated, taken by the median: the X server shares the two cores with us.
    benchmark::RegisterBenchmark(("PointerMoveCrosshair" + suffix).c_str(), pointerMove, false)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("PointerMoveOutline" + suffix).c_str(), pointerMove, true)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("PointerMoveInAWindow" + suffix).c_str(), pointerMoveSnapping,
                                 false)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("PointerMoveToAnotherWindow" + suffix).c_str(),
                                 pointerMoveSnapping, true)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    const int result = runWithRatios(argc, argv, {},
                                     {{"PointerMoveCrosshair/3840x2160", 1000},
                                      {"PointerMoveOutline/3840x2160", 1000},
                                      {"PointerMoveInAWindow/3840x2160", 1000},
                                      {"PointerMoveToAnotherWindow/3840x2160", 1000}});
    AfxGetApp()->ExitInstance();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return forEachScreen(argc, argv, benchScreen);
}
