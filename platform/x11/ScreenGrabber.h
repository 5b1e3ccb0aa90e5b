#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <memory>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include "Xcb.h"

// Copies what the screen shows into images: through shared-memory segments (MIT-SHM) that are
// kept for the next grab, or through plain GetImage requests where the extension is missing
// (a remote display). Follows the screen's size and its monitors (RandR 1.5) as they change.
class ScreenGrabber : public QAbstractNativeEventFilter {
public:
    explicit ScreenGrabber(xcb_connection_t *connection);
    ~ScreenGrabber() override;

    // The whole screen (the root window: every monitor), in root coordinates.
    QRect screenRect() const { return m_screen; }
    // Its monitors (RandR 1.5); none where the server does not tell.
    const std::vector<QRect> &monitors() const { return m_monitors; }
    // False on XWayland, whose root shows only its own clients' windows on black.
    bool seesDesktop() const { return !m_xwayland; }
    // A 32-bit image whose pixels lie in memory shared with the X server, so that a grab of the
    // whole image lands in it without a copy; null without MIT-SHM. Its pixels start undefined
    // and its fourth bytes are whatever the server leaves there. After expectOneGrab, private
    // memory with its pages in place instead.
    QImage allocate(QSize size);
    // This run takes one picture and ends: a fresh segment costs the server a page fault a page
    // at its first grab and would never be reused, so the picture is grabbed through a small
    // staging segment into private memory.
    void expectOneGrab() { m_oneGrab = true; }
    // Copies `area` (root coordinates) into `dst` with its top-left corner at `to`; `dst` must
    // hold the whole area. Pixels of the area off the screen, or on no monitor, come out black.
    // False on XWayland, which cannot see the desktop.
    bool grab(const QRect &area, QImage &dst, QPoint to);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // A shared segment attached on both sides; kept for reuse once its image is gone.
    struct Segment {
        xcb_shm_seg_t id;
        uchar *memory;
        size_t size;
        bool inUse;
    };
    // One colour channel of the root visual: where its bits lie in a pixel and how many.
    struct Channel {
        int shift = 0;
        int bits = 0;
    };

    void describeRootVisual(const xcb_setup_t *setup, const xcb_screen_t *screen);
    // Reads the screen's size and its monitors anew.
    void refresh();
    // Whether the RandR name `name` is one XWayland gives its monitors.
    bool namedByXwayland(xcb_atom_t name) const;
    void blackenUncovered(const QRect &area, QImage &dst, QPoint to) const;
    qsizetype rowBytes(int width) const;
    // Turns one row of the server's pixels into B, G, R, 0xFF words.
    void convertRow(const uchar *row, QRgb *out, int width) const;
    Segment *takeSegment(size_t bytes);
    // Maps memory of the segment's size and attaches it on the server as its id; false where
    // either side refuses.
    bool attachMemfd(Segment &segment);
    bool attachSysV(Segment &segment);
    Segment *segmentOf(const uchar *pixels);
    bool shmGetImage(const Segment &segment, const QRect &visible);
    const uchar *fetch(const QRect &visible, Segment *&staging,
                       XcbReply<xcb_get_image_reply_t> &reply);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    QRect m_screen;
    std::vector<QRect> m_monitors;
    QRegion m_uncovered; // parts of the screen no monitor shows
    int m_randrEvent = -1; // the first RandR event code, where RandR is there
    bool m_readable = false; // a true-colour visual of 16 to 32 bits per pixel
    bool m_native = false;   // its pixels are our B, G, R, X words already
    int m_bitsPerPixel = 0;
    int m_scanlinePad = 32;
    Channel m_red, m_green, m_blue;
    bool m_shm = false;
    bool m_oneGrab = false;
    // An XWayland server, where every grab fails.
    bool m_xwayland = false;
    std::vector<std::unique_ptr<Segment>> m_segments;
};
