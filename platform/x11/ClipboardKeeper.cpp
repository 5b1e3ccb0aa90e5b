#include "ClipboardKeeper.h"

#include "X11Connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstring>
#include <memory>

namespace {

bool clipboardManagerRuns(xcb_connection_t *c)
{
    const char name[] = "CLIPBOARD_MANAGER";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool ClipboardKeeper::handOver(const QString &helper)
{
    xcb_connection_t *c = x11Connection();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!c || !clipboard || !clipboard->ownsClipboard() || clipboardManagerRuns(c))
        return false;
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasImage())
        return false;
    // The raw pixels only: the helper encodes what is asked of it when it is asked, so closing
    // takes no longer for a large picture than for a small one.
    const QImage image =
        qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB32);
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
    process.setArguments({file.fileName()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        file.remove();
        return false;
    }
    return true;
}
