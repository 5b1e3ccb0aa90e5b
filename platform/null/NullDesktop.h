#pragma once

#include "platform/desktop/Desktop.h"

// No desktop to capture: Ondrava runs without a display (offscreen), or was told so
// (ONDRAVA_DESKTOP=null). Every capture fails with that reason; windows are Qt's own.
class NullDesktop : public Desktop {
public:
    QString name() const override { return QStringLiteral("null"); }
    unsigned capabilities() const override { return 0; }
    // The size of Qt's screen, where it has one.
    QRect screenRect() const override;
    std::vector<QRect> monitors() const override { return {}; }
    bool grab(const QRect &, QImage &, QPoint) override { return false; }
    Window desktopWindow() const override { return 0; }
    Window foregroundWindow() override { return 0; }
    std::optional<QRect> windowRect(Window) override { return std::nullopt; }
    std::vector<QRect> visibleWindows() override { return {}; }
    Shot snapshot(Window window, bool clientOnly) override;
    std::optional<QPoint> pointer() override { return std::nullopt; }
    bool movePointer(QPoint) override { return false; }
    bool hasClipboard() const override { return false; }
};
