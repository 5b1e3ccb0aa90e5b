#pragma once

#include <QString>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_proxy;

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
    // The exporter of either version (`m_version`), and the window exported by it.
    wl_proxy *m_exporter = nullptr;
    wl_proxy *m_exported = nullptr;
    int m_version = 0;
    QString m_handle;
};
