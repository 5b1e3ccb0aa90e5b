#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// A program as its user meets it on the private X server ($DISPLAY) with openbox: started with a
// home of its own (default settings, no session bus), its frame found, keys and clicks sent
// through XTest, and the screen and the windows' maps watched.
class ProgramSession {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgramSession(const char *program);
    ProgramSession(const ProgramSession &) = delete;
    ProgramSession &operator=(const ProgramSession &) = delete;
    ~ProgramSession();

    bool ready() const { return m_ready; }
    xcb_connection_t *connection() const { return m_c; }
    const QTemporaryDir &home() const { return m_home; }

    // The frame back from the last capture, and minimised if asked; then a moment for the
    // program to have heard of its state, and the events so far dropped.
    bool prepare(bool minimised);
    // Presses the keys `modifiers` (keysyms) and then `key`; the time `key` went down. Release
    // lets them go again, the last first.
    Clock::time_point press(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key);
    void release(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key);
    void tap(xcb_keysym_t key);
    void click(int button);
    void moveTo(int x, int y);
    // Seconds from `start` until `done`, asked every millisecond; none after 5 s.
    std::optional<double> secondsUntil(Clock::time_point start, const std::function<bool()> &done);
    // Whether a window covering the screen, out of the window manager's hands, has been mapped
    // since the last call (the events that say so are read here).
    bool coverMapped();
    // The pixel at (x, y) of the screen as it shows now.
    uint32_t pixel(int x, int y);
    // The program that owns the clipboard's selection now (its window); none for nobody.
    xcb_window_t clipboardOwner();

private:
    xcb_atom_t atom(const char *name);
    std::vector<uint32_t> property(xcb_window_t window, const char *name);
    // The program's managed window with the largest area: its frame.
    xcb_window_t frame();
    bool frameIn(uint32_t state);
    bool coversScreen(xcb_window_t window);
    xcb_keycode_t keycode(xcb_keysym_t keysym);
    void fake(uint8_t type, uint8_t detail);

    QTemporaryDir m_home;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_key_symbols_t *m_keys = nullptr;
    pid_t m_wm = -1;
    pid_t m_program = -1;
    bool m_ready = false;
};

// Starts `program` with `arguments`; its id, or -1.
pid_t spawnProgram(const char *program, std::initializer_list<const char *> arguments = {});
// Ends a program started so and waits for it.
void endProgram(pid_t pid);
