// A file system of one picture file whose read never returns, as on a network mount that
// stopped answering: MOUNTPOINT/hung.png, a regular file of 4096 bytes. Looking it up and opening
// it answer at once. Run in the foreground: hung_file_system -f MOUNTPOINT; a SIGKILL ends it,
// and the reads it held fail.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

const char kName[] = "hung.png";

int getAttributes(const char *path, struct stat *status, fuse_file_info *)
{
    std::memset(status, 0, sizeof *status);
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (path[0] != '/' || std::strcmp(path + 1, kName) != 0)
        return -ENOENT;
    status->st_mode = S_IFREG | 0444;
    status->st_nlink = 1;
    status->st_size = 4096;
    return 0;
}

int readDirectory(const char *path, void *entries, fuse_fill_dir_t fill, off_t, fuse_file_info *,
                  fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(entries, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(entries, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(entries, kName, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openFile(const char *, fuse_file_info *info)
{
    // Every read comes here, none is answered from the page cache.
    info->direct_io = 1;
    return 0;
}

int readFile(const char *, char *, size_t, off_t, fuse_file_info *)
{
    for (;;)
        pause();
}

} // namespace

int main(int argc, char *argv[])
{
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.readdir = readDirectory;
    operations.open = openFile;
    operations.read = readFile;
    return fuse_main(argc, argv, &operations, nullptr);
}
