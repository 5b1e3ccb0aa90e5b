// Gives the headless compositor's seat a pointer, as a desk has a mouse: a virtual pointer
// (wlroots' zwlr_virtual_pointer_manager_v1) that exists until the program is ended. The
// compositor's own commands move it and press its buttons; Wayland clients see an ordinary
// pointer.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// The two interfaces of the protocol as far as we use them: we create a pointer and send
// nothing else.
const wl_interface virtualPointer = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface *createTypes[] = {&wl_seat_interface, &virtualPointer};
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", createTypes}};
const wl_interface pointerManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};

wl_proxy *manager = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, pointerManager.name) == 0)
        manager = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &pointerManager, 1));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener listener = {global, globalRemove};

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "virtual_pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    wl_proxy_marshal_constructor(manager, 0, &virtualPointer, nullptr, nullptr);
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
