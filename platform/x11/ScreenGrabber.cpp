#include "ScreenGrabber.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <xcb/randr.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The rows the server writes at a time where a picture goes through a staging segment: few
// enough that the server's page faults on fresh shared memory (one a page) stay few, enough
// that the round trips stay few.
constexpr size_t kStripBytes = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

struct Mapping {
    void *start;
    size_t length;
};

// A 32-bit image in private memory whose pages are in place before the first pixel is written,
// huge ones where the kernel gives them: first touches of a full screen's small pages, one
// fault each, cost more than the grab itself. Null where no memory is to be had.
QImage populatedImage(QSize size)
{
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Mapped a huge page larger, then trimmed to start on a huge page's boundary.
    void *mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    auto *raw = static_cast<uchar *>(mapped);
    const size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(raw) % kHugePage) % kHugePage;
    if (lead)
        munmap(raw, lead);
    munmap(raw + lead + length, kHugePage - lead);
    uchar *start = raw + lead;
    // Both only advice: without them the pages come at the first touch as ever.
    madvise(start, length, MADV_HUGEPAGE);
    madvise(start, length, MADV_POPULATE_WRITE);
    return QImage(
        start, size.width(), size.height(), qsizetype(size.width()) * 4, QImage::Format_RGB32,
        [](void *info) {
            const auto *mapping = static_cast<Mapping *>(info);
            munmap(mapping->start, mapping->length);
            delete mapping;
        },
        new Mapping{start, length});
}

} // namespace

ScreenGrabber::ScreenGrabber(xcb_connection_t *connection) : m_connection(connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    m_root = screen->root;
    m_screen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    describeRootVisual(setup, screen);
    // An X server inside a Wayland session (XWayland) shows only its own clients' windows, on
    // black: what it gives as the desktop is no picture of it.
    m_xwayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                 qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    m_shm = shm && shm->present;
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr && randr->present) {
        m_randrEvent = randr->first_event;
        xcb_randr_select_input(connection, m_root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    refresh();
}

ScreenGrabber::~ScreenGrabber()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void ScreenGrabber::refresh()
{
    XcbReply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
    if (root)
        m_screen = QRect(0, 0, root->width, root->height);
    m_monitors.clear();
    if (m_randrEvent >= 0) {
        XcbReply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
            m_connection, xcb_randr_get_monitors(m_connection, m_root, 1), nullptr));
        if (monitors) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                if (m_monitors.empty())
                    m_xwayland |= namedByXwayland(it.data->name);
                m_monitors.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
            }
        }
    }
    m_uncovered = QRegion(m_screen);
    for (const QRect &monitor : m_monitors)
        m_uncovered -= monitor;
    if (m_monitors.empty())
        m_uncovered = QRegion();
}

bool ScreenGrabber::namedByXwayland(xcb_atom_t name) const
{
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, name), nullptr));
    return reply && std::string_view(xcb_get_atom_name_name(reply.get()),
                                     size_t(xcb_get_atom_name_name_length(reply.get())))
                        .starts_with("XWAYLAND");
}

bool ScreenGrabber::nativeEventFilter(const QByteArray &, void *message, qintptr *)
{
    const int type = static_cast<xcb_generic_event_t *>(message)->response_type & 0x7F;
    if (m_randrEvent >= 0 && (type == m_randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                              type == m_randrEvent + XCB_RANDR_NOTIFY))
        refresh();
    return false;
}

void ScreenGrabber::blackenUncovered(const QRect &area, QImage &dst, QPoint to) const
{
    for (const QRect &hidden : m_uncovered & area)
        for (int y = hidden.top(); y <= hidden.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(dst.scanLine(to.y() + y - area.top())) + to.x() +
                            (hidden.left() - area.left()),
                        hidden.width(), 0xFF000000u);
}

