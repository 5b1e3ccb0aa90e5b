// Quick capture as its user meets it. On a private 1920 x 1080 X server with openbox and the
// whole program, keys through XTest: Ctrl+Alt+A timed until the screen's centre shows dimmed
// (frame shown and minimised, five presses each, the first of the run included), and Return on a
// selection of the whole screen timed until the clipboard is the program's; beside them
// Flameshot's `flameshot gui` (its daemon running, on a session bus of its own) timed until its
// overlay changes the same pixel. On a private 3840 x 2160 X server, in this process: one
// pointer move while a pen stroke and while a rectangle is drawn in the overlay, painted.
// Budgets: 200 ms from the key, 100 ms to the clipboard, 2 ms a move.

#include "PrivateXServer.h"
#include "ProgramSession.h"
#include "RatioReporter.h"

#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "quick/QuickOverlay.h"
#include "tests/support/AppSession.h"
#include "tests/support/RootPattern.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr xcb_keysym_t kControl = 0xFFE3, kAlt = 0xFFE9, kEscape = 0xFF1B, kReturn = 0xFF0D;
// Where the screen is watched: its centre, away from the pointer and the windows.
constexpr int kX = 960, kY = 540;

// The screen back as it was (the overlay gone) after Esc.
bool leave(ProgramSession *session, uint32_t unchanged)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session->tap(kEscape);
    return session
        ->secondsUntil(ProgramSession::Clock::now(),
                       [&] { return session->pixel(kX, kY) == unchanged; })
        .has_value();
}

void keyToDimmedScreen(benchmark::State &state, ProgramSession *session, bool minimised)
{
    const uint32_t unchanged = session->pixel(kX, kY);
    for (auto _ : state) {
        if (!session->prepare(minimised)) {
            state.SkipWithError("the frame did not come back as it was");
            break;
        }
        const auto start = session->press({kControl, kAlt}, 'a');
        const std::optional<double> took =
            session->secondsUntil(start, [&] { return session->pixel(kX, kY) != unchanged; });
        session->release({kControl, kAlt}, 'a');
        if (!took || !leave(session, unchanged)) {
            state.SkipWithError("no dimmed screen within 5 s of the key, or it stayed");
            break;
        }
        state.SetIterationTime(*took);
    }
}

void returnToClipboard(benchmark::State &state, ProgramSession *session)
{
    const uint32_t unchanged = session->pixel(kX, kY);
    // The clipboard is taken from the program before each copy: by a window of the benchmark's.
    xcb_connection_t *c = session->connection();
    const xcb_window_t holder = xcb_generate_id(c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, holder, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> clipboard(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr), &free);
    if (!clipboard) {
        state.SkipWithError("no clipboard atom");
        return;
    }
    for (auto _ : state) {
        if (!session->prepare(false)) {
            state.SkipWithError("the frame did not come back as it was");
            break;
        }
        session->moveTo(100, 100);
        session->press({kControl, kAlt}, 'a');
        session->release({kControl, kAlt}, 'a');
        if (!session->secondsUntil(ProgramSession::Clock::now(),
                                   [&] { return session->pixel(kX, kY) != unchanged; })) {
            state.SkipWithError("no dimmed screen within 5 s of the key");
            break;
        }
        // A click outside every window takes the monitor: the whole screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session->click(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xcb_set_selection_owner(c, holder, clipboard->atom, XCB_CURRENT_TIME);
        xcb_flush(c);
        const auto start = session->press({}, kReturn);
        const std::optional<double> took = session->secondsUntil(start, [&] {
            const xcb_window_t owner = session->clipboardOwner();
            return owner != holder && owner != XCB_WINDOW_NONE;
        });
        session->release({}, kReturn);
        if (!took) {
            state.SkipWithError("the clipboard was not the program's within 5 s of Return");
            break;
        }
        state.SetIterationTime(*took);
        session->secondsUntil(ProgramSession::Clock::now(),
                              [&] { return session->pixel(kX, kY) == unchanged; });
    }
    xcb_destroy_window(c, holder);
}

