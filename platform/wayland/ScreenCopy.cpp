/*
 * Copies the whole Wayland desktop through the wlroots screen-copy protocol, on a connection of
 * its own, and joins the outputs into one picture of the logical layout. connect binds wl_shm, the
 * screen-copy manager and, where offered, the xdg-output manager. It also follows wl_output
 * globals, so m_outputs grows and shrinks with the outputs. learnOutputs brings that list up to
 * date with two roundtrips, the second fetching the xdg-output geometry of new outputs. desktop
 * calls it, starts one Frame per output and dispatches until each frame is ready or failed. It
 * then either hands the single shared mapping over as the image or paints each part, turned
 * upright, at its logical place scaled by scale().
 */
#include "ScreenCopy.h"

#include "ShmBuffer.h"
#include "WaylandGlobals.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <sys/mman.h>
#include <utility>
#include <wayland-client.h>

namespace {

// Milliseconds allowed for each roundtrip and for the wait on the frames.
constexpr int kAnswerMs = 5000;

// Turns an output's buffer the way the output is turned (wl_output's transform), so that it
// reads as the desktop's layout shows it.
QTransform upright(int transform)
{
    // Turned back a quarter for each quarter the output turns, then flipped where it flips.
    QTransform turn;
    // wl_output's transforms 4 to 7 are the flipped forms of 0 to 3, so transform % 4 counts the
    // quarter turns: FLIPPED_90 (5) mirrors horizontally and turns 90 degrees.
    if (transform >= WL_OUTPUT_TRANSFORM_FLIPPED)
        turn.scale(-1, 1);
    turn.rotate(90.0 * (transform % 4));
    return turn;
}

} // namespace

// One output's state, gathered from wl_output and xdg-output events.
struct ScreenCopy::Output {
    // Matched against the removed global's name when an output goes away.
    std::uint32_t name = 0; // the registry's
    wl_output *output = nullptr;
    zxdg_output_v1 *xdg = nullptr;
    QPoint position;   // logical: wl_output's until xdg-output tells
    QSize logicalSize; // from xdg-output: empty until it tells
    QSize mode;        // the current mode, in pixels, before the transform
    int scale = 1;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;

    // Odd transforms are quarter turns, which swap width and height: a 1920x1080 mode turned 90
    // degrees is 1080x1920 on screen.
    QSize pixels() const { return transform % 2 ? mode.transposed() : mode; }
    QRect logical() const
    {
        // Without xdg-output the integer scale divides the pixels: 3840x2160 at scale 2 gives
        // 1920x1080.
        return QRect(position, logicalSize.isEmpty() ? pixels() / scale : logicalSize);
    }

    ~Output()
    {
        // The xdg-output object is destroyed before the wl_output it was made for.
        if (xdg)
            zxdg_output_v1_destroy(xdg);
        wl_output_destroy(output);
    }
};

namespace {

// One output's copy into shared memory.
struct Frame {
    ScreenCopy::Output *output = nullptr;
    wl_shm *shm = nullptr;
    zwlr_screencopy_frame_v1 *frame = nullptr;
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool offered = false; // a shared-memory buffer
    wl_buffer *buffer = nullptr;
    // The shared memory the compositor copies into; the destructor unmaps it unless desktop has
    // taken it.
    uchar *pixels = nullptr;
    std::size_t size = 0;
    std::uint32_t flags = 0;
    // Waiting until copy() asks for the copy, Copying until the compositor answers, then Ready or
    // Failed; desktop waits for one of the last two.
    enum { Waiting, Copying, Ready, Failed } state = Waiting;
    QString why;

    Frame() = default;
    // No copies: the destructor releases the Wayland objects and the mapping, and the listener
    // holds a raw pointer, so each Frame stays at one address behind a unique_ptr.
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
    ~Frame()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        if (pixels)
            munmap(pixels, size);
    }

    void fail(const QString &reason)
    {
        state = Failed;
        why = reason;
    }