void ScreenGrabber::describeRootVisual(const xcb_setup_t *setup, const xcb_screen_t *screen)
{
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            m_bitsPerPixel = it.data->bits_per_pixel;
            m_scanlinePad = it.data->scanline_pad;
        }
    }
    const xcb_visualtype_t *visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual;
         xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                break;
            }
        }
    }
    if (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                    visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return;
    auto channel = [](uint32_t mask) {
        return mask ? Channel{std::countr_zero(mask), std::popcount(mask)} : Channel{};
    };
    m_red = channel(visual->red_mask);
    m_green = channel(visual->green_mask);
    m_blue = channel(visual->blue_mask);
    m_readable = (m_bitsPerPixel == 16 || m_bitsPerPixel == 32) && m_red.bits && m_green.bits &&
                 m_blue.bits && m_scanlinePad % 8 == 0;
    m_native = m_bitsPerPixel == 32 && visual->red_mask == 0xFF0000u &&
               visual->green_mask == 0xFF00u && visual->blue_mask == 0xFFu;
}

qsizetype ScreenGrabber::rowBytes(int width) const
{
    return (qsizetype(width) * m_bitsPerPixel + m_scanlinePad - 1) / m_scanlinePad *
           (m_scanlinePad / 8);
}

void ScreenGrabber::convertRow(const uchar *row, QRgb *out, int width) const
{
    if (m_native) {
        // The server leaves the fourth byte undefined; our pixels keep it at 0xFF.
        const auto *s = reinterpret_cast<const QRgb *>(row);
        for (int x = 0; x < width; ++x)
            out[x] = s[x] | 0xFF000000u;
        return;
    }
    // Channels of fewer than 8 bits are widened by repeating their bits (5-bit 31 is 255, not
    // 248); wider ones keep their top 8 bits.
    auto expand = [](uint32_t pixel, Channel c) {
        uint32_t v = (pixel >> c.shift) & ((1u << c.bits) - 1);
        if (c.bits >= 8)
            return v >> (c.bits - 8);
        uint32_t wide = v;
        int filled = c.bits;
        while (filled < 8) {
            wide = wide << c.bits | v;
            filled += c.bits;
        }
        return wide >> (filled - 8);
    };
    for (int x = 0; x < width; ++x) {
        uint32_t pixel;
        if (m_bitsPerPixel == 16) {
            uint16_t p16;
            std::memcpy(&p16, row + 2 * x, 2);
            pixel = p16;
        } else {
            std::memcpy(&pixel, row + 4 * x, 4);
        }
        out[x] = qRgb(int(expand(pixel, m_red)), int(expand(pixel, m_green)),
                      int(expand(pixel, m_blue)));
    }
}

ScreenGrabber::Segment *ScreenGrabber::takeSegment(size_t bytes)
{
    for (const auto &segment : m_segments) {
        if (!segment->inUse && segment->size >= bytes) {
            segment->inUse = true;
            return segment.get();
        }
    }
    if (!m_shm)
        return nullptr;
    auto segment =
        std::make_unique<Segment>(Segment{xcb_generate_id(m_connection), nullptr, bytes, true});
    if (!attachMemfd(*segment) && !attachSysV(*segment)) {
        m_shm = false; // a server that cannot reach our memory (a remote display) never will
        return nullptr;
    }
    m_segments.push_back(std::move(segment));
    return m_segments.back().get();
}

bool ScreenGrabber::attachMemfd(Segment &segment)
{
    // Handed to the server as a file (MIT-SHM 1.2), the memory can be mapped with its pages in
    // place: a full screen's two thousand page faults would take longer than the grab itself.
    // Only over a local socket: a descriptor cannot travel over TCP, and a kernel that refuses
    // to send one makes xcb close the connection.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(xcb_get_file_descriptor(m_connection), reinterpret_cast<sockaddr *>(&address),
                    &length) != 0 ||
        address.ss_family != AF_UNIX)
        return false;
    const int fd = memfd_create("ondrava-grab", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void *memory =
        ftruncate(fd, off_t(segment.size)) == 0
            ? mmap(nullptr, segment.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)
            : MAP_FAILED;
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    // (xcb closes the descriptor once it is sent.)
    xcb_generic_error_t *error =
        xcb_request_check(m_connection, xcb_shm_attach_fd_checked(m_connection, segment.id, fd, 0));
    if (error) {
        free(error);
        munmap(memory, segment.size);
        return false;
    }
    segment.memory = static_cast<uchar *>(memory);
    return true;
}

