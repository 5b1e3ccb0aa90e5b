/*
 * Saves pictures to files and reads named files into memory, turning each failure into a
 * Windows-style code or a Refusal worded for the user. save checks the target and picks the
 * encoder from the extension. It then writes the pixels alone through a QSaveFile and commits only
 * when both the encoder and the device report success. saveNew first claims a fresh name by
 * exclusive creation, then calls save. read forks a process whose own child checks, opens and
 * streams the file down a pipe behind an int status; the calling side polls that pipe against a
 * stall limit and a total limit, caps the size, then strips and interprets the status.
 */
#include "ImageFile.h"

#include "GifWriter.h"
#include "PngWriter.h"
#include "platform/gdi/Bitmap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Windows-style codes of the failures a save meets.
constexpr HRESULT kAccessDenied = HRESULT(0x80070005);
constexpr HRESULT kPathNotFound = HRESULT(0x80070003);
constexpr HRESULT kDiskFull = HRESULT(0x80070070);
constexpr HRESULT kNameTooLong = HRESULT(0x800700CE);
constexpr HRESULT kNotAFile = HRESULT(0x800700DE);
constexpr HRESULT kIsDirectory = HRESULT(0x8007010B);
constexpr HRESULT kLinkLoop = HRESULT(0x80070780);
constexpr HRESULT kNoEncoder = HRESULT(0x88982F50);

const char kKnownExtensions[] = ".bmp, .dib, .rle, .jpg, .jpeg, .jpe, .jfif, .gif, .png, .tif "
                                "and .tiff";

// Matches the lowercased suffix only, so "Photo.JPG" gives "jpeg"; an unknown or missing suffix
// gives an empty array, which save turns into kNoEncoder.
QByteArray formatFor(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "bmp" || suffix == "dib" || suffix == "rle")
        return "bmp";
    if (suffix == "jpg" || suffix == "jpeg" || suffix == "jpe" || suffix == "jfif")
        return "jpeg";
    if (suffix == "gif")
        return "gif";
    if (suffix == "png")
        return "png";
    if (suffix == "tif" || suffix == "tiff")
        return "tiff";
    return {};
}

// errno values with no case here, EEXIST among them, fall to E_FAIL.
HRESULT codeOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDenied;
    case ENOENT:
    case ENOTDIR:
        return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    case ENAMETOOLONG:
        return kNameTooLong;
    case EISDIR:
        return kIsDirectory;
    case ELOOP:
        return kLinkLoop;
    default:
        return E_FAIL;
    }
}

// What the reading process says before the file's bytes: Opened, one of the refusals, or
// (positive) the errno of the failure.
enum ReadStatus : int { Opened = 0, Directory = -1, NotRegular = -2, KernelFile = -3 };

// Nothing larger can be a picture the bitmaps hold (four bytes a pixel, and room for headers).
constexpr qint64 kMaxFileBytes = Bitmap::kMaxPixels * 4 + (qint64(16) << 20);

// The reading process, forked from a program with threads: system calls only, no allocation.
[[noreturn]] void readInto(int out, const char *name)
{
    // Writes all of `size`, retrying after signals and short writes; a write that fails or writes
    // nothing, as when the reading side has given up and closed its end, ends the process, since
    // no one is left to tell.
    const auto send = [out](const char *data, ssize_t size) {
        while (size > 0) {
            const ssize_t sent = write(out, data, size_t(size));
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                _exit(0);
            data += sent;
            size -= sent;
        }
    };
    // A status other than Opened is the whole message: it is sent alone and the process ends, so
    // the reading side finds no file bytes after it.
    const auto finish = [&send](int status) {
        send(reinterpret_cast<const char *>(&status), sizeof status);
        _exit(0);
    };
    struct stat status {};
    // stat follows symbolic links, so a link is judged by what it names.
    if (stat(name, &status) != 0)
        finish(errno);
    if (S_ISDIR(status.st_mode))
        finish(Directory);
    // Before opening: opening a device may do something of its own.
    if (!S_ISREG(status.st_mode))
        finish(NotRegular);
    const int file = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        finish(errno);
    struct statfs system {};
    // Checked again on the opened descriptor: the name may have come to name something else
    // between stat and open.
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
        finish(NotRegular);
    // A failing fstatfs is no refusal; only a proc or sysfs file system type is.
    if (fstatfs(file, &system) == 0 &&
        (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))
        finish(KernelFile);
    // Opened goes out only after every check, followed by the raw bytes; end of file ends the
    // process, and the pipe's closing tells the other side the file is complete.
    const int opened = Opened;
    send(reinterpret_cast<const char *>(&opened), sizeof opened);
    // A stack buffer, since this process must not allocate.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            _exit(0);
        send(buffer, got);
    }
}

