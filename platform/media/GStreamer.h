#pragma once

#include <gst/gst.h>

// The GStreamer functions we call, from its library loaded at the first use: most runs play no
// sound or movie, and GStreamer, with GObject and the libraries they bring, loaded at every start
// cost a command-line capture more than its grab.
struct GStreamer {
    decltype(&gst_init_check) init_check;
    decltype(&gst_is_initialized) is_initialized;
    decltype(&gst_element_factory_make) element_factory_make;
    decltype(&gst_element_get_bus) element_get_bus;
    decltype(&gst_element_get_state) element_get_state;
    decltype(&gst_element_set_state) element_set_state;
    decltype(&gst_bus_set_flushing) bus_set_flushing;
    decltype(&gst_bus_set_sync_handler) bus_set_sync_handler;
    decltype(&gst_bus_timed_pop_filtered) bus_timed_pop_filtered;
    decltype(&gst_mini_object_unref) mini_object_unref;
    decltype(&gst_object_unref) object_unref;
    decltype(&g_object_set) object_set;

    // Loads the library at the first call; null where it is not installed, or lacks one of them.
    static const GStreamer *load();
};
