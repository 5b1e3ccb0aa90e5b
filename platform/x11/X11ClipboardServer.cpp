/*
 * Holds the CLIPBOARD selection on its own X connection and window and hands out the encoded
 * picture. claim() must run first: it connects, interns the atoms, and takes the selection with a
 * real server time. serve() then handles events until another owner clears the selection: it
 * answers requests, writes INCR pieces as requestors delete the property, and drops transfers
 * whose requestor window is destroyed. Transfers are keyed by requestor window and property, so
 * several can run at once, and any that go quiet for longer than kStalledTransfer are pruned while
 * the loop is idle.
 */
#include "X11ClipboardServer.h"

#include "Xcb.h"

#include <algorithm>
#include <cstdlib>
#include <poll.h>

namespace {

// A requestor that has not taken a piece for this long has stopped or gone: its transfer ends.
constexpr auto kStalledTransfer = std::chrono::seconds(10);

} // namespace

X11ClipboardServer::X11ClipboardServer() = default;

// m_c stays set even after a failed connect, so that connection is released too.
X11ClipboardServer::~X11ClipboardServer()
{
    if (m_c)
        xcb_disconnect(m_c);
}

xcb_timestamp_t X11ClipboardServer::serverTime()
{
    // A zero-length append leaves WM_NAME unchanged but still produces a PropertyNotify, which
    // carries the server's time.
    xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(m_c);
    // Blocks until that notify arrives and discards any other events before it; if the connection
    // breaks, the wait returns null and CurrentTime results.
    while (xcb_generic_event_t *event = xcb_wait_for_event(m_c)) {
        const bool mine = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        const xcb_timestamp_t time =
            mine ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
        std::free(event);
        if (mine)
            return time;
    }
    return XCB_CURRENT_TIME;
}

bool X11ClipboardServer::claim(QString *why)
{
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c)) {
        *why = QStringLiteral("no X display to reach");
        return false;
    }
    m_window = createPropertyWindow(m_c);
    m_clipboard = internAtom(m_c, "CLIPBOARD");
    m_targets = internAtom(m_c, "TARGETS");
    m_timestamp = internAtom(m_c, "TIMESTAMP");
    m_incr = internAtom(m_c, "INCR");
    m_imagePng = internAtom(m_c, "image/png");
    m_imageBmp = internAtom(m_c, "image/bmp");
    // A real time is used, not CurrentTime; it is the owner time that TIMESTAMP requests are
    // answered with.
    m_acquired = serverTime();
    xcb_set_selection_owner(m_c, m_window, m_clipboard, m_acquired);
    // Setting the owner has no reply, so reading the owner back is the only way to tell that the
    // claim held.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr));
    if (!owner || owner->owner != m_window) {
        *why = QStringLiteral("another program took the clipboard at the same time");
        return false;
    }
    xcb_flush(m_c);
    return true;
}

void X11ClipboardServer::answer(const xcb_selection_request_event_t &request)
{
    // Whole properties up to what one request carries; larger data in pieces.
    const qsizetype largest = qsizetype(xcb_get_maximum_request_length(m_c)) * 4 - 64;
    // A requestor that names no property gets the answer in the target atom's property.
    xcb_atom_t property = request.property ? request.property : request.target;
    const xcb_window_t to = request.requestor;
    if (request.target == m_targets) {
        const xcb_atom_t offered[] = {m_targets, m_timestamp, m_imagePng, m_imageBmp};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, to, property, XCB_ATOM_ATOM, 32, 4,
                            offered);
    } else if (request.target == m_timestamp) {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, to, property, XCB_ATOM_INTEGER, 32, 1,
                            &m_acquired);
    } else if (request.target == m_imagePng || request.target == m_imageBmp) {
        const QByteArray &bytes =
            m_encodings.get(request.target == m_imagePng ? ClipboardEncodings::Format::Png
                                                         : ClipboardEncodings::Format::Bmp);
        // No bytes in this format means the request is refused with property None.
        if (bytes.isEmpty()) {
            property = XCB_ATOM_NONE;
        } else if (bytes.size() <= largest) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, to, property, request.target, 8,
                                uint32_t(bytes.size()), bytes.constData());
        } else {
            // Hear the requestor delete the property (and go away) before telling it.
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            // Selects events on the requestor's window for our own connection only, so its deletes
            // and its destruction reach serve().
            xcb_change_window_attributes(m_c, to, XCB_CW_EVENT_MASK, &events);
            // The INCR value is a lower bound on the size, here the exact byte count.
            const uint32_t lowerBound = uint32_t(bytes.size());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, to, property, m_incr, 32, 1,
                                &lowerBound);
            // A new request to the same window and property replaces any transfer already under
            // way there.
            m_transfers[{to, property}] =
                Transfer{bytes, request.target, 0, std::chrono::steady_clock::now()};
        }
    } else {
        property = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = to;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // Sent with no event mask, which delivers it only to the client that created the requestor
    // window.
    xcb_send_event(m_c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
}

void X11ClipboardServer::sendPiece(const xcb_property_notify_event_t &change)
{
    const auto found = m_transfers.find({change.window, change.atom});
    // Only deletions of a property with a transfer under way count; our own NewValue writes also
    // arrive here and are ignored.
    if (change.state != XCB_PROPERTY_DELETE || found == m_transfers.end())
        return;
    Transfer &t = found->second;
    // Pieces of up to 1 MiB: 2.5 MiB goes as 1, 1 and 0.5 MiB, followed by the empty piece.
    const qsizetype n = std::min<qsizetype>(1 << 20, t.data.size() - t.sent);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, change.window, change.atom, t.type, 8,
                        uint32_t(n), t.data.constData() + t.sent);
    t.sent += n;
    t.lastPiece = std::chrono::steady_clock::now();
    // The entry is erased only after the zero-length piece, the one that tells the requestor the
    // data is complete.
    if (n == 0)
        m_transfers.erase(found);
}

void X11ClipboardServer::serve()
{
    // Until another program has the clipboard: then the picture is no longer to be had, and
    // transfers under way end with it.
    for (bool cleared = false; !cleared && !xcb_connection_has_error(m_c);) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_c);
        if (!event) {
            const auto now = std::chrono::steady_clock::now();
            // Stalled transfers are pruned only when no event is waiting.
            std::erase_if(m_transfers, [now](const auto &t) {
                return now - t.second.lastPiece > kStalledTransfer;
            });
            pollfd ready{xcb_get_file_descriptor(m_c), POLLIN, 0};
            // With no transfers, waits without limit; otherwise wakes each second so stalled ones
            // can be pruned.
            poll(&ready, 1, m_transfers.empty() ? -1 : 1000);
            continue;
        }
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_CLEAR:
            cleared = true;
            break;
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
            break;
        case XCB_PROPERTY_NOTIFY:
            sendPiece(*reinterpret_cast<xcb_property_notify_event_t *>(event));
            break;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            // The key's first element is the requestor window, so every transfer to a destroyed
            // window ends.
            std::erase_if(m_transfers, [gone](const auto &t) { return t.first.first == gone; });
            break;
        }
        }
        std::free(event);
        // Property writes and notifies queued while handling the event are sent here.
        xcb_flush(m_c);
    }
}
