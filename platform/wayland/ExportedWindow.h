#pragma once

#include <QString>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct zxdg_exported_v1;
struct zxdg_exported_v2;
struct zxdg_exporter_v1;
struct zxdg_exporter_v2;

// One of our windows as another program (a portal's dialog) may name it for its parent:
// exported through xdg-foreign (version 2, else 1: GNOME 43) from Qt's own Wayland connection,
// for as long as this lives.
class ExportedWindow {
public:
    // Nothing is exported where `window` is not shown, or the compositor exports no windows.
    explicit ExportedWindow(QWindow *window);
    ~ExportedWindow();
    ExportedWindow(const ExportedWindow &) = delete;
    ExportedWindow &operator=(const ExportedWindow &) = delete;

    // As portals take it, "wayland:HANDLE"; empty where nothing was exported.
    QString parentWindow() const;

private:
    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    // The exporter of one version or the other, and the window exported by it.
    zxdg_exporter_v2 *m_exporterV2 = nullptr;
    zxdg_exported_v2 *m_exportedV2 = nullptr;
    zxdg_exporter_v1 *m_exporterV1 = nullptr;
    zxdg_exported_v1 *m_exportedV1 = nullptr;
    QString m_handle;
};
