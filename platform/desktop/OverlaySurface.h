#pragma once

#include <QRect>

class QMenu;

// A surface the desktop shows above every window, full-screen ones too (Desktop::overlay makes
// it): it shows a widget that is never shown as a window of its own, where the widget's geometry
// puts it, at the scale of its output. The widget's own paint, mouse, wheel and key handlers do
// the rest; the desktop closing the surface closes the widget.
class OverlaySurface {
public:
    virtual ~OverlaySurface() = default;

    // Takes the widget's place and size (Qt's logical coordinates); drawn anew when its size
    // changed.
    virtual void place() = 0;
    // Shows the widget's pixels and its opacity as they are now.
    virtual void repaint() = 0;
    // Device pixels per logical pixel on the surface's output.
    virtual int scale() const = 0;
    // The output's place and size in Qt's logical coordinates: the surface is never larger.
    virtual QRect output() const = 0;
    // Opens `menu`'s actions at `at` (in the widget's coordinates) on the overlay too, and
    // returns at once; chosen or dismissed, the menu is deleted.
    virtual void popup(QMenu *menu, QPoint at) = 0;
};
