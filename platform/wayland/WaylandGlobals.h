#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

// A connection of our own to the Wayland compositor, beside Qt's, and the globals it offers
// there: bound on request at the highest version both sides know, and those that come and go
// (outputs) followed. The overlay layer, the screen copy and the clipboard helper each speak on
// one. Waits for the compositor are bounded, so a compositor that stops answering stops nothing.
class WaylandGlobals {
public:
    // Connected to the compositor of WAYLAND_DISPLAY, its globals known; null where none
    // answers within `timeoutMs`.
    static std::unique_ptr<WaylandGlobals> connect(int timeoutMs);
    // Whatever was bound on it goes before.
    ~WaylandGlobals();
    WaylandGlobals(const WaylandGlobals &) = delete;
    WaylandGlobals &operator=(const WaylandGlobals &) = delete;

    wl_display *display() const { return m_display; }

    // The first global of `interface` bound at the lower of its version and `highest`, that
    // version in `bound`; null (and 0) where the compositor has none.
    template <class T>
    T *bind(const wl_interface &interface, std::uint32_t highest, std::uint32_t *bound = nullptr)
    {
        return static_cast<T *>(bindFirst(interface, highest, bound));
    }
    // Each global of `interface`, bound at the lower of its version and `highest`, as `added`
    // hears of it: those there now at once, later ones as they come; `removed` hears the
    // registry's name of one that has gone (which the follower then destroys).
    void follow(const wl_interface &interface, std::uint32_t highest,
                std::function<void(std::uint32_t name, void *bound)> added,
                std::function<void(std::uint32_t name)> removed);

    // Reads and handles the compositor's events until `done` (false when the connection failed
    // or `timeoutMs` passed first; -1 waits as long as it takes).
    bool dispatchUntil(const std::function<bool()> &done, int timeoutMs);
    // Waits until the compositor has handled everything asked so far.
    bool roundtrip(int timeoutMs);
    // Handles what the compositor has sent without waiting for more (when its socket is
    // readable); false when the connection is lost.
    bool dispatchReady();
    // Sends what is waiting to go; false when the connection is lost.
    bool flush();
    // The connection's socket, to be told when it is readable.
    int fd() const;

private:
    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };
    struct Follower {
        const wl_interface *interface;
        std::uint32_t highest;
        std::function<void(std::uint32_t, void *)> added;
        std::function<void(std::uint32_t)> removed;
    };

    WaylandGlobals() = default;
    void *bindFirst(const wl_interface &interface, std::uint32_t highest, std::uint32_t *bound);
    void *bindGlobal(const Global &global, const wl_interface &interface, std::uint32_t highest);
    void announce(const Global &global);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    std::vector<Global> m_globals;
    std::vector<Follower> m_followers;
};
