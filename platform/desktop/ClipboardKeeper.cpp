#include "ClipboardKeeper.h"

#include "Desktop.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryFile>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

bool ClipboardKeeper::handOver(const QString &helper)
{
    Desktop &desktop = Desktop::instance();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!desktop.hasClipboard() || !clipboard || !clipboard->ownsClipboard() ||
        desktop.clipboardManagerRuns())
        return false;
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasImage())
        return false;
    return serve(helper, qvariant_cast<QImage>(data->imageData()));
}

bool ClipboardKeeper::copy(const QString &helper, const QImage &picture, Asker asker, QString *why)
{
    if (Desktop::instance().copiesThroughHelper()) {
        if (serve(helper, picture, why))
            return true;
        if (asker == Asker::Command)
            return false;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *data = new QMimeData;
    data->setImageData(picture);
    clipboard->setMimeData(data);
    if (clipboard->ownsClipboard())
        return true;
    if (why)
        *why = QStringLiteral("the display kept it from us");
    return false;
}

namespace {

// Starts `arguments` (the program first) detached from us, in a session of its own, with its
// standard output on a pipe whose reading end is returned (-1 when it could not be started).
int startDetached(const QStringList &arguments)
{
    std::vector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return -1;
    // Twice forked, so that nothing of ours waits for it; only async-signal-safe calls between
    // fork and exec.
    const pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(status[1], STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    close(status[1]);
    if (child < 0) {
        close(status[0]);
        return -1;
    }
    waitpid(child, nullptr, 0);
    return status[0];
}

// What the helper said on `fd` before closing it, waited for until `deadline`.
QByteArray outcome(int fd, std::chrono::steady_clock::time_point deadline)
{
    QByteArray said;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, int(left)) <= 0)
            return said;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return said;
        said.append(buffer, n);
    }
}

} // namespace

bool ClipboardKeeper::serve(const QString &helper, const QImage &picture, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const Desktop &desktop = Desktop::instance();
    if (!desktop.hasClipboard())
        return fail(QStringLiteral("there is no clipboard on this display"));
    // The raw pixels only: the helper encodes what is asked of it when it is asked, so closing
    // takes no longer for a large picture than for a small one.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QTemporaryFile file;
    file.setAutoRemove(false); // the helper removes it once read
    if (image.isNull() || !file.open())
        return fail(
            QStringLiteral("no temporary file for the picture: %1").arg(file.errorString()));
    const quint32 size[2] = {qToLittleEndian(quint32(image.width())),
                             qToLittleEndian(quint32(image.height()))};
    const qint64 bytes = image.sizeInBytes();
    if (file.write(reinterpret_cast<const char *>(size), sizeof size) != sizeof size ||
        file.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes ||
        !file.flush()) {
        const QString error = file.errorString();
        file.remove();
        return fail(
            QStringLiteral("the picture could not be written to a temporary file: %1").arg(error));
    }
    file.close();
    const int status = startDetached(QStringList{helper} + desktop.clipboardHelperOptions() +
                                     QStringList{file.fileName()});
    // We may exit the moment this returns: the helper says when the clipboard is its own with
    // the picture, or why not.
    const QByteArray said =
        status < 0 ? QByteArray()
                   : outcome(status, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    if (status >= 0)
        close(status);
    if (said.startsWith("ok\n"))
        return true;
    file.remove(); // where the helper never read it
    return fail(said.isEmpty() ? QStringLiteral("the clipboard helper %1 did not start").arg(helper)
                               : QString::fromUtf8(said).trimmed());
}
