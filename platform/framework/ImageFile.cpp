#include "ImageFile.h"

#include "GifWriter.h"
#include "PngWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>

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

} // namespace

HRESULT ImageFile::save(const QImage &image, const QString &path)
{
    // The file takes the place of the target: only a regular file may be replaced, never a
    // device, a pipe or a socket (nor what a symbolic link names of them).
    const QFileInfo target(path);
    if (target.isDir())
        return kIsDirectory;
    if (target.exists() && !target.isFile())
        return kNotAFile;
    const QByteArray format = formatFor(path);
    if (format.isEmpty())
        return kNoEncoder;
    if (image.isNull())
        return E_FAIL;
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return codeOf(errno ? errno : (QFileInfo(path).dir().exists() ? EACCES : ENOENT));
    bool written;
    errno = 0;
    if (format == "gif") {
        written = GifWriter::write(image, &file);
    } else if (format == "png") {
        written = PngWriter::write(image, &file);
    } else {
        QImageWriter writer(&file, format);
        written = writer.write(image);
    }
    // Qt reports a full disk as a resource error; errno may be gone by the time we look.
    auto failure = [&file](int error) {
        if (file.error() == QFileDevice::ResourceError)
            return kDiskFull;
        return error ? codeOf(error) : E_FAIL;
    };
    if (!written || file.error() != QFileDevice::NoError) {
        const HRESULT code = failure(errno);
        file.cancelWriting();
        return code;
    }
    errno = 0;
    if (!file.commit())
        return failure(errno);
    return S_OK;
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
        return QString::asprintf("Unknown error 0x%0lX", static_cast<unsigned long>(quint32(code)));
    }
}

QString ImageFile::failureMessage(HRESULT code, const QString &path)
{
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
        cause = QStringLiteral("no picture format has the extension '%1'; the known ones are %2")
                    .arg(QFileInfo(path).suffix(), QLatin1String(kKnownExtensions));
        break;
    default:
        return message;
    }
    return message + QStringLiteral("\n%1: %2").arg(path, cause);
}

std::optional<ImageFile::Refusal> ImageFile::refuseToRead(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return Refusal{QStringLiteral("%1 was not found."), QStringLiteral("not found")};
        case ELOOP:
            return Refusal{QStringLiteral("%1 is a loop of symbolic links."),
                           QStringLiteral("a loop of symbolic links")};
        case ENAMETOOLONG:
            return Refusal{QStringLiteral("%1 is too long a name."),
                           QStringLiteral("the name is too long")};
        default:
            return Refusal{QStringLiteral("Access to %1 was denied."),
                           QStringLiteral("permission denied")};
        }
    }
    if (S_ISDIR(status.st_mode))
        return Refusal{QStringLiteral("%1 is a folder, not a picture."),
                       QStringLiteral("is a directory")};
    if (!S_ISREG(status.st_mode))
        return Refusal{QStringLiteral("%1 is not a file but a device, a pipe or a socket."),
                       QStringLiteral("not a regular file (a device, a pipe or a socket)")};
    return std::nullopt;
}