void flameshotGui(benchmark::State &state, ProgramSession *session)
{
    const uint32_t unchanged = session->pixel(kX, kY);
    for (auto _ : state) {
        const auto start = ProgramSession::Clock::now();
        const pid_t gui = spawnProgram("flameshot", {"gui"});
        const std::optional<double> took =
            session->secondsUntil(start, [&] { return session->pixel(kX, kY) != unchanged; });
        const bool left = took && leave(session, unchanged);
        waitpid(gui, nullptr, 0);
        if (!left) {
            state.SkipWithError("no Flameshot overlay within 5 s, or it stayed");
            break;
        }
        state.SetIterationTime(*took);
    }
}

int wholeProgram(int argc, char **argv)
{
    ProgramSession session(ONDRAVA_BINARY);
    if (!session.ready()) {
        std::fprintf(stderr, "the program's frame did not appear on the private display\n");
        return 1;
    }
    RootPattern::paint(session.connection());
    // Flameshot's daemon, as its users run it, on a bus of its own: our program has none.
    const std::string bus = "unix:path=" + session.home().filePath("bus").toStdString();
    const std::string address = "--address=" + bus;
    const pid_t daemon = spawnProgram("dbus-daemon", {"--session", "--nofork", address.c_str()});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    const pid_t flameshot = spawnProgram("flameshot");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (const auto &[name, minimised] :
         {std::pair{"QuickKeyToDimmedScreen/frame_shown", false},
          std::pair{"QuickKeyToDimmedScreen/frame_minimised", true}})
        fivePresses(benchmark::RegisterBenchmark(name, keyToDimmedScreen, &session, minimised));
    fivePresses(benchmark::RegisterBenchmark("QuickReturnToClipboard/1920x1080", returnToClipboard,
                                             &session));
    fivePresses(
        benchmark::RegisterBenchmark("FlameshotGuiToOverlay/1920x1080", flameshotGui, &session));
    const int result = runWithRatios(
        argc, argv, {{"QuickKeyToDimmedScreen", "budget"}, {"QuickReturnToClipboard", "budget"}},
        {{"QuickKeyToDimmedScreen", 200e3}, {"QuickReturnToClipboard", 100e3}});
    endProgram(flameshot);
    endProgram(daemon);
    return result;
}

// One pointer move of a drag in the overlay over a 3840 x 2160 screenshot, and its paint.
void drawingMove(benchmark::State &state, unsigned tool)
{
    auto *overlay = new QuickOverlay(Screenshots::desktop(3840, 2160), {});
    overlay->Show();
    QCoreApplication::processEvents();
    overlay->Press({200, 150}, Qt::LeftButton, Qt::NoModifier);
    overlay->Move({3600, 2000}, Qt::LeftButton, Qt::NoModifier);
    overlay->Release({3600, 2000}, Qt::LeftButton, Qt::NoModifier);
    overlay->Command(tool);
    const QPoint centre(1920, 1080);
    overlay->Press(centre, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::processEvents();
    const QPoint corners[2] = {QPoint(2900, 1700), QPoint(2937, 1723)};
    const double radius = 700;
    int i = 0;
    for (auto _ : state) {
        const double angle = i * 4.0 / radius;
        const QPoint point = tool == ID_MARK_PEN ? centre + QPoint(int(radius * std::cos(angle)),
                                                                   int(radius * std::sin(angle)))
                                                 : corners[i & 1];
        ++i;
        overlay->Move(point, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    overlay->Command(unsigned(2)); // IDCANCEL: the overlay goes
    QCoreApplication::processEvents();
}

int inProcess(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!startApplication())
        return 1;
    for (const auto &[name, tool] :
         {std::pair{"QuickPenStrokeMove/3840x2160", ID_MARK_PEN},
          std::pair{"QuickDragRectangleMove/3840x2160", ID_MARK_RECTANGLE}})
        benchmark::RegisterBenchmark(name, drawingMove, tool)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    const int result = runWithRatios(
        argc, argv, {{"QuickPenStrokeMove", "budget"}, {"QuickDragRectangleMove", "budget"}},
        {{"QuickPenStrokeMove", 2000}, {"QuickDragRectangleMove", 2000}});
    AfxGetApp()->ExitInstance();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return forEachScreen(argc, argv, [](int argc, char **argv, int width, int) {
        return width == 1920 ? wholeProgram(argc, argv) : inProcess(argc, argv);
    });
}
