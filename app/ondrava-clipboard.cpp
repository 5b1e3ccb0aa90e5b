// Keeps a copied picture on the clipboard after Ondrava has exited, when no clipboard manager
// took it: serves the picture as image/png and image/bmp until another program takes the
// clipboard. Started detached, with a file that holds the raw pixels (32-bit little-endian width
// and height, then the rows of B, G, R, X bytes), which it removes once read. Each encoding is
// made the first time a program asks for it, so the program exits at once whatever the picture.
// Standard output hears "ok" once the clipboard is ours with the picture, or why it is not; then
// it is closed, so that whoever started us knows the truth and need wait no longer.
//
// On X11 it owns the CLIPBOARD selection; data larger than one request goes in pieces (INCR,
// ICCCM 2.7.2), and other programs are answered while such a transfer runs. On Wayland
// (`--wayland`) it sets the selection through the compositor's data-control protocol
// (ext_data_control_v1, or wlroots' zwlr_data_control_v1), the only way for a program without a
// window to hold the clipboard there.

#include "platform/framework/PngWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <utility>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include "ext-data-control-v1-client-protocol.h"
#include "platform/x11/Xcb.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// Tells whoever started us how it went, once; standard output is closed after it.
void report(const char *outcome)
{
    static bool told = false;
    if (std::exchange(told, true))
        return;
    const std::string line = std::string(outcome) + "\n";
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
}

// The pixels of the file at `path`, which is removed whatever it holds.
QImage readPixels(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        file.remove();
        return {};
    }
    uint32_t size[2] = {};
    QImage image;
    // No more pixels than a bitmap may have (2^28).
    if (file.read(reinterpret_cast<char *>(size), sizeof size) == sizeof size && size[0] &&
        size[1] && uint64_t(size[0]) * size[1] <= uint64_t(1) << 28) {
        image = QImage(int(size[0]), int(size[1]), QImage::Format_RGB32);
        if (!image.isNull() &&
            file.read(reinterpret_cast<char *>(image.bits()), image.sizeInBytes()) !=
                image.sizeInBytes())
            image = QImage();
    }
    file.remove();
    return image;
}

// The server time now: the time stamp of a property change on our own window.
xcb_timestamp_t serverTime(xcb_connection_t *c, xcb_window_t window)
{
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const bool mine = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
        const xcb_timestamp_t time =
            mine ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
        free(event);
        if (mine)
            return time;
    }
    return XCB_CURRENT_TIME;
}

// A piece-by-piece transfer under way: the requestor deletes the property, we write the next
// piece; a piece of length zero ends it.
struct Transfer {
    QByteArray data;
    xcb_atom_t type;
    qsizetype sent = 0;
    std::chrono::steady_clock::time_point lastPiece;
};

// The encodings, each made when first asked for; empty when it cannot be made.
class Encodings {
public:
    enum class Format { Png, Bmp };
    explicit Encodings(const QImage &picture) : m_picture(picture) {}
    const QByteArray &get(Format format)
    {
        QByteArray &bytes = format == Format::Png ? m_png : m_bmp;
        if (bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!(format == Format::Png ? PngWriter::write(m_picture, &buffer)
                                        : m_picture.save(&buffer, "BMP")))
                bytes.clear();
        }
        return bytes;
    }

private:
    const QImage &m_picture;
    QByteArray m_png, m_bmp;
};

// One of the data-control protocols: ext_data_control_v1, or wlroots' zwlr_data_control_v1,
// which has the same requests and events in the same order (so one set of numbers serves both).
struct DataControl {
    const wl_interface *manager, *device, *source;
};
const DataControl kExtDataControl = {&ext_data_control_manager_v1_interface,
                                     &ext_data_control_device_v1_interface,
                                     &ext_data_control_source_v1_interface};
const DataControl kWlrDataControl = {&zwlr_data_control_manager_v1_interface,
                                     &zwlr_data_control_device_v1_interface,
                                     &zwlr_data_control_source_v1_interface};
static_assert(EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE ==
                  ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE &&
              EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE ==
                  ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE &&
              EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION ==
                  ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION &&
              EXT_DATA_CONTROL_SOURCE_V1_OFFER == ZWLR_DATA_CONTROL_SOURCE_V1_OFFER &&
              EXT_DATA_CONTROL_OFFER_V1_DESTROY == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY);