    // A buffer of the size and format the compositor asked for, and the copy into it.
    void copy()
    {
        // Only shared-memory buffers are used; a compositor offering nothing but dmabuf never
        // sends the buffer event, so offered stays false.
        if (!offered)
            return fail(QStringLiteral("the compositor offers no shared-memory buffer"));
        const ShmBuffer made = ShmBuffer::make(shm, int(width), int(height), int(stride), format);
        // A null buffer carries its reason in why.
        if (!made.buffer)
            return fail(made.why);
        buffer = made.buffer;
        pixels = made.pixels;
        size = made.size;
        // The compositor answers with ready or failed through kFrameListener.
        zwlr_screencopy_frame_v1_copy(frame, buffer);
        state = Copying;
    }

    // The copy as an opaque picture (the compositor leaves the padding byte as it likes); null
    // for a pixel format we do not read.
    QImage image() const
    {
        QImage::Format as;
        // XRGB and ARGB match Format_RGB32; XBGR and ABGR lie in memory as R, G, B and then the
        // padding byte, which is Format_RGBX8888. Any other format gives a null image.
        switch (format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            as = QImage::Format_RGB32;
            break;
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            as = QImage::Format_RGBX8888;
            break;
        default:
            return {};
        }
        // Sets the top byte of every 32-bit pixel in the shared memory itself; for both chosen
        // layouts that byte is the padding or alpha.
        for (std::uint32_t y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<std::uint32_t *>(pixels + std::size_t(y) * stride);
            for (std::uint32_t x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
        // The image wraps the mapping without copying, so it is valid only while this Frame keeps
        // its pixels.
        return QImage(pixels, int(width), int(height), int(stride), as);
    }
};

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    .buffer =
        [](void *data, zwlr_screencopy_frame_v1 *, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
            // The offer is recorded here; from version 3 on, copy waits for buffer_done, which
            // follows the offers.
            auto *frame = static_cast<Frame *>(data);
            frame->format = format;
            frame->width = width;
            frame->height = height;
            frame->stride = stride;
            frame->offered = true;
            // Before version 3 no buffer_done follows: this one buffer is the offer.
            if (zwlr_screencopy_frame_v1_get_version(frame->frame) < 3)
                frame->copy();
        },
    .flags = [](void *data, zwlr_screencopy_frame_v1 *,
                std::uint32_t flags) { static_cast<Frame *>(data)->flags = flags; },
    .ready = [](void *data, zwlr_screencopy_frame_v1 *, std::uint32_t, std::uint32_t,
                std::uint32_t) { static_cast<Frame *>(data)->state = Frame::Ready; },
    .failed =
        [](void *data, zwlr_screencopy_frame_v1 *) {
            // Failed ends desktop's wait for this frame just as Ready does.
            static_cast<Frame *>(data)->fail(QStringLiteral("the compositor could not copy it"));
        },
    .damage = [](void *, zwlr_screencopy_frame_v1 *, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {},
    .linux_dmabuf = [](void *, zwlr_screencopy_frame_v1 *, std::uint32_t, std::uint32_t,
                       std::uint32_t) {},
    .buffer_done = [](void *data,
                      zwlr_screencopy_frame_v1 *) { static_cast<Frame *>(data)->copy(); },
};

const wl_output_listener kOutputListener = {
    .geometry =
        [](void *data, wl_output *, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char *, const char *, std::int32_t transform) {
            auto *output = static_cast<ScreenCopy::Output *>(data);
            // Once an xdg-output exists, its logical position takes the place of wl_output's.
            if (!output->xdg)
                output->position = QPoint(x, y);
            output->transform = transform;
        },
    .mode =
        [](void *data, wl_output *, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            // Only the current mode counts; the other modes the output lists are ignored.
            if (flags & WL_OUTPUT_MODE_CURRENT)
                static_cast<ScreenCopy::Output *>(data)->mode = QSize(width, height);
        },
    .done = [](void *, wl_output *) {},
    .scale = [](void *data, wl_output *,
                std::int32_t factor) { static_cast<ScreenCopy::Output *>(data)->scale = factor; },
    .name = nullptr,
    .description = nullptr,
};

const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position =
        [](void *data, zxdg_output_v1 *, std::int32_t x, std::int32_t y) {
            // Logical coordinates in the desktop's layout, which can differ from wl_output's when
            // outputs are scaled.
            static_cast<ScreenCopy::Output *>(data)->position = QPoint(x, y);
        },
    .logical_size =
        [](void *data, zxdg_output_v1 *, std::int32_t width, std::int32_t height) {
            static_cast<ScreenCopy::Output *>(data)->logicalSize = QSize(width, height);
        },
    .done = [](void *, zxdg_output_v1 *) {},
    .name = [](void *, zxdg_output_v1 *, const char *) {},
    .description = [](void *, zxdg_output_v1 *, const char *) {},
};

} // namespace

