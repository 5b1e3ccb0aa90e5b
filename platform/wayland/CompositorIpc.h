#pragma once

#include <QJsonObject>
#include <QRect>
#include <optional>
#include <vector>

// What some compositors tell their clients over their own sockets: where the focused window
// lies, decorations included, in the desktop's logical coordinates. sway (i3's IPC, $SWAYSOCK)
// and Hyprland ($HYPRLAND_INSTANCE_SIGNATURE) do; on any other desktop there is no answer.
class CompositorIpc {
public:
    // Whether the compositor is one that tells (its socket is named in the environment).
    static bool tellsWindows();
    static std::optional<QRect> focusedWindow();
    // The other programs' windows shown now, topmost first (sway's floating windows above its
    // tiled ones); empty where the compositor does not tell.
    static std::vector<QRect> visibleWindows();

private:
    // sway's tree of outputs, workspaces and windows; empty when there is no answer.
    static QJsonObject swayTree(const QString &socket);
    static std::optional<QRect> hyprlandFocusedWindow(const QString &directory);
};
