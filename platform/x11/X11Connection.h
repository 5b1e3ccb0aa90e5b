#pragma once

#include <xcb/xcb.h>

// The X server connection the application runs on, or null on any other platform (offscreen
// included, which may answer as X11 without a connection). A program with only a
// QCoreApplication gets a connection of its own to $DISPLAY.
xcb_connection_t *x11Connection();
