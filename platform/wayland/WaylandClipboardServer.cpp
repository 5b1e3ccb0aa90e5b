/*
 * Holds the clipboard for a picture from a client with no window. claim connects, binds the seat
 * and one data-control manager, creates a source offering PNG and BMP, sets it as the selection,
 * and waits one roundtrip to learn whether the compositor kept it. serve then dispatches events
 * with no deadline until m_done is set. It answers each send event by writing the encoded bytes
 * down the fd it was given. Selection works over either protocol through a traits struct and owns
 * the manager, source and device. m_held is reset before the seat is destroyed.
 */
#include "WaylandClipboardServer.h"

#include "WaylandGlobals.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// The time allowed for connecting and for the roundtrip after setting the selection, in
// milliseconds.
constexpr int kAnswerMs = 5000;
// serve waits without a deadline, since the helper lasts until the clipboard is taken from it.
constexpr int kNoTimeout = -1;

// The two data-control protocols have the same requests and events; each its own types.
struct ExtDataControl {
    using Manager = ext_data_control_manager_v1;
    using Device = ext_data_control_device_v1;
    using Source = ext_data_control_source_v1;
    using Offer = ext_data_control_offer_v1;
    using DeviceListener = ext_data_control_device_v1_listener;
    using SourceListener = ext_data_control_source_v1_listener;
    // The interface is what bind asks the registry for. The rest are the generated request
    // wrappers, taken by address so that Selection<P> can call P::createSource and the rest
    // without naming a protocol.
    static constexpr const wl_interface *manager = &ext_data_control_manager_v1_interface;
    static constexpr auto createSource = &ext_data_control_manager_v1_create_data_source;
    static constexpr auto getDevice = &ext_data_control_manager_v1_get_data_device;
    static constexpr auto offer = &ext_data_control_source_v1_offer;
    static constexpr auto setSelection = &ext_data_control_device_v1_set_selection;
    static constexpr auto addSourceListener = &ext_data_control_source_v1_add_listener;
    static constexpr auto addDeviceListener = &ext_data_control_device_v1_add_listener;
    static constexpr auto destroyOffer = &ext_data_control_offer_v1_destroy;
    static constexpr auto destroySource = &ext_data_control_source_v1_destroy;
    static constexpr auto destroyDevice = &ext_data_control_device_v1_destroy;
    static constexpr auto destroyManager = &ext_data_control_manager_v1_destroy;
};

// The same members as ExtDataControl, each pointing at the zwlr_ protocol's functions.
struct WlrDataControl {
    using Manager = zwlr_data_control_manager_v1;
    using Device = zwlr_data_control_device_v1;
    using Source = zwlr_data_control_source_v1;
    using Offer = zwlr_data_control_offer_v1;
    using DeviceListener = zwlr_data_control_device_v1_listener;
    using SourceListener = zwlr_data_control_source_v1_listener;
    static constexpr const wl_interface *manager = &zwlr_data_control_manager_v1_interface;
    static constexpr auto createSource = &zwlr_data_control_manager_v1_create_data_source;
    static constexpr auto getDevice = &zwlr_data_control_manager_v1_get_data_device;
    static constexpr auto offer = &zwlr_data_control_source_v1_offer;
    static constexpr auto setSelection = &zwlr_data_control_device_v1_set_selection;
    static constexpr auto addSourceListener = &zwlr_data_control_source_v1_add_listener;
    static constexpr auto addDeviceListener = &zwlr_data_control_device_v1_add_listener;
    static constexpr auto destroyOffer = &zwlr_data_control_offer_v1_destroy;
    static constexpr auto destroySource = &zwlr_data_control_source_v1_destroy;
    static constexpr auto destroyDevice = &zwlr_data_control_device_v1_destroy;
    static constexpr auto destroyManager = &zwlr_data_control_manager_v1_destroy;
};

} // namespace

