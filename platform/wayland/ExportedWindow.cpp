/*
 * Exports a shown window's Wayland surface through xdg-foreign so that another program can name it
 * as its parent. The constructor does all the work, blocking on two roundtrips over a private
 * event queue on Qt's own connection: one to learn which exporters the compositor offers, one to
 * receive the handle, which lands in m_handle. parentWindow only formats that handle, and the
 * destructor destroys the exported objects and the queue.
 */
#include "ExportedWindow.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

ExportedWindow::ExportedWindow(QWindow *window)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QPlatformNativeInterface *native = app ? app->platformNativeInterface() : nullptr;
    // Returning here leaves every member null, so the destructor does nothing.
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
    // A wrapper gives the registry our queue from the moment it is made, so its events never reach
    // Qt's queue, which Qt's thread dispatches.
    auto *onQueue = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(onQueue), m_queue);
    wl_registry *registry = wl_display_get_registry(onQueue);
    // Proxies made from the registry keep its queue after the wrapper goes.
    wl_proxy_wrapper_destroy(onQueue);
    struct Offered {
        std::uint32_t v2 = 0, v1 = 0; // the registry's names, 0 for none
    } offered;
    // The lambdas capture nothing, so they convert to the listener's function pointers; `offered`
    // lives on the stack, which is safe only because the registry is destroyed before the
    // constructor returns.
    static const wl_registry_listener registryListener = {
        .global =
            [](void *data, wl_registry *, std::uint32_t name, const char *interface,
               std::uint32_t) {
                auto *offered = static_cast<Offered *>(data);
                if (std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
                    offered->v2 = name;
                else if (std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
                    offered->v1 = name;
            },
        .global_remove = [](void *, wl_registry *, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &registryListener, &offered);
    // Dispatches on our queue every global the compositor announces.
    wl_display_roundtrip_queue(display, m_queue);
    // Both versions' handle events have the one shape.
    static const auto takeHandle = [](void *data, auto *, const char *handle) {
        *static_cast<QString *>(data) = QString::fromUtf8(handle);
    };
    // Version 2 wins; version 1 is bound only where 2 is not offered, each at version 1.
    if (offered.v2) {
        m_exporterV2 = static_cast<zxdg_exporter_v2 *>(
            wl_registry_bind(registry, offered.v2, &zxdg_exporter_v2_interface, 1));
        m_exportedV2 = zxdg_exporter_v2_export_toplevel(m_exporterV2, surface);
        static const zxdg_exported_v2_listener listener = {.handle = takeHandle};
        // The handle event writes into m_handle, and arrives during the second roundtrip.
        zxdg_exported_v2_add_listener(m_exportedV2, &listener, &m_handle);
    } else if (offered.v1) {
        m_exporterV1 = static_cast<zxdg_exporter_v1 *>(
            wl_registry_bind(registry, offered.v1, &zxdg_exporter_v1_interface, 1));
        m_exportedV1 = zxdg_exporter_v1_export(m_exporterV1, surface);
        static const zxdg_exported_v1_listener listener = {.handle = takeHandle};
        zxdg_exported_v1_add_listener(m_exportedV1, &listener, &m_handle);
    }
    wl_registry_destroy(registry);
    // If no handle event comes in that roundtrip, m_handle stays empty and parentWindow gives an
    // empty string.
    if (m_exportedV2 || m_exportedV1)
        wl_display_roundtrip_queue(display, m_queue);
}

ExportedWindow::~ExportedWindow()
{
    if (m_exportedV2)
        zxdg_exported_v2_destroy(m_exportedV2);
    if (m_exporterV2)
        zxdg_exporter_v2_destroy(m_exporterV2);
    if (m_exportedV1)
        zxdg_exported_v1_destroy(m_exportedV1);
    if (m_exporterV1)
        zxdg_exporter_v1_destroy(m_exporterV1);
    if (m_queue) {
        // Flushed so the destroy requests reach the compositor before the queue goes.
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }
}

QString ExportedWindow::parentWindow() const
{
    // A handle "abc" gives "wayland:abc".
    return m_handle.isEmpty() ? QString() : QStringLiteral("wayland:") + m_handle;
}
