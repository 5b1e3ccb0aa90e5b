#pragma once

#include <QRect>
#include <optional>

// What some compositors tell their clients over their own sockets: where the focused window
// lies, decorations included, in the desktop's logical coordinates. sway (i3's IPC, $SWAYSOCK)
// and Hyprland ($HYPRLAND_INSTANCE_SIGNATURE) do; on any other desktop there is no answer.
class CompositorIpc {
public:
    static std::optional<QRect> focusedWindow();

private:
    static std::optional<QRect> swayFocusedWindow(const QString &socket);
    static std::optional<QRect> hyprlandFocusedWindow(const QString &directory);
};
