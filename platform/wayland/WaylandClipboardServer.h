#pragma once

#include "platform/desktop/ClipboardServer.h"

#include <QString>
#include <memory>

class WaylandGlobals;
struct wl_seat;

// The clipboard held for a picture on a Wayland connection of its own, without a window (the
// clipboard helper): the selection set through the compositor's data-control protocol
// (ext_data_control_v1, or wlroots' zwlr_data_control_v1), the only way for a program without a
// window to hold the clipboard there. It offers image/png and image/bmp.
class WaylandClipboardServer : public ClipboardServer {
public:
    WaylandClipboardServer();
    ~WaylandClipboardServer() override;

    void serve() override;

private:
    // Sets the selection: not where there is no compositor, it has no data control or it
    // did not give us the clipboard.
    bool claim(QString *why) override;
    // The objects of the offer, through whichever protocol the compositor has.
    struct Held {
        virtual ~Held() = default;
    };
    template <class Protocol> struct Selection;
    template <class Protocol> bool offer(typename Protocol::Manager *manager);
    // A program asked for the picture as `mimeType`, to be written down `fd`.
    void send(const char *mimeType, int fd);

    // Declared before what is bound on it, which goes first.
    std::unique_ptr<WaylandGlobals> m_globals;
    wl_seat *m_seat = nullptr;
    std::unique_ptr<Held> m_held;
    bool m_done = false; // another program has the clipboard, or the compositor took it back
};
