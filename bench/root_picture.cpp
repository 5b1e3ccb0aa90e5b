// Puts a picture generated here on the root window of $DISPLAY, at the screen's size, for the
// command-line benchmark to capture: "ui" (flat panels, buttons and anti-aliased text, as a
// desktop screenshot) or "photo" (smooth shapes with fine grain). It stays until the server ends.

#include "tests/support/RootPattern.h"
#include "tests/support/Screenshots.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <xcb/xcb.h>

int main(int argc, char **argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "ui") && std::strcmp(argv[1], "photo"))) {
        std::fprintf(stderr, "usage: root_picture ui|photo\n");
        return 2;
    }
    // Qt draws the text of the UI picture; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "root_picture: no X display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    RootPattern::paint(c, std::strcmp(argv[1], "ui") == 0 ? Screenshots::flatUi(w, h)
                                                          : Screenshots::photoLike(w, h));
    xcb_disconnect(c);
    return 0;
}
