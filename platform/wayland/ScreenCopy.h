#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class WaylandGlobals;
struct wl_shm;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;

// The screen as the compositor copies it for us through wlroots' screen-copy protocol (sway,
// Hyprland, river, labwc, Wayfire), on a connection of its own: every output at once into shared
// memory, without the screenshot portal, its dialogs and its files, and without Qt's display.
class ScreenCopy {
public:
    // Null where there is no Wayland display or it offers no screen copy.
    static std::unique_ptr<ScreenCopy> connect();
    ~ScreenCopy();
    ScreenCopy(const ScreenCopy &) = delete;
    ScreenCopy &operator=(const ScreenCopy &) = delete;

    // The outputs' places in the desktop's logical layout.
    std::vector<QRect> outputs() const;
    // Pixels to the logical pixel of the most finely scaled output.
    qreal scale() const;
    // The whole layout at `scale()` from its top-left corner, as the outputs show it now without
    // the pointer; black where no output is. Null, with the reason in `why`, when the compositor
    // failed or did not answer.
    QImage desktop(QString *why);

    struct Output;

private:
    ScreenCopy();
    // The outputs as they are now (they come and go), each with its place in the layout.
    bool learnOutputs();

    // Declared first, so that what was bound on it goes before it.
    std::unique_ptr<WaylandGlobals> m_globals;
    wl_shm *m_shm = nullptr;
    zwlr_screencopy_manager_v1 *m_manager = nullptr;
    zxdg_output_manager_v1 *m_xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> m_outputs;
};
