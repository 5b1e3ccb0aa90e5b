#pragma once

#include "platform/desktop/Desktop.h"
#include "platform/desktop/WinUser.h"
#include "platform/gdi/WinGdi.h"

// Turns screen pixels into new bitmaps that the caller owns. Each operation returns null on
// failure, leaving `size` as it was; on success it writes the bitmap's width and height.
class CScreenCapture {
public:
    // The whole desktop: every monitor.
    HBITMAP CaptureDesktop(SIZE &size);
    // The foreground window, with its frame unless `clientOnly`.
    HBITMAP CaptureForegroundWindow(SIZE &size, BOOL clientOnly);
    HBITMAP CaptureWindow(WindowId window, SIZE &size, BOOL clientOnly);
    // What the screen shows in `area` (screen pixels), clipped to the desktop: `area` becomes
    // the part captured. Null when none of it is on the desktop.
    HBITMAP CaptureArea(RECT &area, SIZE &size);
    // The rectangle between two corners (any order) of `source`; the larger corner's row and
    // column are not part of it.
    HBITMAP CaptureRect(HDC source, int x1, int y1, int x2, int y2, SIZE &size);

    // How the last capture from the screen went: where it lay, or why there is none.
    const Desktop::Shot &LastShot() const { return m_shot; }

private:
    Desktop::Shot m_shot;
};