// Null when there is no connection, or when wl_shm or the screen-copy manager is missing;
// xdg-output is optional, and without it logical sizes come from pixels and scale.
std::unique_ptr<ScreenCopy> ScreenCopy::connect()
{
    std::unique_ptr<ScreenCopy> copy(new ScreenCopy);
    copy->m_globals = WaylandGlobals::connect(kAnswerMs);
    if (!copy->m_globals)
        return nullptr;
    WaylandGlobals &globals = *copy->m_globals;
    copy->m_shm = globals.bind<wl_shm>(wl_shm_interface, 1);
    copy->m_manager =
        globals.bind<zwlr_screencopy_manager_v1>(zwlr_screencopy_manager_v1_interface, 3);
    if (!copy->m_manager || !copy->m_shm)
        return nullptr;
    copy->m_xdgOutputs =
        globals.bind<zxdg_output_manager_v1>(zxdg_output_manager_v1_interface, 2);
    ScreenCopy *self = copy.get();
    // Each wl_output global gets an Output with its listener; a removed global's Output is erased,
    // which destroys its proxies. The lambdas hold a raw self, and m_globals, which runs them,
    // belongs to that same object.
    globals.follow(
        wl_output_interface, 2,
        [self](std::uint32_t name, void *bound) {
            auto output = std::make_unique<Output>();
            output->name = name;
            output->output = static_cast<wl_output *>(bound);
            wl_output_add_listener(output->output, &kOutputListener, output.get());
            self->m_outputs.push_back(std::move(output));
        },
        [self](std::uint32_t name) {
            std::erase_if(self->m_outputs,
                          [name](const auto &output) { return output->name == name; });
        });
    // Null when the compositor does not answer within kAnswerMs.
    if (!copy->learnOutputs())
        return nullptr;
    return copy;
}

ScreenCopy::ScreenCopy() = default;

ScreenCopy::~ScreenCopy()
{
    // Outputs go first, so their proxies are destroyed before the managers; m_globals, declared
    // first, is destroyed after this body.
    m_outputs.clear();
    if (m_xdgOutputs)
        zxdg_output_manager_v1_destroy(m_xdgOutputs);
    if (m_manager)
        zwlr_screencopy_manager_v1_destroy(m_manager);
    if (m_shm)
        wl_shm_destroy(m_shm);
}

bool ScreenCopy::learnOutputs()
{
    // The globals (outputs come and go), then what each new output says of itself.
    if (!m_globals->roundtrip(kAnswerMs))
        return false;
    // Only outputs without an xdg-output yet get one, so repeated calls do not ask twice.
    for (const std::unique_ptr<Output> &output : m_outputs)
        if (m_xdgOutputs && !output->xdg) {
            output->xdg = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputs, output->output);
            zxdg_output_v1_add_listener(output->xdg, &kXdgOutputListener, output.get());
        }
    // This roundtrip brings the logical position and size for the xdg-outputs just made.
    return m_globals->roundtrip(kAnswerMs);
}

std::vector<QRect> ScreenCopy::outputs() const
{
    std::vector<QRect> places;
    for (const std::unique_ptr<Output> &output : m_outputs)
        places.push_back(output->logical());
    return places;
}

qreal ScreenCopy::scale() const
{
    // Starting at 1 keeps the result from going below 1. Each output contributes its pixels over
    // its logical width: 2880 pixels over 1920 logical gives 1.5. An output with no logical width
    // is skipped.
    qreal finest = 1;
    for (const std::unique_ptr<Output> &output : m_outputs)
        if (const QRect logical = output->logical(); logical.width() > 0)
            finest = std::max(finest, qreal(output->pixels().width()) / logical.width());
    return finest;
}

