// The region hotkey as its user meets it: the whole program on a private X server with openbox,
// Ctrl+Shift+0 pressed through XTest, timed from the press until the frozen screen's cover is
// mapped; with the frame shown and with it minimised, five presses each, the first press of the
// run included. A right click ends each capture. Budget: median 250 ms, none over 400 ms (the
// 150 ms pause before the grab included).

#include "PrivateXServer.h"
#include "ProgramSession.h"
#include "RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

void hotkeyToFrozenScreen(benchmark::State &state, ProgramSession *session, bool minimised)
{
    for (auto _ : state) {
        if (!session->prepare(minimised)) {
            state.SkipWithError("the frame did not come back as it was");
            break;
        }
        // Ctrl+Shift+0, timed until the frozen screen's cover is mapped.
        const auto start = session->press({0xFFE3, 0xFFE1}, '0');
        const std::optional<double> took =
            session->secondsUntil(start, [session] { return session->coverMapped(); });
        session->release({0xFFE3, 0xFFE1}, '0');
        if (!took) {
            state.SkipWithError("no cover within 5 s of the hotkey");
            break;
        }
        state.SetIterationTime(*took);
        // A right click before the first point leaves region selection.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session->click(3);
    }
}

} // namespace

int main(int argc, char **argv)
{
    PrivateXServer server("1920x1080x24");
    if (!server.running())
        return 1;
    ProgramSession session(ONDRAVA_BINARY);
    if (!session.ready()) {
        std::fprintf(stderr, "the program's frame did not appear on the private display\n");
        return 1;
    }
    for (const auto &[name, minimised] :
         {std::pair{"HotkeyToFrozenScreen/frame_shown", false},
          std::pair{"HotkeyToFrozenScreen/frame_minimised", true}}) {
        fivePresses(benchmark::RegisterBenchmark(name, hotkeyToFrozenScreen, &session, minimised));
    }
    return runWithRatios(argc, argv, {},
                         {{"HotkeyToFrozenScreen", 250e3}, {"HotkeyToFrozenScreen_max", 400e3}});
}