bool ScreenGrabber::attachSysV(Segment &segment)
{
    const int id = shmget(IPC_PRIVATE, segment.size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *memory = shmat(id, nullptr, 0);
    xcb_generic_error_t *error =
        memory == reinterpret_cast<void *>(-1)
            ? nullptr
            : xcb_request_check(m_connection,
                                xcb_shm_attach_checked(m_connection, segment.id, uint32_t(id), 0));
    // Marked for removal now: it disappears once both sides have let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void *>(-1) || error) {
        free(error);
        if (memory != reinterpret_cast<void *>(-1))
            shmdt(memory);
        return false;
    }
    segment.memory = static_cast<uchar *>(memory);
    return true;
}

ScreenGrabber::Segment *ScreenGrabber::segmentOf(const uchar *pixels)
{
    for (const auto &segment : m_segments) {
        if (segment->inUse && segment->memory == pixels)
            return segment.get();
    }
    return nullptr;
}

QImage ScreenGrabber::allocate(QSize size)
{
    if (!m_native || size.isEmpty())
        return {};
    if (m_oneGrab)
        return populatedImage(size);
    Segment *segment = takeSegment(size_t(size.width()) * size.height() * 4);
    if (!segment)
        return {};
    // The segment goes back to the pool when the last image sharing these pixels is gone.
    return QImage(
        segment->memory, size.width(), size.height(), qsizetype(size.width()) * 4,
        QImage::Format_RGB32, [](void *info) { static_cast<Segment *>(info)->inUse = false; },
        segment);
}

bool ScreenGrabber::shmGetImage(const Segment &segment, const QRect &visible)
{
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(m_connection, m_root, int16_t(visible.x()), int16_t(visible.y()),
                          uint16_t(visible.width()), uint16_t(visible.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0),
        nullptr));
    return reply != nullptr;
}

const uchar *ScreenGrabber::fetch(const QRect &visible, Segment *&staging,
                                  XcbReply<xcb_get_image_reply_t> &reply)
{
    const size_t bytes = size_t(rowBytes(visible.width())) * visible.height();
    staging = takeSegment(bytes);
    if (staging && shmGetImage(*staging, visible))
        return staging->memory;
    reply.reset(xcb_get_image_reply(m_connection,
                                    xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                                  int16_t(visible.x()), int16_t(visible.y()),
                                                  uint16_t(visible.width()),
                                                  uint16_t(visible.height()), ~0u),
                                    nullptr));
    if (!reply || size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return nullptr;
    return xcb_get_image_data(reply.get());
}

bool ScreenGrabber::grab(const QRect &area, QImage &dst, QPoint to)
{
    if (m_xwayland || !m_readable || !QRect(to, area.size()).isValid() ||
        !dst.rect().contains(QRect(to, area.size())))
        return false;
    const QRect visible = area & m_screen;
    // The whole of an image in shared memory, all on the screen: the server writes it directly.
    if (m_native && visible == area && to == QPoint(0, 0) && dst.size() == area.size() &&
        dst.isDetached()) {
        if (Segment *segment = segmentOf(dst.constBits())) {
            if (!shmGetImage(*segment, visible))
                return false;
            blackenUncovered(area, dst, to);
            return true;
        }
    }
    if (visible != area) {
        for (int y = 0; y < area.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(dst.scanLine(to.y() + y)) + to.x(), area.width(),
                        0xFF000000u);
    }
    if (visible.isEmpty())
        return true;
    // Through a staging segment a strip of rows at a time, else in one GetImage.
    const qsizetype sourceStride = rowBytes(visible.width());
    const int stripRows =
        m_shm ? int(std::clamp<qsizetype>(qsizetype(kStripBytes) / sourceStride, 1,
                                          visible.height()))
              : visible.height();
    uchar *base = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    for (int top = 0; top < visible.height(); top += stripRows) {
        const QRect strip(visible.x(), visible.y() + top, visible.width(),
                          std::min(stripRows, visible.height() - top));
        Segment *staging = nullptr;
        XcbReply<xcb_get_image_reply_t> reply;
        const uchar *pixels = fetch(strip, staging, reply);
        const QPoint at = to + (strip.topLeft() - area.topLeft());
        for (int y = 0; pixels && y < strip.height(); ++y)
            convertRow(pixels + y * sourceStride,
                       reinterpret_cast<QRgb *>(base + (at.y() + y) * stride) + at.x(),
                       strip.width());
        if (staging)
            staging->inUse = false;
        if (!pixels)
            return false;
    }
    blackenUncovered(area, dst, to);
    return true;
}
