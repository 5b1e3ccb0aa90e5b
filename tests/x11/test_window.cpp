// A window of another program for the tests: ondrava-test-window TITLE X Y WIDTH HEIGHT COLOUR
// [MARGIN] shows a window filled with COLOUR at (X, Y) (its frame's corner) of WIDTH x HEIGHT; with
// MARGIN it draws its own frame: no window-manager frame, and MARGIN invisible pixels on each side
// declared in _GTK_FRAME_EXTENTS, as a client-side-decorated window's shadow. Runs until killed.

#include <QApplication>
#include <QWidget>
#include <xcb/xcb.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    QWidget window;
    window.setWindowTitle(args[1]);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(args[6]));
    window.setPalette(palette);
    if (args.size() > 7)
        window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    if (args.size() > 7) {
        auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *c = x11->connection();
        const char name[] = "_GTK_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const uint32_t margin = args[7].toUInt();
        const uint32_t extents[4] = {margin, margin, margin, margin};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom->atom,
                            XCB_ATOM_CARDINAL, 32, 4, extents);
        free(atom);
    }
    window.show();
    return app.exec();
}
