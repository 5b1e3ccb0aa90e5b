#include "ExportedWindow.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <utility>
#include <wayland-client.h>

ExportedWindow::ExportedWindow(QWindow *window)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QPlatformNativeInterface *native = app ? app->platformNativeInterface() : nullptr;
    if (!native || !window || !window->isVisible())
        return;
    auto *display = static_cast<wl_display *>(
        native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")));
    auto *surface = static_cast<wl_surface *>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
    if (!display || !surface)
        return;
    // Our own queue on Qt's connection: Qt's thread reads its events, we wait for ours.
    m_display = display;
    m_queue = wl_display_create_queue(display);
    auto *onQueue = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(onQueue), m_queue);
    wl_registry *registry = wl_display_get_registry(onQueue);
    wl_proxy_wrapper_destroy(onQueue);
    static const wl_registry_listener registryListener = {
        .global =
            [](void *data, wl_registry *registry, std::uint32_t name, const char *interface,
               std::uint32_t) {
                auto *self = static_cast<ExportedWindow *>(data);
                for (const auto &[version, known] : {std::pair{2, &zxdg_exporter_v2_interface},
                                                     std::pair{1, &zxdg_exporter_v1_interface}})
                    if (std::strcmp(interface, known->name) == 0 && version > self->m_version) {
                        if (self->m_exporter)
                            wl_proxy_destroy(self->m_exporter);
                        self->m_exporter =
                            static_cast<wl_proxy *>(wl_registry_bind(registry, name, known, 1));
                        self->m_version = version;
                    }
            },
        .global_remove = [](void *, wl_registry *, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &registryListener, this);
    wl_display_roundtrip_queue(display, m_queue);
    wl_registry_destroy(registry);
    // Both versions' handle events have the one shape.
    static const auto takeHandle = [](void *data, auto *, const char *handle) {
        *static_cast<QString *>(data) = QString::fromUtf8(handle);
    };
    if (m_version == 2) {
        auto *exported = zxdg_exporter_v2_export_toplevel(
            reinterpret_cast<zxdg_exporter_v2 *>(m_exporter), surface);
        static const zxdg_exported_v2_listener listener = {.handle = takeHandle};
        zxdg_exported_v2_add_listener(exported, &listener, &m_handle);
        m_exported = reinterpret_cast<wl_proxy *>(exported);
    } else if (m_version == 1) {
        auto *exported =
            zxdg_exporter_v1_export(reinterpret_cast<zxdg_exporter_v1 *>(m_exporter), surface);
        static const zxdg_exported_v1_listener listener = {.handle = takeHandle};
        zxdg_exported_v1_add_listener(exported, &listener, &m_handle);
        m_exported = reinterpret_cast<wl_proxy *>(exported);
    } else {
        return;
    }
    wl_display_roundtrip_queue(display, m_queue);
}

ExportedWindow::~ExportedWindow()
{
    // Each version's destroy request is its first (opcode 0).
    for (wl_proxy *proxy : {m_exported, m_exporter})
        if (proxy) {
            wl_proxy_marshal(proxy, 0);
            wl_proxy_destroy(proxy);
        }
    if (m_queue) {
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }
}

QString ExportedWindow::parentWindow() const
{
    return m_handle.isEmpty() ? QString() : QStringLiteral("wayland:") + m_handle;
}