struct WaylandClipboard {
    const DataControl *protocol = nullptr;
    wl_proxy *manager = nullptr;
    wl_proxy *seat = nullptr;
    Encodings *encodings = nullptr;
    bool done = false;
};

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 1000);
        } else if (n < 0 && errno != EINTR) {
            return; // the pasting program went away
        }
    }
}

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *clipboard = static_cast<WaylandClipboard *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !clipboard->seat) {
        clipboard->seat =
            static_cast<wl_proxy *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else {
        for (const DataControl *protocol : {&kExtDataControl, &kWlrDataControl}) {
            // The newer protocol where the compositor has both.
            if (std::strcmp(interface, protocol->manager->name) == 0 &&
                (!clipboard->protocol || protocol == &kExtDataControl)) {
                if (clipboard->manager)
                    wl_proxy_destroy(clipboard->manager);
                clipboard->protocol = protocol;
                clipboard->manager =
                    static_cast<wl_proxy *>(wl_registry_bind(registry, name, protocol->manager, 1));
            }
        }
    }
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// Offers of what others copy (our own included) are not read: each goes at once. The listeners
// are the ext protocol's; the wlroots one's events are the same.
void dropOffer(ext_data_control_offer_v1 *offer)
{
    if (offer) {
        auto *proxy = reinterpret_cast<wl_proxy *>(offer);
        wl_proxy_marshal(proxy, EXT_DATA_CONTROL_OFFER_V1_DESTROY);
        wl_proxy_destroy(proxy);
    }
}

const ext_data_control_device_v1_listener kDeviceListener = {
    [](void *, ext_data_control_device_v1 *, ext_data_control_offer_v1 *) {},
    [](void *, ext_data_control_device_v1 *, ext_data_control_offer_v1 *offer) {
        dropOffer(offer);
    },
    [](void *data, ext_data_control_device_v1 *) {
        static_cast<WaylandClipboard *>(data)->done = true;
    },
    [](void *, ext_data_control_device_v1 *, ext_data_control_offer_v1 *offer) {
        dropOffer(offer);
    },
};

const ext_data_control_source_v1_listener kSourceListener = {
    [](void *data, ext_data_control_source_v1 *, const char *mimeType, int32_t fd) {
        auto *clipboard = static_cast<WaylandClipboard *>(data);
        if (std::strcmp(mimeType, "image/png") == 0)
            writeAll(fd, clipboard->encodings->get(Encodings::Format::Png));
        else if (std::strcmp(mimeType, "image/bmp") == 0)
            writeAll(fd, clipboard->encodings->get(Encodings::Format::Bmp));
        close(fd);
    },
    // Another program has the clipboard now.
    [](void *data, ext_data_control_source_v1 *) {
        static_cast<WaylandClipboard *>(data)->done = true;
    },
};

int serveWayland(const QImage &picture)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        report("no Wayland display to reach");
        return 1;
    }
    WaylandClipboard clipboard;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &clipboard);
    wl_display_roundtrip(display);
    if (!clipboard.manager || !clipboard.seat) {
        report("the compositor offers no data control, which a program without a window needs "
               "to hold the clipboard");
        wl_display_disconnect(display);
        return 1;
    }
    Encodings encodings(picture);
    clipboard.encodings = &encodings;
    const DataControl &protocol = *clipboard.protocol;
    auto *source = wl_proxy_marshal_constructor(clipboard.manager,
                                                EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                                protocol.source, nullptr);
    ext_data_control_source_v1_add_listener(reinterpret_cast<ext_data_control_source_v1 *>(source),
                                            &kSourceListener, &clipboard);
    for (const char *mimeType : {"image/png", "image/bmp"})
        wl_proxy_marshal(source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, mimeType);
    auto *device =
        wl_proxy_marshal_constructor(clipboard.manager, EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                     protocol.device, nullptr, clipboard.seat);
    ext_data_control_device_v1_add_listener(reinterpret_cast<ext_data_control_device_v1 *>(device),
                                            &kDeviceListener, &clipboard);
    wl_proxy_marshal(device, EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION, source);
    if (wl_display_roundtrip(display) == -1 || clipboard.done) {
        report("the compositor did not give us the clipboard");
        wl_display_disconnect(display);
        return 1;
    }
    report("ok");
    while (!clipboard.done && wl_display_dispatch(display) != -1) {
    }
    wl_display_disconnect(display);
    return 0;
}

// The CLIPBOARD selection on X11: its owner window, the atoms it speaks, and the time it was
// taken.
struct X11Selection {
    xcb_connection_t *c;
    xcb_window_t window;
    xcb_atom_t clipboard, targets, timestamp, incr, imagePng, imageBmp;
    xcb_timestamp_t acquired;
};

// Takes the selection for a window of our own; false when another program's claim came later.
bool takeSelection(X11Selection &selection)
{
    xcb_connection_t *c = selection.c;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    selection.window = xcb_generate_id(c);
    const uint32_t ownEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, selection.window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &ownEvents);
    selection.clipboard = internAtom(c, "CLIPBOARD");
    selection.targets = internAtom(c, "TARGETS");
    selection.timestamp = internAtom(c, "TIMESTAMP");
    selection.incr = internAtom(c, "INCR");
    selection.imagePng = internAtom(c, "image/png");
    selection.imageBmp = internAtom(c, "image/bmp");
    selection.acquired = serverTime(c, selection.window);
    xcb_set_selection_owner(c, selection.window, selection.clipboard, selection.acquired);
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection.clipboard), nullptr));
    return owner && owner->owner == selection.window;
}