QImage ScreenCopy::desktop(QString *why)
{
    // `why` is written through on every failure, so it must not be null.
    if (!learnOutputs()) {
        *why = QStringLiteral("the compositor did not answer");
        return {};
    }
    if (m_outputs.empty()) {
        *why = QStringLiteral("the compositor shows no output");
        return {};
    }
    std::vector<std::unique_ptr<Frame>> frames;
    for (const std::unique_ptr<Output> &output : m_outputs) {
        auto frame = std::make_unique<Frame>();
        frame->output = output.get();
        frame->shm = m_shm;
        // The 0 asks for the copy without the pointer drawn in.
        frame->frame = zwlr_screencopy_manager_v1_capture_output(m_manager, 0, output->output);
        zwlr_screencopy_frame_v1_add_listener(frame->frame, &kFrameListener, frame.get());
        frames.push_back(std::move(frame));
    }
    // False when the time runs out before every frame is Ready or Failed.
    const bool answered = m_globals->dispatchUntil(
        [&frames] {
            return std::all_of(frames.begin(), frames.end(), [](const auto &frame) {
                return frame->state == Frame::Ready || frame->state == Frame::Failed;
            });
        },
        kAnswerMs);
    std::vector<QImage> parts;
    for (const std::unique_ptr<Frame> &frame : frames) {
        // One failed or unanswered output fails the whole picture.
        if (!answered || frame->state != Frame::Ready) {
            *why = QStringLiteral("the compositor's screen copy: ") +
                   (answered ? frame->why : QStringLiteral("no answer"));
            return {};
        }
        parts.push_back(frame->image());
        if (parts.back().isNull()) {
            *why = QStringLiteral("the compositor's screen copy: a pixel format not read here "
                                  "(%1)")
                       .arg(frame->format, 8, 16, QLatin1Char('0'));
            return {};
        }
    }
    // Example: 1920x1080 outputs at (0,0) and (1920,0) give a 3840x1080 layout, and at ratio 2 a
    // 7680x2160 picture. ceil keeps a fractional ratio from cutting off the last pixel column or
    // row.
    QRect layout;
    for (const std::unique_ptr<Output> &output : m_outputs)
        layout |= output->logical();
    const qreal ratio = scale();
    const QSize size(int(std::ceil(layout.width() * ratio)),
                     int(std::ceil(layout.height() * ratio)));
    Frame &first = *frames.front();
    // A single output whose pixels already are the picture: upright, not inverted, RGB32 and
    // exactly the picture's size.
    if (frames.size() == 1 && first.output->transform == WL_OUTPUT_TRANSFORM_NORMAL &&
        !(first.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) &&
        parts.front().format() == QImage::Format_RGB32 && parts.front().size() == size) {
        // One output as it is: the shared memory becomes the picture.
        struct Mapping {
            uchar *pixels;
            std::size_t size;
        };
        // Taking the pixels from the Frame keeps its destructor from unmapping them; the image's
        // cleanup unmaps them when its last copy goes.
        auto *mapping = new Mapping{std::exchange(first.pixels, nullptr), first.size};
        return QImage(
            mapping->pixels, size.width(), size.height(), int(first.stride), QImage::Format_RGB32,
            [](void *info) {
                auto *mapped = static_cast<Mapping *>(info);
                munmap(mapped->pixels, mapped->size);
                delete mapped;
            },
            mapping);
    }
    QImage desktop(size, QImage::Format_RGB32);
    // Black shows wherever the layout's bounding rectangle holds no output.
    desktop.fill(Qt::black);
    QPainter painter(&desktop);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const Frame &frame = *frames[n];
        QImage part = parts[n];
        // A y-inverted copy has its rows stored from bottom to top.
        if (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT)
            part = part.mirrored(false, true);
        if (frame.output->transform != WL_OUTPUT_TRANSFORM_NORMAL)
            part = part.transformed(upright(frame.output->transform));
        const QRect logical = frame.output->logical();
        // Placed relative to the layout's top-left and scaled: an output at logical x 1920 with
        // ratio 2 lands at picture x 3840.
        const QRectF target(QPointF(logical.topLeft() - layout.topLeft()) * ratio,
                            QSizeF(logical.size()) * ratio);
        // Smoothing is turned on only when the part must be resampled to fit its place.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              QSizeF(part.size()) != target.size());
        painter.drawImage(target, part);
    }
    // Ended before returning, so all painting has finished when the picture leaves.
    painter.end();
    return desktop;
}
