// Keeps a copied picture on the clipboard after Ondrava has exited, when no clipboard manager
// took it: serves the picture as image/png and image/bmp until another program takes the
// clipboard. Started detached, with a file that holds the raw pixels (32-bit little-endian width
// and height, then the rows of B, G, R, X bytes), which it removes once read. Standard output
// hears "ok" once the clipboard is ours with the picture, or why it is not; then it is closed,
// so that whoever started us knows the truth and need wait no longer. On X11 it owns the
// CLIPBOARD selection; on Wayland (`--wayland`) it holds the compositor's through data control.

#include "platform/desktop/ClipboardServer.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Tells whoever started us how it went; standard output is closed after it.
void report(const QString &outcome)
{
    const QByteArray line = outcome.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), size_t(line.size()));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
}

// The pixels of the file at `path`, which is removed whatever it holds.
QImage readPixels(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        file.remove();
        return {};
    }
    uint32_t size[2] = {};
    QImage image;
    // No more pixels than a bitmap may have (2^28).
    if (file.read(reinterpret_cast<char *>(size), sizeof size) == sizeof size && size[0] &&
        size[1] && uint64_t(size[0]) * size[1] <= uint64_t(1) << 28) {
        image = QImage(int(size[0]), int(size[1]), QImage::Format_RGB32);
        if (!image.isNull() &&
            file.read(reinterpret_cast<char *>(image.bits()), image.sizeInBytes()) !=
                image.sizeInBytes())
            image = QImage();
    }
    file.remove();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    // A program that stops reading a paste half-way must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList options;
    for (int n = 1; n < argc - 1; ++n)
        options << QString::fromLocal8Bit(argv[n]);
    const std::unique_ptr<ClipboardServer> server = ClipboardServer::make(options);
    if (argc < 2 || !server) {
        report(QStringLiteral("usage: ondrava-clipboard [--wayland] PIXELS"));
        return 2;
    }
    const QImage picture = readPixels(argv[argc - 1]);
    if (picture.isNull()) {
        report(QStringLiteral("the picture could not be read"));
        return 1;
    }
    QString why;
    if (!server->take(picture, &why)) {
        report(why);
        return 1;
    }
    report(QStringLiteral("ok"));
    server->serve();
    return 0;
}