// Positive statuses are errno codes; those without a case of their own are worded by strerror,
// lowercased, for both the box and the cause.
ImageFile::Refusal refusalOf(int status)
{
    using Refusal = ImageFile::Refusal;
    switch (status) {
    case Directory:
        return Refusal{QStringLiteral("%1 is a folder, not a picture."),
                       QStringLiteral("is a directory")};
    case NotRegular:
        return Refusal{QStringLiteral("%1 is not a file but a device, a pipe or a socket."),
                       QStringLiteral("not a regular file (a device, a pipe or a socket)")};
    case KernelFile:
        return Refusal{QStringLiteral("%1 is a file of the kernel's (/proc, /sys), not a picture."),
                       QStringLiteral("a file of the kernel's (/proc, /sys), not a picture")};
    case ENOENT:
    case ENOTDIR:
        return Refusal{QStringLiteral("%1 was not found."), QStringLiteral("not found")};
    case ELOOP:
        return Refusal{QStringLiteral("%1 is a loop of symbolic links."),
                       QStringLiteral("a loop of symbolic links")};
    case ENAMETOOLONG:
        return Refusal{QStringLiteral("%1 is too long a name."),
                       QStringLiteral("the name is too long")};
    case EACCES:
    case EPERM:
        return Refusal{QStringLiteral("Access to %1 was denied."),
                       QStringLiteral("permission denied")};
    default:
        const QString cause = QString::fromLocal8Bit(std::strerror(status)).toLower();
        return Refusal{QStringLiteral("%1 could not be read: ") + cause + QLatin1Char('.'), cause};
    }
}

} // namespace

HRESULT ImageFile::save(const QImage &image, const QString &path)
{
    // A loop of symbolic links names no file: written "through" it, the link itself would be
    // replaced.
    struct stat status {};
    // Only ELOOP stops here; other stat failures, such as a missing file, are left to the checks
    // and the open below.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ELOOP)
        return kLinkLoop;
    // The file takes the place of the target: only a regular file may be replaced, never a
    // device, a pipe or a socket (nor what a symbolic link names of them).
    const QFileInfo target(path);
    if (target.isDir())
        return kIsDirectory;
    // isFile follows links, so a link to a device is refused too, while a missing target passes on
    // to be created.
    if (target.exists() && !target.isFile())
        return kNotAFile;
    const QByteArray format = formatFor(path);
    if (format.isEmpty())
        return kNoEncoder;
    if (image.isNull())
        return E_FAIL;
    QSaveFile file(path);
    // Cleared so that a value left by an earlier call is not taken for this open's cause; when
    // open sets none, an existing folder means access was denied and a missing one means the path
    // was not found.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return codeOf(errno ? errno : (QFileInfo(path).dir().exists() ? EACCES : ENOENT));
    // The encoders get a copy that shares image's pixels; image is a parameter, so it outlives
    // that copy here.
    const QImage pixels = pixelsOnly(image);
    bool written;
    // Cleared again so that failure reads only what the encoder's writes set.
    errno = 0;
    if (format == "gif") {
        written = GifWriter::write(pixels, &file);
    } else if (format == "png") {
        written = PngWriter::write(pixels, &file);
    } else {
        QImageWriter writer(&file, format);
        written = writer.write(pixels);
    }
    // Qt reports a full disk as a resource error; errno may be gone by the time we look.
    auto failure = [&file](int error) {
        if (file.error() == QFileDevice::ResourceError)
            return kDiskFull;
        return error ? codeOf(error) : E_FAIL;
    };
    // The device's error is checked as well as the encoder's result, because a write below the
    // encoder can fail while the encoder reports success; the code is taken before cancelWriting,
    // which could change errno.
    if (!written || file.error() != QFileDevice::NoError) {
        const HRESULT code = failure(errno);
        file.cancelWriting();
        return code;
    }
    errno = 0;
    // commit moves the finished temporary file over the target; on failure the same lambda names
    // the cause.
    if (!file.commit())
        return failure(errno);
    return S_OK;
}

