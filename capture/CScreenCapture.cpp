/*
 * Copies screen pixels into new bitmaps that the caller owns. Each capture first asks Desktop for
 * a snapshot and keeps it in m_shot; on any failure it returns null, and m_shot says why. The
 * pixels are read through a ScreenDC over the snapshot's area and picture and blitted into a
 * compatible bitmap. The caller receives a CopyImage of that bitmap, and the intermediate bitmap
 * is deleted. CaptureArea clips the requested rectangle to the desktop and hands the copy to
 * CaptureRect.
 */
#include "CScreenCapture.h"

#include "platform/desktop/ScreenDC.h"

#include <algorithm>
#include <cstdlib>

HBITMAP CScreenCapture::CaptureDesktop(SIZE &size)
{
    return CaptureWindow(GetDesktopWindow(), size, FALSE);
}

HBITMAP CScreenCapture::CaptureForegroundWindow(SIZE &size, BOOL clientOnly)
{
    return CaptureWindow(GetForegroundWindow(), size, clientOnly);
}

// CaptureDesktop and CaptureForegroundWindow both end here; only the window they pass differs.
HBITMAP CScreenCapture::CaptureWindow(WindowId window, SIZE &size, BOOL clientOnly)
{
    // The desktop's picture of the window: where it lies (read from the screen below), or the
    // picture itself where the desktop takes it (and where the user picks the window).
    m_shot = Desktop::instance().snapshot(window, clientOnly);
    if (m_shot.outcome != Desktop::Shot::Taken)
        return nullptr;
    ScreenDC source(m_shot.area, m_shot.picture);
    HDC memory = CreateCompatibleDC(&source);
    if (!memory)
        return nullptr;
    const int width = m_shot.area.width();
    const int height = m_shot.area.height();
    HBITMAP grabbed = CreateCompatibleBitmap(&source, width, height);
    if (!grabbed) {
        DeleteDC(memory);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(memory, grabbed);
    const BOOL copied = BitBlt(memory, 0, 0, width, height, &source, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    // A grab that could not read the screen is no picture.
    HBITMAP copy = copied ? CopyImage(grabbed, IMAGE_BITMAP, 0, 0, 0) : nullptr;
    DeleteObject(grabbed);
    if (!copied) {
        // The area is kept, so LastShot still tells where the failed grab lay.
        m_shot = {
            Desktop::Shot::Failed, m_shot.area, {}, QStringLiteral("the screen could not be read")};
        return nullptr;
    }
    size = {width, height};
    return copy;
}

HBITMAP CScreenCapture::CaptureArea(RECT &area, SIZE &size)
{
    m_shot = Desktop::instance().snapshot(GetDesktopWindow(), FALSE);
    if (m_shot.outcome != Desktop::Shot::Taken)
        return nullptr;
    const QRect screen = m_shot.area;
    // A QRect's right() and bottom() are inclusive, so adding one gives RECT's exclusive edges.
    // For a 1920 x 1080 screen at the origin, an area of {-100, 50, 2500, 400} clips to {0, 50,
    // 1920, 400}.
    const RECT part = {std::max(area.left, LONG(screen.left())),
                       std::max(area.top, LONG(screen.top())),
                       std::min(area.right, LONG(screen.right() + 1)),
                       std::min(area.bottom, LONG(screen.bottom() + 1))};
    // Nothing is left after clipping, so the whole request lay off the desktop.
    if (part.left >= part.right || part.top >= part.bottom) {
        m_shot = {Desktop::Shot::Failed, {}, {}, QStringLiteral("the region lies off the desktop")};
        return nullptr;
    }
    ScreenDC source(screen, m_shot.picture);
    // The ScreenDC spans the snapshot, so corners are made relative to its origin. With the
    // screen's left at -1920, part.left 100 becomes column 2020.
    HBITMAP picture = CaptureRect(&source, part.left - screen.left(), part.top - screen.top(),
                                  part.right - screen.left(), part.bottom - screen.top(), size);
    if (!picture) {
        m_shot = {Desktop::Shot::Failed, {}, {}, QStringLiteral("the screen could not be read")};
        return nullptr;
    }
    // The caller's rectangle becomes the clipped part, and m_shot.area takes it back in inclusive
    // QRect form, e.g. right 400 becomes 399.
    area = part;
    m_shot.area = QRect(QPoint(part.left, part.top), QPoint(part.right - 1, part.bottom - 1));
    return picture;
}

HBITMAP CScreenCapture::CaptureRect(HDC source, int x1, int y1, int x2, int y2, SIZE &size)
{
    // abs and min accept the corners in either order: (300, 200) and (100, 50) give a 200 x 150
    // cut from (100, 50).
    const int width = std::abs(x1 - x2);
    const int height = std::abs(y1 - y2);
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    HDC memory = CreateCompatibleDC(source);
    if (!memory)
        return nullptr;
    HBITMAP cut = CreateCompatibleBitmap(source, width, height);
    if (!cut) {
        DeleteDC(memory);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(memory, cut);
    // From the screen the read may fail: that is no picture.
    const BOOL copied = BitBlt(memory, 0, 0, width, height, source, left, top, SRCCOPY);
    // The copy is made while the cut is still selected, and the DC and the cut are released
    // whether the read worked or not.
    HBITMAP copy = copied ? CopyImage(cut, IMAGE_BITMAP, 0, 0, 0) : nullptr;
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(cut);
    // `size` is written only on success, as the header promises.
    if (copy)
        size = {width, height};
    return copy;
}
