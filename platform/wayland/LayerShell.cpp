/*
 * Opens a Wayland connection of its own and binds the compositor, shared memory and the layer
 * shell, plus xdg_wm_base and a seat when the compositor has them. It also tracks every output the
 * registry announces, with its connector name. connect() keeps the object only when
 * connectToCompositor succeeds; from then on a socket notifier runs dispatch on Qt's event loop.
 * overlay() and popup() create the protocol objects for a LayerSurface and record it in m_surfaces
 * under its wl_surface, which SeatInput uses to find the widget for input. LayerSurface's
 * destructor calls forget() to drop that entry.
 */
#include "LayerShell.h"

#include "LayerSurface.h"
#include "SeatInput.h"
#include "WaylandGlobals.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <wayland-client.h>

namespace {

// The time limit, in milliseconds, passed to WaylandGlobals::connect and to the first roundtrip.
constexpr int kAnswerMs = 5000;

} // namespace

LayerShell *LayerShell::connect(QObject *parent)
{
    // The parent is set only after success, so a failed connection is deleted here rather than by
    // a parent; the destructor releases whatever was bound before the failure.
    auto *made = new LayerShell;
    if (!made->connectToCompositor()) {
        delete made;
        return nullptr;
    }
    made->setParent(parent);
    return made;
}

LayerShell::LayerShell() = default;

LayerShell::~LayerShell()
{
    // Input and outputs go first, then each bound global; m_globals, declared first, is destroyed
    // as a member only after this body has released everything bound on it.
    m_input.reset();
    m_outputs.clear();
    if (m_wmBase)
        xdg_wm_base_destroy(m_wmBase);
    if (m_layerShell)
        zwlr_layer_shell_v1_destroy(m_layerShell);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_compositor)
        wl_compositor_destroy(m_compositor);
}

LayerShell::Output::~Output()
{
    // Each Output owns its wl_output proxy, so erasing an Output from m_outputs releases the bound
    // output as well.
    wl_output_destroy(output);
}

