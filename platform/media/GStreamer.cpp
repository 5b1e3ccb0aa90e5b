/*
 * Opens the GStreamer library once, on the first call to load, and fills one static table with its
 * entry points by looking up each one by name. The table is returned only when every lookup
 * succeeded.
 */
#include "GStreamer.h"

#include <dlfcn.h>
#include <type_traits>

const GStreamer *GStreamer::load()
{
    // A function-local static is initialised once, so every later call, from any thread, returns
    // the first result without trying again.
    static const GStreamer *const loaded = []() -> const GStreamer * {
        void *library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static GStreamer api;
        bool complete = true;
        // (GObject's functions are found among the library's own dependencies.)
        auto bind = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                dlsym(library, name));
            // One missing symbol leaves the whole table unusable; later lookups still run but
            // cannot make it complete.
            complete = complete && function;
        };
        bind(api.init_check, "gst_init_check");
        bind(api.is_initialized, "gst_is_initialized");
        bind(api.element_factory_make, "gst_element_factory_make");
        bind(api.element_get_bus, "gst_element_get_bus");
        bind(api.element_get_state, "gst_element_get_state");
        bind(api.element_set_state, "gst_element_set_state");
        bind(api.bus_set_flushing, "gst_bus_set_flushing");
        bind(api.bus_set_sync_handler, "gst_bus_set_sync_handler");
        bind(api.bus_timed_pop_filtered, "gst_bus_timed_pop_filtered");
        bind(api.mini_object_unref, "gst_mini_object_unref");
        bind(api.object_unref, "gst_object_unref");
        bind(api.object_set, "g_object_set");
        return complete ? &api : nullptr;
    }();
    return loaded;
}
