/*
 * Drives a program on an X display so that its answers can be timed. The constructor points the
 * home, config, state, cache and runtime folders at m_home's folder and the session bus at a
 * socket that is not there, starts openbox, then the program, and waits until the program's
 * largest window is in normal state. prepare() settles that window, iconified if asked, and drops
 * queued events. press, tap, click and moveTo then send XTest input, and secondsUntil times how
 * long it takes until a check such as coverMapped, pixel or clipboardOwner holds.
 */
#include "ProgramSession.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <xcb/xtest.h>

// Passed to posix_spawnp, so that children inherit the variables the constructor sets.
extern char **environ;

namespace {

// xcb replies are allocated with malloc and must be released with free.
template <class T> using Reply = std::unique_ptr<T, decltype(&free)>;

// WM_STATE values as the ICCCM defines them.
constexpr uint32_t kNormalState = 1, kIconicState = 3;

// Polls `done` every 10 ms for up to 10 s; false when time runs out.
template <class Predicate> bool waitUntil(Predicate done)
{
    const auto deadline = ProgramSession::Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (ProgramSession::Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// Looks `program` up in PATH, with itself as argv[0]; -1 when it cannot be started. The arguments
// are only read, so the casts only satisfy posix_spawnp's signature.
pid_t spawnProgram(const char *program, std::initializer_list<const char *> arguments)
{
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const char *argument : arguments)
        argv.push_back(const_cast<char *>(argument));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Asks the process to end and blocks until it has exited and been reaped; -1 from a failed spawn
// is skipped.
void endProgram(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// m_ready is set only at the end, so any early return leaves the session unready. The environment
// must be set before anything is spawned.
ProgramSession::ProgramSession(const char *program)
{
    // A home of its own: the default settings (and their hotkeys), no picture kept before.
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        setenv(variable, m_home.path().toLocal8Bit().constData(), 1);
    // What the program keeps in its runtime folder lands in the same temporary folder.
    setenv("XDG_RUNTIME_DIR", m_home.path().toLocal8Bit().constData(), 1);
    // No session bus: nothing starts one, and no Ondrava elsewhere takes our captures.
    setenv("DBUS_SESSION_BUS_ADDRESS",
           ("unix:path=" + m_home.filePath("no-bus").toStdString()).c_str(), 1);
    // Opens the display named by DISPLAY.
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    m_keys = xcb_key_symbols_alloc(m_c);
    m_wm = spawnProgram("openbox", {"--sm-disable"});
    // A window manager that has set _NET_SUPPORTING_WM_CHECK manages the program's window, which
    // is what gives it the WM_STATE and _NET_CLIENT_LIST entries that frameIn reads.
    if (!waitUntil([&] { return !property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }))
        return;
    m_program = spawnProgram(program);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notify on the root delivers the MapNotify events of top-level windows that
    // coverMapped looks for.
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    m_ready = m_program > 0 && waitUntil([&] { return frameIn(kNormalState); });
}

// Ends the program before its window manager.
ProgramSession::~ProgramSession()
{
    endProgram(m_program);
    endProgram(m_wm);
    if (m_keys)
        xcb_key_symbols_free(m_keys);
    xcb_disconnect(m_c);
}

// False when the window never reaches the asked state within 10 s.
bool ProgramSession::prepare(bool minimised)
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
        // ICCCM iconify request: a WM_CHANGE_STATE client message sent to the root for the window
        // manager.
        xcb_send_event(m_c, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&change));
        if (!waitUntil([&] { return frameIn(kIconicState); }))
            return false;
    }
    // After 300 ms, every event queued so far is dropped, so coverMapped reports only windows
    // mapped afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_c))
        free(event);
    return true;
}

// Modifiers go down and are flushed before the clock starts, so the time returned covers only
// `key`; every key stays down until release().
ProgramSession::Clock::time_point
ProgramSession::press(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key)
{
    for (const xcb_keysym_t modifier : modifiers)
        fake(XCB_KEY_PRESS, keycode(modifier));
    xcb_flush(m_c);
    const auto start = Clock::now();
    fake(XCB_KEY_PRESS, keycode(key));
    xcb_flush(m_c);
    return start;
}

// Lets go of `key` first, then the modifiers in reverse order of press.
void ProgramSession::release(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key)
{
    fake(XCB_KEY_RELEASE, keycode(key));
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        fake(XCB_KEY_RELEASE, keycode(*modifier));
    xcb_flush(m_c);
}

void ProgramSession::tap(xcb_keysym_t key)
{
    press({}, key);
    release({}, key);
}

// Presses and releases `button` wherever the pointer is.
void ProgramSession::click(int button)
{
    fake(XCB_BUTTON_PRESS, uint8_t(button));
    fake(XCB_BUTTON_RELEASE, uint8_t(button));
    xcb_flush(m_c);
}

// Moves the pointer to root coordinates (x, y).
void ProgramSession::moveTo(int x, int y)
{
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(x), int16_t(y),
                        0);
    xcb_flush(m_c);
}

