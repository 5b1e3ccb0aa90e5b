#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

// A reply (or other block) xcb allocated for us, freed when it goes.
struct XcbFree {
    void operator()(void *block) const { std::free(block); }
};
template <class T> using XcbReply = std::unique_ptr<T, XcbFree>;

// The atom named `name` on `c`: made if need be, or only one some client named before (else
// none). XCB_ATOM_NONE when the server did not answer.
enum class AtomIfUnnamed { Make, None };
inline xcb_atom_t internAtom(xcb_connection_t *c, const char *name,
                             AtomIfUnnamed ifUnnamed = AtomIfUnnamed::Make)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, ifUnnamed == AtomIfUnnamed::None, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A new input-only window on the first screen, never mapped, told of changes of its own
// properties: where the clipboard's conversions and their parts arrive.
inline xcb_window_t createPropertyWindow(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    return window;
}
