#include "ClipboardKeeper.h"

#include "X11Connection.h"

#include "platform/wayland/WaylandDesktop.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryFile>
#include <QtEndian>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Who owns the selection `name`; none when nobody does or the name was never used.
xcb_window_t selectionOwner(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name),
                              nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &free);
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

bool ClipboardKeeper::handOver(const QString &helper)
{
    xcb_connection_t *c = x11Connection();
    const bool wayland = WaylandDesktop::instance() != nullptr;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if ((!c && !wayland) || !clipboard || !clipboard->ownsClipboard() ||
        (c && selectionOwner(c, "CLIPBOARD_MANAGER") != XCB_WINDOW_NONE))
        return false;
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasImage())
        return false;
    return serve(helper, qvariant_cast<QImage>(data->imageData()));
}

bool ClipboardKeeper::keepNow(const QString &helper, const QImage &picture)
{
    return WaylandDesktop::instance() && serve(helper, picture);
}

bool ClipboardKeeper::serve(const QString &helper, const QImage &picture)
{
    xcb_connection_t *c = x11Connection();
    const bool wayland = WaylandDesktop::instance() != nullptr;
    if (!c && !wayland)
        return false;
    // The raw pixels only: the helper encodes what is asked of it when it is asked, so closing
    // takes no longer for a large picture than for a small one.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QTemporaryFile file;
    file.setAutoRemove(false); // the helper removes it once read
    if (image.isNull() || !file.open())
        return false;
    const quint32 size[2] = {qToLittleEndian(quint32(image.width())),
                             qToLittleEndian(quint32(image.height()))};
    const qint64 bytes = image.sizeInBytes();
    if (file.write(reinterpret_cast<const char *>(size), sizeof size) != sizeof size ||
        file.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes) {
        file.remove();
        return false;
    }
    file.close();
    // Detached from our standard streams too: whoever reads our output is not kept waiting on it.
    QProcess process;
    process.setProgram(helper);
    process.setArguments(wayland ? QStringList{QStringLiteral("--wayland"), file.fileName()}
                                 : QStringList{file.fileName()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        file.remove();
        return false;
    }
    // We may exit the moment this returns; the clipboard must not be empty in between, so wait
    // (a little at most) until the helper owns it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    if (c) {
        const xcb_window_t ours = selectionOwner(c, "CLIPBOARD");
        while (selectionOwner(c, "CLIPBOARD") == ours && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    // A Wayland compositor tells only a focused window whose the selection is; the helper reads
    // the pixels (and removes their file) once the selection is its own, and ends at once where
    // the compositor has no data control.
    while (QFile::exists(file.fileName()) && kill(pid_t(pid), 0) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (QFile::exists(file.fileName())) {
        file.remove();
        return false;
    }
    return true;
}
