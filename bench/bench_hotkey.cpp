// The region hotkey as its user meets it: the whole program on a private X server with openbox,
// Ctrl+Shift+0 pressed through XTest, timed from the press until the frozen screen's cover is
// mapped; with the frame shown and with it minimised, five presses each, the first press of the
// run included. A right click ends each capture. Budget: median 250 ms, none over 400 ms (the
// 150 ms pause before the grab included).

#include "PrivateXServer.h"
#include "RatioReporter.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
template <class T> using Reply = std::unique_ptr<T, decltype(&free)>;

constexpr uint32_t kNormalState = 1, kIconicState = 3;

pid_t spawn(const char *program, const char *argument = nullptr)
{
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(argument), nullptr};
    pid_t pid = 0;
    return posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

void end(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// The program on the private display, and what the benchmark reads and presses there.
class Session {
public:
    Session()
    {
        // A home of its own: the default settings (and their hotkeys), no picture kept before.
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            setenv(variable, m_home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_RUNTIME_DIR", m_home.path().toLocal8Bit().constData(), 1);
        // No session bus: nothing starts one, and no Ondrava elsewhere takes our captures.
        setenv("DBUS_SESSION_BUS_ADDRESS",
               ("unix:path=" + m_home.filePath("no-bus").toStdString()).c_str(), 1);
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_keys = xcb_key_symbols_alloc(m_c);
        m_wm = spawn("openbox", "--sm-disable");
        if (!waitUntil([&] { return !property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }))
            return;
        m_program = spawn(ONDRAVA_BINARY);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_ready = m_program > 0 && waitUntil([&] { return frameIn(kNormalState); });
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session()
    {
        end(m_program);
        end(m_wm);
        if (m_keys)
            xcb_key_symbols_free(m_keys);
        xcb_disconnect(m_c);
    }

    bool ready() const { return m_ready; }

    // The frame back from the last capture, and minimised if asked; then a moment for the
    // program to have heard of its state.
    bool prepare(bool minimised)
    {
        if (!waitUntil([&] { return frameIn(kNormalState); }))
            return false;
        if (minimised) {
            xcb_client_message_event_t change{};
            change.response_type = XCB_CLIENT_MESSAGE;
            change.format = 32;
            change.window = frame();
            change.type = atom("WM_CHANGE_STATE");
            change.data.data32[0] = kIconicState;
            xcb_send_event(m_c, 0, m_root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&change));
            if (!waitUntil([&] { return frameIn(kIconicState); }))
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c))
            free(event);
        return true;
    }

    // Seconds from the hotkey's press until a window covering the screen is mapped.
    std::optional<double> pressHotkey()
    {
        const xcb_keycode_t control = keycode(0xFFE3), shift = keycode(0xFFE1), zero = keycode('0');
        fake(XCB_KEY_PRESS, control);
        fake(XCB_KEY_PRESS, shift);
        xcb_flush(m_c);
        const auto start = Clock::now();
        fake(XCB_KEY_PRESS, zero);
        xcb_flush(m_c);
        std::optional<double> took;
        while (!took && Clock::now() - start < std::chrono::seconds(5)) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_c);
            if (!event) {
                pollfd ready{xcb_get_file_descriptor(m_c), POLLIN, 0};
                poll(&ready, 1, 5);
                continue;
            }
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && map->override_redirect &&
                coversScreen(map->window))
                took = std::chrono::duration<double>(Clock::now() - start).count();
            free(event);
        }
        fake(XCB_KEY_RELEASE, zero);
        fake(XCB_KEY_RELEASE, shift);
        fake(XCB_KEY_RELEASE, control);
        xcb_flush(m_c);
        return took;
    }

    // A right click before the first point leaves region selection.
    void cancel()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fake(XCB_BUTTON_PRESS, 3);
        fake(XCB_BUTTON_RELEASE, 3);
        xcb_flush(m_c);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name),
                                  nullptr),
            &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::vector<uint32_t> property(xcb_window_t window, const char *name)
    {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr),
            &free);
        if (!reply || reply->format != 32)
            return {};
        const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        std::vector<uint32_t> read(size_t(xcb_get_property_value_length(reply.get()) / 4));
        std::copy_n(values, read.size(), read.begin());
        return read;
    }

    // The program's managed window with the largest area: its frame.
    xcb_window_t frame()
    {
        xcb_window_t best = XCB_WINDOW_NONE;
        int bestArea = 0;
        for (const uint32_t window : property(m_root, "_NET_CLIENT_LIST")) {
            const std::vector<uint32_t> pid = property(window, "_NET_WM_PID");
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr), &free);
            if (pid.empty() || pid[0] != uint32_t(m_program) || !geometry)
                continue;
            if (const int area = geometry->width * geometry->height; area > bestArea) {
                best = window;
                bestArea = area;
            }
        }
        return best;
    }

    bool frameIn(uint32_t state)
    {
        const xcb_window_t window = frame();
        const std::vector<uint32_t> wmState =
            window ? property(window, "WM_STATE") : std::vector<uint32_t>{};
        return !wmState.empty() && wmState[0] == state;
    }

    bool coversScreen(xcb_window_t window)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr), &free);
        return geometry && geometry->width == screen->width_in_pixels &&
               geometry->height == screen->height_in_pixels;
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(
            xcb_key_symbols_get_keycode(m_keys, keysym), &free);
        return codes ? codes.get()[0] : 0;
    }

    void fake(uint8_t type, uint8_t detail)
    {
        xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }

    template <class Predicate> bool waitUntil(Predicate done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    QTemporaryDir m_home;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_key_symbols_t *m_keys = nullptr;
    pid_t m_wm = -1;
    pid_t m_program = -1;
    bool m_ready = false;
};

void hotkeyToFrozenScreen(benchmark::State &state, Session *session, bool minimised)
{
    for (auto _ : state) {
        if (!session->prepare(minimised)) {
            state.SkipWithError("the frame did not come back as it was");
            break;
        }
        const std::optional<double> took = session->pressHotkey();
        if (!took) {
            state.SkipWithError("no cover within 5 s of the hotkey");
            break;
        }
        state.SetIterationTime(*took);
        session->cancel();
    }
}

} // namespace

int main(int argc, char **argv)
{
    PrivateXServer server("1920x1080x24");
    if (!server.running())
        return 1;
    Session session;
    if (!session.ready()) {
        std::fprintf(stderr, "the program's frame did not appear on the private display\n");
        return 1;
    }
    for (const auto &[name, minimised] :
         {std::pair{"HotkeyToFrozenScreen/frame_shown", false},
          std::pair{"HotkeyToFrozenScreen/frame_minimised", true}}) {
        benchmark::RegisterBenchmark(name, hotkeyToFrozenScreen, &session, minimised)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly()
            ->ComputeStatistics("max", [](const std::vector<double> &times) {
                return *std::max_element(times.begin(), times.end());
            });
    }
    return runWithRatios(argc, argv, {},
                         {{"HotkeyToFrozenScreen", 250e3}, {"HotkeyToFrozenScreen_max", 400e3}});
}