HRESULT ImageFile::saveNew(const QImage &image, const std::function<QString()> &freeName,
                           QString &path)
{
    // The name is taken by creating the file, which fails where another took it meanwhile;
    // then the picture replaces that empty file as any save replaces one.
    for (QString tried;; tried = path) {
        // If freeName returns the name it gave last time, it has no other to offer, and the loop
        // stops instead of spinning. For example, if another program takes a.png and freeName
        // again gives a.png, the call returns codeOf(EEXIST), which is E_FAIL.
        path = freeName();
        if (path == tried)
            return codeOf(EEXIST);
        // O_EXCL makes the create fail with EEXIST when the name exists, so finding the name free
        // and taking it are one step.
        const int file = ::open(QFile::encodeName(path).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            close(file);
            break;
        }
        if (errno != EEXIST)
            return codeOf(errno);
    }
    const HRESULT saved = save(image, path);
    // Removes the empty file this call created, so a failed save leaves nothing behind under the
    // claimed name.
    if (saved != S_OK)
        ::unlink(QFile::encodeName(path).constData());
    return saved;
}

QImage ImageFile::pixelsOnly(const QImage &image)
{
    // Built on image's buffer with its stride and format, so no pixels are copied; the colour
    // table is set separately because this constructor starts with none, and indexed formats need
    // it.
    QImage pixels(image.constBits(), image.width(), image.height(), image.bytesPerLine(),
                  image.format());
    pixels.setColorTable(image.colorTable());
    return pixels;
}

QString ImageFile::errorText(HRESULT code)
{
    switch (code) {
    case E_FAIL:
        return QStringLiteral("Unspecified error");
    case kAccessDenied:
        return QStringLiteral("Access is denied.");
    case kPathNotFound:
        return QStringLiteral("The system cannot find the path specified.");
    case kDiskFull:
        return QStringLiteral("There is not enough space on the disk.");
    case kNameTooLong:
        return QStringLiteral("The filename or extension is too long.");
    case kNotAFile:
        return QStringLiteral("The file type being saved or retrieved has been blocked.");
    case kIsDirectory:
        return QStringLiteral("The directory name is invalid.");
    case kLinkLoop:
        return QStringLiteral("The name of the file cannot be resolved by the system.");
    case kNoEncoder:
        return QStringLiteral("The component cannot be found.");
    default:
        // Codes without a case are printed in upper-case hex from their 32-bit value, so a
        // negative HRESULT shows without a sign.
        return QString::asprintf("Unknown error 0x%0lX", static_cast<unsigned long>(quint32(code)));
    }
}

QString ImageFile::failureMessage(HRESULT code, const QString &path)
{
    // The code is printed in lower-case hex from its 32-bit value, ahead of the system's wording.
    QString message = QStringLiteral("Save image failed:\n%1 - %2")
                          .arg(QString::number(quint32(code), 16), errorText(code));
    // The cause in plain words, with the file it concerns.
    QString cause;
    switch (code) {
    case kAccessDenied:
        cause = QStringLiteral("permission denied");
        break;
    case kPathNotFound:
        cause = QStringLiteral("the folder does not exist");
        break;
    case kDiskFull:
        cause = QStringLiteral("the disk is full");
        break;
    case kNameTooLong:
        cause = QStringLiteral("the name is too long");
        break;
    case kNotAFile:
        cause = QStringLiteral("not a regular file (a device, a pipe or a socket); only files are "
                               "written");
        break;
    case kIsDirectory:
        cause = QStringLiteral("is a directory");
        break;
    case kLinkLoop:
        cause = QStringLiteral("a loop of symbolic links");
        break;
    case kNoEncoder:
        // The suffix is shown as typed, not lowercased as formatFor compares it.
        cause = QStringLiteral("no picture format has the extension '%1'; the known ones are %2")
                    .arg(QFileInfo(path).suffix(), QLatin1String(kKnownExtensions));
        break;
    // E_FAIL and unknown codes have no plain cause, so only the first two lines are returned.
    default:
        return message;
    }
    return message + QStringLiteral("\n%1: %2").arg(path, cause);
}

