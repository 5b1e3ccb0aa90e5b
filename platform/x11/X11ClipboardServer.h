#pragma once

#include "platform/desktop/ClipboardServer.h"

#include <QString>
#include <chrono>
#include <map>
#include <utility>
#include <xcb/xcb.h>


// The CLIPBOARD selection held for a picture on a connection of its own, without a window of
// Qt's (the clipboard helper): it answers TARGETS, TIMESTAMP, image/png and image/bmp; data
// larger than one request goes in pieces (INCR, ICCCM 2.7.2), and other programs are answered
// while such a transfer runs.
class X11ClipboardServer : public ClipboardServer {
public:
    X11ClipboardServer();
    ~X11ClipboardServer() override;

    void serve() override;

private:
    // Takes the selection for a window of our own: not where there is no display, or another
    // program's claim came later.
    bool claim(QString *why) override;
    // A piece-by-piece transfer under way: the requestor deletes the property, we write the
    // next piece; a piece of length zero ends it.
    struct Transfer {
        QByteArray data;
        xcb_atom_t type;
        qsizetype sent = 0;
        std::chrono::steady_clock::time_point lastPiece;
    };

    // The server time now: the time stamp of a property change on our own window.
    xcb_timestamp_t serverTime();
    // Answers one SelectionRequest: the data, the start of a transfer in pieces, or a refusal.
    void answer(const xcb_selection_request_event_t &request);
    // The requestor deleted the property: the next piece, or the empty one that ends the
    // transfer.
    void sendPiece(const xcb_property_notify_event_t &change);

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_timestamp = 0, m_incr = 0, m_imagePng = 0,
               m_imageBmp = 0;
    xcb_timestamp_t m_acquired = 0;
    // By requestor window and property.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> m_transfers;
};
