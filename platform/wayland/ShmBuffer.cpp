/*
 * Makes a compositor buffer backed by an anonymous memfd: the file is sized to stride times
 * height, mapped shared for reading and writing, handed to the compositor as a one-buffer pool,
 * and then closed, leaving only the mapping and the buffer.
 */
#include "ShmBuffer.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

ShmBuffer ShmBuffer::make(wl_shm *shm, int width, int height, int stride, std::uint32_t format)
{
    ShmBuffer made;
    // Rows may be padded, so the size comes from the stride: 1080 rows of 7680 bytes give 8294400
    // bytes.
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("ondrava-shm", MFD_CLOEXEC);
    // A failed memfd_create or ftruncate skips the mmap, so one check covers all three steps, and
    // errno still holds the reason from the step that failed.
    void *mapped = fd >= 0 && ftruncate(fd, off_t(size)) == 0
                       ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        made.why = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return made;
    }
    wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int(size));
    made.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer outlives its pool. Closing our fd leaves our mapping in place.
    wl_shm_pool_destroy(pool);
    close(fd);
    made.pixels = static_cast<unsigned char *>(mapped);
    made.size = size;
    return made;
}
