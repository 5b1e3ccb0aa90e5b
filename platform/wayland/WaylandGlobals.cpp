/*
 * Keeps a Wayland connection separate from Qt's and a live list of the registry's globals. connect
 * opens the display and attaches one registry listener that appends each announced global to
 * m_globals and passes it to announce. It then does a roundtrip, so the list is complete on
 * return. bind and follow bind from that list, and followers also hear of later globals and
 * removals through the listener. dispatchUntil is the waiting loop that roundtrip builds on;
 * dispatchReady serves callers that watch fd themselves.
 */
#include "WaylandGlobals.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <wayland-client.h>

std::unique_ptr<WaylandGlobals> WaylandGlobals::connect(int timeoutMs)
{
    std::unique_ptr<WaylandGlobals> globals(new WaylandGlobals);
    globals->m_display = wl_display_connect(nullptr);
    if (!globals->m_display)
        return nullptr;
    // Static and shared by every connection; the lambdas tell connections apart by the registry's
    // data pointer, which is the WaylandGlobals it belongs to.
    static const wl_registry_listener listener = {
        .global =
            [](void *data, wl_registry *, std::uint32_t name, const char *interface,
               std::uint32_t version) {
                auto *self = static_cast<WaylandGlobals *>(data);
                self->m_globals.push_back({name, interface, version});
                self->announce(self->m_globals.back());
            },
        .global_remove =
            [](void *data, wl_registry *, std::uint32_t name) {
                auto *self = static_cast<WaylandGlobals *>(data);
                const auto gone =
                    std::find_if(self->m_globals.begin(), self->m_globals.end(),
                                 [name](const Global &global) { return global.name == name; });
                if (gone == self->m_globals.end())
                    return;
                // Copied before erase, which invalidates gone; a removal for a name never recorded
                // was ignored just above.
                const std::string interface = gone->interface;
                self->m_globals.erase(gone);
                for (const Follower &follower : self->m_followers)
                    if (interface == follower.interface->name)
                        follower.removed(name);
            },
    };
    globals->m_registry = wl_display_get_registry(globals->m_display);
    wl_registry_add_listener(globals->m_registry, &listener, globals.get());
    // Every global announced in answer to the registry is in m_globals once the sync is answered;
    // on a timeout the unique_ptr's destruction disconnects.
    if (!globals->roundtrip(timeoutMs))
        return nullptr;
    return globals;
}

WaylandGlobals::~WaylandGlobals()
{
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void *WaylandGlobals::bindGlobal(const Global &global, const wl_interface &interface,
                                 std::uint32_t highest)
{
    // Example: an output offered at version 4 with highest 3 is bound at 3.
    return wl_registry_bind(m_registry, global.name, &interface,
                            std::min(global.version, highest));
}

void *WaylandGlobals::bindFirst(const wl_interface &interface, std::uint32_t highest,
                                std::uint32_t *bound)
{
    for (const Global &global : m_globals)
        if (global.interface == interface.name) {
            if (bound)
                *bound = std::min(global.version, highest);
            return bindGlobal(global, interface, highest);
        }
    if (bound)
        *bound = 0;
    return nullptr;
}

void WaylandGlobals::follow(const wl_interface &interface, std::uint32_t highest,
                            std::function<void(std::uint32_t, void *)> added,
                            std::function<void(std::uint32_t)> removed)
{
    m_followers.push_back({&interface, highest, std::move(added), std::move(removed)});
    const Follower &follower = m_followers.back();
    for (const Global &global : m_globals)
        if (global.interface == interface.name)
            follower.added(global.name, bindGlobal(global, interface, highest));
}

void WaylandGlobals::announce(const Global &global)
{
    for (const Follower &follower : m_followers)
        if (global.interface == follower.interface->name)
            follower.added(global.name, bindGlobal(global, *follower.interface, follower.highest));
}

bool WaylandGlobals::dispatchUntil(const std::function<bool()> &done, int timeoutMs)
{
    // A timeout of -1 gives a deadline that never expires, whose remainingTime is -1, which poll
    // takes as waiting without limit.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
        if (done())
            return true;
        // prepare_read fails while events are already queued; those are dispatched until the queue
        // is empty and this thread may read.
        while (wl_display_prepare_read(m_display) != 0)
            if (wl_display_dispatch_pending(m_display) < 0)
                return false;
        // Requests must be sent before waiting, or the compositor may never receive what it is to
        // answer.
        if (!flush()) {
            wl_display_cancel_read(m_display);
            return false;
        }
        pollfd readable = {wl_display_get_fd(m_display), POLLIN, 0};
        const int ready = poll(&readable, 1, int(deadline.remainingTime()));
        // Zero means the deadline passed; each path that leaves without reading cancels the
        // prepared read, as libwayland requires. An interrupted poll retries with the time left.
        if (ready <= 0) {
            wl_display_cancel_read(m_display);
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (wl_display_read_events(m_display) < 0)
            return false;
    }
}

bool WaylandGlobals::roundtrip(int timeoutMs)
{
    static const wl_callback_listener syncListener = {
        .done = [](void *data, wl_callback *, std::uint32_t) { *static_cast<bool *>(data) = true; },
    };
    bool synced = false;
    // The done event comes only after everything requested before the sync has been handled.
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &syncListener, &synced);
    const bool answered = dispatchUntil([&synced] { return synced; }, timeoutMs);
    // Destroyed on a timeout too, so a late done event cannot write to synced after this returns.
    wl_callback_destroy(callback);
    return answered;
}

bool WaylandGlobals::dispatchReady()
{
    // Reads only what is there (the connection's reads do not wait), then handles it.
    return !(wl_display_prepare_read(m_display) == 0 && wl_display_read_events(m_display) < 0) &&
           wl_display_dispatch_pending(m_display) >= 0 && flush();
}

bool WaylandGlobals::flush()
{
    // EAGAIN means the socket's buffer is full, not that the connection is lost; what was not sent
    // stays queued for the next flush.
    return wl_display_flush(m_display) >= 0 || errno == EAGAIN;
}

int WaylandGlobals::fd() const
{
    return wl_display_get_fd(m_display);
}
