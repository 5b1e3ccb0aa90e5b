#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;

// A buffer of the compositor's in shared memory of our own (a memfd), mapped for us to fill or
// to read what the compositor wrote.
struct ShmBuffer {
    wl_buffer *buffer = nullptr;     // null where no memory could be had
    unsigned char *pixels = nullptr; // `size` bytes, ours to unmap
    std::size_t size = 0;
    QString why; // the system's reason where there is no buffer

    static ShmBuffer make(wl_shm *shm, int width, int height, int stride, std::uint32_t format);
};