// Transfers in pieces, by requestor window and property.
using Transfers = std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer>;

// A requestor that has not taken a piece for this long has stopped or gone: its transfer ends.
constexpr auto kStalledTransfer = std::chrono::seconds(10);

// Answers one SelectionRequest: the data, the start of a transfer in pieces, or a refusal.
void answer(const X11Selection &selection, const xcb_selection_request_event_t &request,
            Encodings &encodings, Transfers &transfers)
{
    xcb_connection_t *c = selection.c;
    // Whole properties up to what one request carries; larger data in pieces.
    const qsizetype largest = qsizetype(xcb_get_maximum_request_length(c)) * 4 - 64;
    xcb_atom_t property = request.property ? request.property : request.target;
    const xcb_window_t to = request.requestor;
    if (request.target == selection.targets) {
        const xcb_atom_t offered[] = {selection.targets, selection.timestamp, selection.imagePng,
                                      selection.imageBmp};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, XCB_ATOM_ATOM, 32, 4,
                            offered);
    } else if (request.target == selection.timestamp) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, XCB_ATOM_INTEGER, 32, 1,
                            &selection.acquired);
    } else if (request.target == selection.imagePng || request.target == selection.imageBmp) {
        const QByteArray &bytes = encodings.get(request.target == selection.imagePng
                                                    ? Encodings::Format::Png
                                                    : Encodings::Format::Bmp);
        if (bytes.isEmpty()) {
            property = XCB_ATOM_NONE;
        } else if (bytes.size() <= largest) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, request.target, 8,
                                uint32_t(bytes.size()), bytes.constData());
        } else {
            // Hear the requestor delete the property (and go away) before telling it.
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, to, XCB_CW_EVENT_MASK, &events);
            const uint32_t lowerBound = uint32_t(bytes.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, selection.incr, 32, 1,
                                &lowerBound);
            transfers[{to, property}] =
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
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
}

// The requestor deleted the property: the next piece, or the empty one that ends the transfer.
void sendPiece(xcb_connection_t *c, const xcb_property_notify_event_t &change,
               Transfers &transfers)
{
    const auto found = transfers.find({change.window, change.atom});
    if (change.state != XCB_PROPERTY_DELETE || found == transfers.end())
        return;
    Transfer &t = found->second;
    const qsizetype n = std::min<qsizetype>(1 << 20, t.data.size() - t.sent);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, change.window, change.atom, t.type, 8,
                        uint32_t(n), t.data.constData() + t.sent);
    t.sent += n;
    t.lastPiece = std::chrono::steady_clock::now();
    if (n == 0)
        transfers.erase(found);
}

int serveX11(const QImage &picture)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        report("no X display to reach");
        return 1;
    }
    X11Selection selection{c, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!takeSelection(selection)) {
        report("another program took the clipboard at the same time");
        xcb_disconnect(c);
        return 1;
    }
    xcb_flush(c);
    report("ok");
    Encodings encodings(picture);
    Transfers transfers;
    // Until another program has the clipboard: then the picture is no longer to be had, and
    // transfers under way end with it.
    for (bool cleared = false; !cleared && !xcb_connection_has_error(c);) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(transfers, [now](const auto &t) {
                return now - t.second.lastPiece > kStalledTransfer;
            });
            pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&ready, 1, transfers.empty() ? -1 : 1000);
            continue;
        }
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_CLEAR:
            cleared = true;
            break;
        case XCB_SELECTION_REQUEST:
            answer(selection, *reinterpret_cast<xcb_selection_request_event_t *>(event),
                   encodings, transfers);
            break;
        case XCB_PROPERTY_NOTIFY:
            sendPiece(c, *reinterpret_cast<xcb_property_notify_event_t *>(event), transfers);
            break;
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            std::erase_if(transfers, [gone](const auto &t) { return t.first.first == gone; });
            break;
        }
        }
        free(event);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // A program that stops reading a paste half-way must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    const bool wayland = argc == 3 && std::strcmp(argv[1], "--wayland") == 0;
    if (!wayland && argc != 2) {
        report("usage: ondrava-clipboard [--wayland] PIXELS");
        return 2;
    }
    const QImage picture = readPixels(argv[argc - 1]);
    if (picture.isNull()) {
        report("the picture could not be read");
        return 1;
    }
    return wayland ? serveWayland(picture) : serveX11(picture);
}