// Owns the protocol objects while the selection is held. As a Held, either protocol's instance
// sits behind m_held and is destroyed through the virtual destructor.
template <class P> struct WaylandClipboardServer::Selection final : Held {
    typename P::Manager *manager;
    typename P::Source *source;
    typename P::Device *device;

    // Members are initialised in declaration order, so the source and device exist before the body
    // attaches listeners. Each listener gets the server as its user data, which is how the static
    // lambdas below reach send and m_done.
    Selection(typename P::Manager *dataControl, wl_seat *seat, WaylandClipboardServer *server)
        : manager(dataControl), source(P::createSource(dataControl)),
          device(P::getDevice(dataControl, seat))
    {
        P::addSourceListener(source, &sourceListener, server);
        // These two types are the only ones send recognises.
        for (const char *mimeType : {"image/png", "image/bmp"})
            P::offer(source, mimeType);
        P::addDeviceListener(device, &deviceListener, server);
        // The compositor acts on this only at the next roundtrip, which offer waits for.
        P::setSelection(device, source);
    }
    ~Selection() override
    {
        // The device and source go before the manager that made them.
        P::destroyDevice(device);
        P::destroySource(source);
        P::destroyManager(manager);
    }

    // Offers of what others copy (our own included) are not read: each goes at once.
    static void drop(typename P::Offer *offer)
    {
        // The selection events may carry a null offer where nothing is selected.
        if (offer)
            P::destroyOffer(offer);
    }
    // This ends serve's loop. claim also reads the flag after its roundtrip, so a selection lost
    // at once counts as failing to claim.
    static void lost(void *server) { static_cast<WaylandClipboardServer *>(server)->m_done = true; }

    // libwayland keeps pointers to these tables, so they are static and last the whole program.
    static constexpr typename P::SourceListener sourceListener = {
        .send = [](void *server, typename P::Source *, const char *mimeType,
                   std::int32_t fd) { static_cast<WaylandClipboardServer *>(server)->send(mimeType, fd); },
        // Another program has the clipboard now.
        .cancelled = [](void *server, typename P::Source *) { lost(server); },
    };
    // Nothing is done when an offer is introduced. It is destroyed when a selection or primary
    // selection event hands it over.
    static constexpr typename P::DeviceListener deviceListener = {
        .data_offer = [](void *, typename P::Device *, typename P::Offer *) {},
        .selection = [](void *, typename P::Device *, typename P::Offer *offer) { drop(offer); },
        .finished = [](void *server, typename P::Device *) { lost(server); },
        .primary_selection = [](void *, typename P::Device *,
                                typename P::Offer *offer) { drop(offer); },
    };
};

WaylandClipboardServer::WaylandClipboardServer() = default;

WaylandClipboardServer::~WaylandClipboardServer()
{
    // The seat is destroyed in this body, before the members' own destructors would run, so the
    // objects made on it are destroyed first here. m_globals is declared first, so it is destroyed
    // last.
    m_held.reset();
    if (m_seat)
        wl_seat_destroy(m_seat);
}

template <class P> bool WaylandClipboardServer::offer(typename P::Manager *manager)
{
    // The roundtrip makes the compositor handle set_selection and deliver any cancelled or
    // finished event before m_done is read.
    m_held = std::make_unique<Selection<P>>(manager, m_seat, this);
    return m_globals->roundtrip(kAnswerMs) && !m_done;
}

bool WaylandClipboardServer::claim(QString *why)
{
    // Every failure below fills *why and returns false, so why must not be null.
    m_globals = WaylandGlobals::connect(kAnswerMs);
    if (!m_globals) {
        *why = QStringLiteral("no Wayland display to reach");
        return false;
    }
    // A null result from bind is taken to mean the compositor lacks that interface.
    m_seat = m_globals->bind<wl_seat>(wl_seat_interface, 1);
    // The newer protocol where the compositor has both.
    auto *ext =
        m_seat ? m_globals->bind<ExtDataControl::Manager>(*ExtDataControl::manager, 1) : nullptr;
    // The zwlr manager is bound only where the ext one is missing, so exactly one manager is held
    // on success.
    auto *wlr = m_seat && !ext
                    ? m_globals->bind<WlrDataControl::Manager>(*WlrDataControl::manager, 1)
                    : nullptr;
    if (!m_seat || (!ext && !wlr)) {
        *why = QStringLiteral("the compositor offers no data control, which a program without a "
                              "window needs to hold the clipboard");
        return false;
    }
    // Each branch instantiates Selection for its own protocol.
    if (ext ? offer<ExtDataControl>(ext) : offer<WlrDataControl>(wlr))
        return true;
    *why = QStringLiteral("the compositor did not give us the clipboard");
    return false;
}

void WaylandClipboardServer::serve()
{
    // send and lost are called from inside this dispatch. It returns only once lost has set
    // m_done.
    m_globals->dispatchUntil([this] { return m_done; }, kNoTimeout);
}

void WaylandClipboardServer::send(const char *mimeType, int fd)
{
    // A mime type other than the two offered leaves bytes null, so the fd is only closed and the
    // asker reads nothing.
    const QByteArray *bytes = nullptr;
    if (std::strcmp(mimeType, "image/png") == 0)
        bytes = &m_encodings.get(ClipboardEncodings::Format::Png);
    else if (std::strcmp(mimeType, "image/bmp") == 0)
        bytes = &m_encodings.get(ClipboardEncodings::Format::Bmp);
    // sent advances by each partial write's count until every byte is out, because a pipe may take
    // only part of the data per write.
    for (qsizetype sent = 0; bytes && sent < bytes->size();) {
        const ssize_t n = write(fd, bytes->constData() + sent, size_t(bytes->size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 1000);
        } else if (n < 0 && errno != EINTR) {
            break; // the pasting program went away
        }
    }
    // The fd is ours to close whatever happened. Closing it is what tells the reader the data has
    // ended.
    close(fd);
}