std::optional<ImageFile::Refusal> ImageFile::read(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    const QByteArray name = QFile::encodeName(path);
    // Also the answer when the reading process ended before sending a whole status.
    const Refusal failed{QStringLiteral("%1 could not be read: no process could be started for it."),
                         QStringLiteral("no process could be started to read it")};
    int channel[2];
    // O_CLOEXEC keeps both ends out of any program another thread starts with exec meanwhile.
    if (pipe2(channel, O_CLOEXEC) != 0)
        return failed;
    const pid_t reader = fork();
    if (reader == 0) {
        // The reader's own child reads: one whose read never returns is the system's to wait
        // for, not ours.
        if (_Fork() != 0)
            _exit(0);
        // The grandchild keeps only the write end.
        close(channel[0]);
        readInto(channel[1], name.constData());
    }
    // The parent drops its write end, so the pipe reports end of file once the reading process
    // exits.
    close(channel[1]);
    if (reader < 0) {
        close(channel[0]);
        return failed;
    }
    // The first child exits right after its own fork, so this wait is short and leaves no zombie;
    // it is retried only when interrupted.
    while (waitpid(reader, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::optional<Refusal> refused;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Time left of the whole limit; each poll waits at most kStallSeconds. For example, 27 s
        // in, left is 3000 ms, so poll waits 3 s; a timeout then is reported as the whole read
        // taking too long, because left no longer exceeds 5000 ms.
        const qint64 left = kReadSeconds * 1000 - clock.elapsed();
        pollfd ready{channel[0], POLLIN, 0};
        const int events =
            left > 0 ? poll(&ready, 1, int(std::min<qint64>(left, kStallSeconds * 1000))) : 0;
        if (events < 0 && errno == EINTR)
            continue;
        if (events == 0) {
            const QString stall = QString::number(kStallSeconds);
            const QString whole = QString::number(kReadSeconds);
            refused = left > kStallSeconds * 1000
                          ? Refusal{QStringLiteral("%1 could not be read: it gave nothing for ") +
                                        stall + QStringLiteral(" seconds."),
                                    QStringLiteral("the file gave nothing for ") + stall +
                                        QStringLiteral(" seconds (a network or FUSE mount that "
                                                       "does not answer?)")}
                          : Refusal{QStringLiteral("%1 could not be read within ") + whole +
                                        QStringLiteral(" seconds."),
                                    QStringLiteral("the file was not read within ") + whole +
                                        QStringLiteral(" seconds")};
            break;
        }
        // The array grows by a full buffer before each read and is trimmed back to what arrived,
        // which is nothing on failure.
        const qsizetype had = bytes.size();
        bytes.resize(had + 65536);
        const ssize_t got = ::read(channel[0], bytes.data() + had, 65536);
        bytes.resize(had + std::max<ssize_t>(got, 0));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or a read error ends the loop; whether the bytes make a file is decided by
        // the status below.
        if (got <= 0)
            break;
        // The limit counts the status int ahead of the file's bytes and is checked after each
        // read, so up to 64 KiB past it may be buffered before the refusal.
        if (bytes.size() > qsizetype(sizeof(int)) + kMaxFileBytes) {
            refused = Refusal{QStringLiteral("%1 is too large to be a picture."),
                              QStringLiteral("too large to be a picture")};
            break;
        }
    }
    close(channel[0]);
    int status = 0;
    // Fewer than four bytes means the reading process sent no status, for example when its own
    // fork failed and it exited at once.
    if (!refused && bytes.size() < qsizetype(sizeof status))
        refused = failed;
    if (!refused) {
        std::memcpy(&status, bytes.constData(), sizeof status);
        if (status != Opened)
            refused = refusalOf(status);
    }
    if (refused) {
        bytes.clear();
        return refused;
    }
    // Only the file's bytes are left.
    bytes.remove(0, sizeof status);
    return std::nullopt;
}
