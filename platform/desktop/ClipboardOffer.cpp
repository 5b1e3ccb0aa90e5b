/*
 * Decides whether the clipboard offers a picture, and fetches it, from Qt's clipboard. The answers
 * go out as signals at once. The type asked for is PNG first, then any picture type Qt's image
 * reader knows, then a file list, whose local files are judged by suffix only.
 */
#include "ClipboardOffer.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

ClipboardOffer::ClipboardOffer(QObject *parent) : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ask(); });
}

void ClipboardOffer::ask()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return tell(false);
    const QString type = pasteType(data->formats());
    tell(data->hasImage() || type.startsWith(QLatin1String("image/")) ||
         (!type.isEmpty() && namesPicture(data->data(type))));
}

void ClipboardOffer::fetch()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QString type = data ? pasteType(data->formats()) : QString();
    // A picture with no type Qt can read, such as Qt's own image data, goes out as the QImage.
    // Otherwise the bytes of the chosen type go out, or empty bytes with an empty type when
    // nothing fits.
    if (type.isEmpty() && data && data->hasImage())
        emit arrived({}, {}, qvariant_cast<QImage>(data->imageData()));
    else
        emit arrived(type.isEmpty() ? QByteArray() : data->data(type), type, {});
}

void ClipboardOffer::tell(bool hasPicture)
{
    m_hasPicture = hasPicture;
    emit changed();
}

QString ClipboardOffer::pasteType(const QStringList &types)
{
    if (types.contains(QLatin1String("image/png")))
        return QStringLiteral("image/png");
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString &type : types)
        if (type.startsWith(QLatin1String("image/")) && readable.contains(type.toLatin1()))
            return type;
    if (types.contains(QLatin1String("text/uri-list")))
        return QStringLiteral("text/uri-list");
    return {};
}

bool ClipboardOffer::namesPicture(const QByteArray &uris)
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // Trimming also drops the CR of CRLF-separated lists, and the suffix is compared in lower
    // case, so PHOTO.JPG matches jpg.
    for (const QByteArray &line : uris.split('\n')) {
        const QUrl url(QString::fromUtf8(line.trimmed()));
        if (url.isLocalFile() &&
            formats.contains(QFileInfo(url.toLocalFile()).suffix().toLower().toLatin1()))
            return true;
    }
    return false;
}
