// Keeps a copied picture on the X clipboard after Ondrava has exited, when no clipboard manager
// took it: owns the CLIPBOARD selection and serves the picture as image/png and image/bmp until
// another program takes the clipboard. Started detached, with a file that holds the raw pixels
// (32-bit little-endian width and height, then the rows of B, G, R, X bytes), which it removes
// once read. Each encoding is made the first time a program asks for it, so the program exits at
// once whatever the picture; data larger than one request goes in pieces (INCR, ICCCM 2.7.2),
// and other programs are answered while such a transfer runs.

#include "platform/framework/PngWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <xcb/xcb.h>

namespace {

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QImage readPixels(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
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

QByteArray encode(const QImage &image, bool png)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!(png ? PngWriter::write(image, &buffer) : image.save(&buffer, "BMP")))
        return {};
    return bytes;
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
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t ownEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &ownEvents);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t timestamp = intern(c, "TIMESTAMP");
    const xcb_atom_t incr = intern(c, "INCR");
    const xcb_atom_t imagePng = intern(c, "image/png");
    const xcb_atom_t imageBmp = intern(c, "image/bmp");
    const xcb_timestamp_t acquired = serverTime(c, window);
    xcb_set_selection_owner(c, window, clipboard, acquired);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr), &free);
    if (!owner || owner->owner != window)
        return 1;
    // The selection is ours before the pixels are read: the program that started us waits for
    // that, and requests wait in the queue meanwhile.
    xcb_flush(c);
    const QImage picture = readPixels(argv[1]);
    if (picture.isNull())
        return 1;

    // Whole properties up to what one request carries; larger data in pieces of at most that.
    const qsizetype largest = qsizetype(xcb_get_maximum_request_length(c)) * 4 - 64;
    const qsizetype piece = std::min<qsizetype>(largest, 1 << 20);
    std::map<xcb_atom_t, QByteArray> encodings;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;
    bool cleared = false;

    while (!(cleared && transfers.empty())) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            break;
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_CLEAR) {
            cleared = true; // another program has the clipboard; pieces under way are finished
        } else if (type == XCB_SELECTION_REQUEST) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            xcb_atom_t property = request->property ? request->property : request->target;
            const xcb_window_t to = request->requestor;
            if (cleared) {
                property = XCB_ATOM_NONE;
            } else if (request->target == targets) {
                const xcb_atom_t offered[] = {targets, timestamp, imagePng, imageBmp};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, XCB_ATOM_ATOM, 32, 4,
                                    offered);
            } else if (request->target == timestamp) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, XCB_ATOM_INTEGER, 32,
                                    1, &acquired);
            } else if (request->target == imagePng || request->target == imageBmp) {
                QByteArray &bytes = encodings[request->target];
                if (bytes.isEmpty())
                    bytes = encode(picture, request->target == imagePng);
                if (bytes.isEmpty()) {
                    property = XCB_ATOM_NONE;
                } else if (bytes.size() <= largest) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, request->target,
                                        8, uint32_t(bytes.size()), bytes.constData());
                } else {
                    // Hear the requestor delete the property (and go away) before telling it.
                    const uint32_t events =
                        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(c, to, XCB_CW_EVENT_MASK, &events);
                    const uint32_t lowerBound = uint32_t(bytes.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, to, property, incr, 32, 1,
                                        &lowerBound);
                    transfers[{to, property}] = Transfer{bytes, request->target};
                }
            } else {
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = to;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&notify));
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            const auto found = transfers.find({change->window, change->atom});
            if (change->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
                Transfer &t = found->second;
                const qsizetype n = std::min(piece, t.data.size() - t.sent);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, change->window, change->atom,
                                    t.type, 8, uint32_t(n), t.data.constData() + t.sent);
                t.sent += n;
                if (n == 0)
                    transfers.erase(found);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
            std::erase_if(transfers, [gone](const auto &t) { return t.first.first == gone; });
        }
        free(event);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}