// Checks every 1 ms until 5 s after `start`, not after the call: with `start` 40 ms ago and `done`
// true 80 ms later, the answer is 0.12.
std::optional<double> ProgramSession::secondsUntil(Clock::time_point start,
                                                   const std::function<bool()> &done)
{
    while (Clock::now() - start < std::chrono::seconds(5)) {
        if (done())
            return std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// Consumes every queued event; true when any was the mapping of a screen-sized override-redirect
// window. The 0x7F mask clears the bit that marks sent events.
bool ProgramSession::coverMapped()
{
    bool mapped = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
        const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && map->override_redirect &&
            coversScreen(map->window))
            mapped = true;
        free(event);
    }
    return mapped;
}

// Reads one pixel of the root window and keeps the low 24 bits; 0 when there is no reply or fewer
// than 4 bytes of data.
uint32_t ProgramSession::pixel(int x, int y)
{
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(m_c,
                            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(x),
                                          int16_t(y), 1, 1, ~0u),
                            nullptr),
        &free);
    if (!reply || xcb_get_image_data_length(reply.get()) < 4)
        return 0;
    uint32_t value;
    std::memcpy(&value, xcb_get_image_data(reply.get()), 4);
    return value & 0xFFFFFF;
}

// The owner of the CLIPBOARD selection, or none when the request fails.
xcb_window_t ProgramSession::clipboardOwner()
{
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom("CLIPBOARD")),
                                      nullptr),
        &free);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// Creates the atom when it does not exist yet; none when the request fails.
xcb_atom_t ProgramSession::atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads up to 1024 32-bit units; empty for any other format or a failed request.
std::vector<uint32_t> ProgramSession::property(xcb_window_t window, const char *name)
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

// The largest window in _NET_CLIENT_LIST whose _NET_WM_PID is the program's, so a smaller dialog
// is not taken for it; none when there is no such window.
xcb_window_t ProgramSession::frame()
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

// Compares the first WM_STATE value; false when the window or the property is missing.
bool ProgramSession::frameIn(uint32_t state)
{
    const xcb_window_t window = frame();
    const std::vector<uint32_t> wmState =
        window ? property(window, "WM_STATE") : std::vector<uint32_t>{};
    return !wmState.empty() && wmState[0] == state;
}

// Only the size is compared with the first screen's, not the position.
bool ProgramSession::coversScreen(xcb_window_t window)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr), &free);
    return geometry && geometry->width == screen->width_in_pixels &&
           geometry->height == screen->height_in_pixels;
}

// The first keycode for `keysym`, or 0 when it has none.
xcb_keycode_t ProgramSession::keycode(xcb_keysym_t keysym)
{
    std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(
        xcb_key_symbols_get_keycode(m_keys, keysym), &free);
    return codes ? codes.get()[0] : 0;
}

// XTest input at the current time, not aimed at any window or position.
void ProgramSession::fake(uint8_t type, uint8_t detail)
{
    xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}