bool LayerShell::connectToCompositor()
{
    // Every failure below returns false and leaves any partial bindings for the destructor to
    // release.
    m_globals = WaylandGlobals::connect(kAnswerMs);
    if (!m_globals)
        return false;
    // The numbers are the highest versions asked for; the layer shell's bound version goes into
    // m_layerShellVersion, which overlay() checks.
    m_compositor = m_globals->bind<wl_compositor>(wl_compositor_interface, 4);
    m_shm = m_globals->bind<wl_shm>(wl_shm_interface, 1);
    m_layerShell = m_globals->bind<zwlr_layer_shell_v1>(zwlr_layer_shell_v1_interface, 4,
                                                        &m_layerShellVersion);
    // These three are required: without any one of them connect() returns null.
    if (!m_compositor || !m_shm || !m_layerShell)
        return false;
    // xdg_wm_base is optional; without it popup() returns null, but overlays still work.
    m_wmBase = m_globals->bind<xdg_wm_base>(xdg_wm_base_interface, 1);
    if (m_wmBase) {
        // The ping is answered at once so the compositor sees the client as responsive; the
        // listener holds no state, so one static table serves.
        static const xdg_wm_base_listener pong = {
            .ping = [](void *, xdg_wm_base *base,
                       std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
        };
        xdg_wm_base_add_listener(m_wmBase, &pong, this);
    }
    // SeatInput looks up each wl_surface that gets input in m_surfaces; a surface not there, or
    // already forgotten, gives no widget.
    if (auto *seat = m_globals->bind<wl_seat>(wl_seat_interface, 5))
        m_input = std::make_unique<SeatInput>(seat, [this](wl_surface *surface) -> QWidget * {
            const LayerSurface *shown = m_surfaces.value(surface);
            return shown ? shown->widget() : nullptr;
        });
    // From version 4 an output says its connector's name, which Qt gives its screen.
    m_globals->follow(
        wl_output_interface, 4,
        [this](std::uint32_t name, void *bound) {
            // Each Output is kept under its registry name so that the removal callback below can
            // find it.
            auto output = std::make_unique<Output>();
            output->name = name;
            output->output = static_cast<wl_output *>(bound);
            static const wl_output_listener listener = {
                .geometry = [](void *, wl_output *, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, std::int32_t, const char *, const char *,
                               std::int32_t) {},
                .mode = [](void *, wl_output *, std::uint32_t, std::int32_t, std::int32_t,
                           std::int32_t) {},
                .done = [](void *, wl_output *) {},
                .scale = [](void *, wl_output *, std::int32_t) {},
                .name =
                    [](void *data, wl_output *, const char *connector) {
                        // The listener's data is the Output, not the LayerShell, so each output
                        // fills in its own connector.
                        static_cast<Output *>(data)->connector = QString::fromUtf8(connector);
                    },
                .description = [](void *, wl_output *, const char *) {},
            };
            // The unique_ptr keeps the Output's address fixed when the vector grows, and the
            // listener data relies on that address.
            wl_output_add_listener(output->output, &listener, output.get());
            m_outputs.push_back(std::move(output));
        },
        [this](std::uint32_t name) {
            // A removed global destroys the matching Output and, with it, its wl_output.
            std::erase_if(m_outputs, [name](const auto &output) { return output->name == name; });
        });
    // The outputs' names and the seat's devices.
    if (!m_globals->roundtrip(kAnswerMs))
        return false;
    // The roundtrip above already delivered the first events; from here on, events are read
    // whenever the socket becomes readable.
    m_notifier = new QSocketNotifier(m_globals->fd(), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &LayerShell::dispatch);
    return true;
}

void LayerShell::dispatch()
{
    // A failed dispatch means the connection is gone: the notifier is disabled so it stops firing
    // on the dead socket, and each surface's widget is closed.
    if (!m_globals->dispatchReady()) {
        qWarning("ondrava: the compositor closed the connection of the pinned pictures");
        m_notifier->setEnabled(false);
        for (LayerSurface *surface : m_surfaces)
            surface->closedByCompositor();
    }
}

bool LayerShell::flush()
{
    return m_globals->flush();
}

void LayerShell::forget(LayerSurface *surface)
{
    // With the entry gone, input for this wl_surface no longer reaches its widget; SeatInput drops
    // the surface too.
    m_surfaces.remove(surface->m_surface);
    if (m_input)
        m_input->forget(surface->m_surface);
}

wl_output *LayerShell::outputNamed(const QString &connector) const
{
    // The match is against QScreen::name, so a screen finds the wl_output that reported the same
    // connector; it is null when no output reported that name.
    for (const auto &output : m_outputs)
        if (output->connector == connector)
            return output->output;
    return nullptr;
}

std::unique_ptr<LayerSurface> LayerShell::overlay(QWidget *widget, QPoint at)
{
    // A point that lies on no screen falls back to the primary screen; with no screen at all, the
    // scale is 1 and the compositor picks the output.
    QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The buffer scale is an integer rounded up and never below 1; for example, a device pixel
    // ratio of 1.5 gives 2, so the picture is rendered at twice the logical size.
    const int scale = screen ? std::max(1, int(std::ceil(screen->devicePixelRatio()))) : 1;
    std::unique_ptr<LayerSurface> surface(new LayerSurface(*this, widget, scale));
    // This is the output's top-left corner in Qt's coordinates: place() subtracts it from the
    // widget's geometry to get the margins, and output() finds the screen by it.
    surface->m_outputCorner = screen ? screen->geometry().topLeft() : QPoint();
    surface->m_surface = wl_compositor_create_surface(m_compositor);
    // Where the output has no name we know, the compositor chooses (the one with the focus).
    surface->m_layer = zwlr_layer_shell_v1_get_layer_surface(
        m_layerShell, surface->m_surface, screen ? outputNamed(screen->name()) : nullptr,
        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "ondrava");
    // A configure is acknowledged and followed by a repaint; closed closes the widget, just as a
    // lost connection does.
    static const zwlr_layer_surface_v1_listener listener = {
        .configure = [](void *data, zwlr_layer_surface_v1 *, std::uint32_t serial, std::uint32_t,
                        std::uint32_t) { static_cast<LayerSurface *>(data)->configured(serial); },
        .closed =
            [](void *data, zwlr_layer_surface_v1 *) {
                static_cast<LayerSurface *>(data)->closedByCompositor();
            },
    };
    zwlr_layer_surface_v1_add_listener(surface->m_layer, &listener, surface.get());
    // Anchored top-left, so the margins set in place() are offsets from the output's corner.
    zwlr_layer_surface_v1_set_anchor(surface->m_layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // The keys when clicked, as a window that does not take the focus when it appears; before
    // version 4 a surface either takes all the keys or none.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        surface->m_layer, m_layerShellVersion >= 4
                              ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Registered before it is returned, so input arriving for it finds the widget; the caller owns
    // the LayerSurface, whose destructor removes this entry.
    m_surfaces.insert(surface->m_surface, surface.get());
    return surface;
}

std::unique_ptr<LayerSurface> LayerShell::popup(QWidget *widget, LayerSurface &parent,
                                                const QRect &anchor)
{
    // A popup grab needs the serial of a recent press on our seat and a parent surface; without
    // either there is nothing to open the popup with.
    if (!m_wmBase || !m_input || !m_input->lastPress() || !parent.m_surface)
        return nullptr;
    // The popup takes its parent's scale instead of looking one up from a screen.
    std::unique_ptr<LayerSurface> surface(new LayerSurface(*this, widget, parent.scale()));
    surface->m_surface = wl_compositor_create_surface(m_compositor);
    surface->m_xdgSurface = xdg_wm_base_get_xdg_surface(m_wmBase, surface->m_surface);
    static const xdg_surface_listener surfaceListener = {
        .configure =
            [](void *data, xdg_surface *, std::uint32_t serial) {
                static_cast<LayerSurface *>(data)->configured(serial);
            },
    };
    xdg_surface_add_listener(surface->m_xdgSurface, &surfaceListener, surface.get());
    xdg_positioner *positioner = xdg_wm_base_create_positioner(m_wmBase);
    // xdg_positioner needs a positive size and anchor rectangle, hence the minimum of 1; an empty
    // widget gives a 1x1 popup.
    const QSize size = widget->size().expandedTo(QSize(1, 1));
    xdg_positioner_set_size(positioner, size.width(), size.height());
    xdg_positioner_set_anchor_rect(positioner, anchor.x(), anchor.y(), std::max(1, anchor.width()),
                                   std::max(1, anchor.height()));
    // Right of the anchor and down from its top, flipped or slid back where the output ends.
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_RIGHT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    // A parent made by overlay() has no xdg_surface, so the popup is created without an xdg parent
    // and then attached through zwlr_layer_surface_v1_get_popup before its first commit.
    surface->m_popup =
        xdg_surface_get_popup(surface->m_xdgSurface, parent.m_xdgSurface, positioner);
    // The positioner's rules are taken when the popup is created, so the positioner can go right
    // away.
    xdg_positioner_destroy(positioner);
    if (parent.m_layer)
        zwlr_layer_surface_v1_get_popup(parent.m_layer, surface->m_popup);
    static const xdg_popup_listener popupListener = {
        .configure = [](void *, xdg_popup *, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {},
        .popup_done = [](void *data,
                         xdg_popup *) { static_cast<LayerSurface *>(data)->closedByCompositor(); },
        .repositioned = [](void *, xdg_popup *, std::uint32_t) {},
    };
    xdg_popup_add_listener(surface->m_popup, &popupListener, surface.get());
    // The grab uses the last press serial; popup_done, when the compositor ends the popup, closes
    // the widget.
    xdg_popup_grab(surface->m_popup, m_input->seat(), m_input->lastPress());
    m_surfaces.insert(surface->m_surface, surface.get());
    // The first commit carries no buffer; it asks for the configure after which repaint shows the
    // widget.
    surface->place();
    return surface;
}
