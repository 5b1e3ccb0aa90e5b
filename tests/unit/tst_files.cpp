#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/PngWriter.h"
#include "tests/support/AppSession.h"
#include "tests/support/FileDialogDriver.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/PngChunks.h"
#include "tests/support/Screenshots.h"

#include <QBuffer>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <fnmatch.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

// Saving and opening image files: formats by extension, round trips, failures that keep both
// the picture and any existing file.
class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(startApplication()); }
    void cleanup() { AfxGetApp()->ExitInstance(); }
    void roundTrips_data();
    void roundTrips();
    void formatFollowsTheExtension_data();
    void formatFollowsTheExtension();
    void failuresKeepTheExistingFile_data();
    void failuresKeepTheExistingFile();
    void pngRoundTrips_data();
    void pngRoundTrips();
    void largePngSpansManyChunks();
    void narrowPngs();
    void fullDiskKeepsTheExistingFile();
    void overwriteKeepsPermissions();
    void manyColoursAsGif_data();
    void manyColoursAsGif();
    void badFilesKeepThePicture();
    void bigPicturesOpen();
    void truncatedFilesOfEveryFormat_data();
    void truncatedFilesOfEveryFormat();
    void openListsEveryCaseOfTheExtensions();
    void saveTakesAPatternAsAFilter();
    void saveAsGivesTheChosenType_data();
    void saveAsGivesTheChosenType();
    void saveAsksOnlyWhenModified();
    void newCommandSavesToThePathName();

private:
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
    void install(const QImage &picture);
};

static QImage pattern(int w, int h, int colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x * 7 + y * 13) % colours;
            image.setPixel(x, y, qRgb(i * 37 % 256, i * 91 % 256, i * 53 % 256));
        }
    return image;
}

void TestFiles::install(const QImage &picture)
{
    installPicture(picture);
}

void TestFiles::roundTrips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exact");
    QTest::newRow("bmp") << "shot.bmp" << true;
    QTest::newRow("png") << "shot.png" << true;
    QTest::newRow("tiff") << "shot.tif" << true;
    QTest::newRow("gif, few colours") << "shot.gif" << true;
    QTest::newRow("jpeg") << "shot.jpg" << false;
}

void TestFiles::roundTrips()
{
    QFETCH(QString, name);
    QFETCH(bool, exact);
    QTemporaryDir dir;
    const QImage picture = pattern(97, 61, 200);
    install(picture);
    const QString path = dir.filePath(name);
    QVERIFY(doc()->OnSaveDocument(path));
    QCOMPARE(doc()->GetTitle(), path);
    QCOMPARE(doc()->GetPathName(), path);
    QVERIFY(!doc()->IsModified());
    install(pattern(5, 5, 3));
    QVERIFY(doc()->OnOpenDocument(path));
    QCOMPARE(doc()->GetTitle(), path);
    const QImage back = doc()->m_hBitmap->image();
    QCOMPARE(back.size(), picture.size());
    if (exact) {
        QCOMPARE(back, picture);
    } else {
        QVERIFY(qAbs(qGray(back.pixel(40, 30)) - qGray(picture.pixel(40, 30))) < 60);
    }
}

void TestFiles::formatFollowsTheExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    // The file's first bytes tell the format written.
    QTest::newRow("shot.JPG") << "shot.JPG" << QByteArray::fromHex("ffd8");
    QTest::newRow("shot.jpeg") << "shot.jpeg" << QByteArray::fromHex("ffd8");
    QTest::newRow("shot.Jfif") << "shot.Jfif" << QByteArray::fromHex("ffd8");
    QTest::newRow("shot.DIB") << "shot.DIB" << QByteArray("BM");
    QTest::newRow("shot.Gif") << "shot.Gif" << QByteArray("GIF8");
    QTest::newRow("shot.tiff") << "shot.tiff" << QByteArray("II*");
    QTest::newRow("shot.webp: no encoder") << "shot.webp" << QByteArray();
    QTest::newRow("no extension") << "shot" << QByteArray();
}

void TestFiles::formatFollowsTheExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    install(pattern(20, 10, 5));
    const QString path = dir.filePath(name);
    ModalAnswerer answerer;
    QCOMPARE(bool(doc()->OnSaveDocument(path)), !format.isEmpty());
    if (format.isEmpty()) {
        // The code of a missing encoder, and which extensions there are.
        QCOMPARE(answerer.texts,
                 QStringList{"Save image failed:\n88982f50 - The component cannot be found.\n" +
                             path + ": no picture format has the extension '" +
                             QFileInfo(path).suffix() +
                             "'; the known ones are .bmp, .dib, .rle, .jpg, .jpeg, .jpe, .jfif, "
                             ".gif, .png, .tif and .tiff"});
        QVERIFY(!QFile::exists(path));
        QVERIFY(doc()->IsModified());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(format.size()), format);
    }
}

void TestFiles::failuresKeepTheExistingFile_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::newRow("read-only folder") << "readonly"
                                      << "Save image failed:\n80070005 - Access is denied.\n"
                                         "%1: permission denied";
    QTest::newRow("missing folder")
        << "missing"
        << "Save image failed:\n80070003 - The system cannot find the path specified.\n"
           "%1: the folder does not exist";
    QTest::newRow("a folder even root cannot write")
        << "/sys" << "Save image failed:\n80070005 - Access is denied.\n%1: permission denied";
    const QString notAFile = "Save image failed:\n800700de - The file type being saved or "
                             "retrieved has been blocked.\n%1: not a regular file (a device, a "
                             "pipe or a socket); only files are written";
    // Replacing these would hang their reader, or write into a device (as root: destroy it).
    QTest::newRow("a named pipe") << "fifo" << notAFile;
    QTest::newRow("a link to a device") << "device" << notAFile;
    QTest::newRow("a directory")
        << "directory" << "Save image failed:\n8007010b - The directory name is invalid.\n"
                          "%1: is a directory";
    QTest::newRow("a name too long")
        << "long" << "Save image failed:\n800700ce - The filename or extension is too long.\n"
                     "%1: the name is too long";
}

void TestFiles::failuresKeepTheExistingFile()
{
    QFETCH(QString, where);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path;
    QByteArray before;
    if (where == "readonly") {
        path = dir.filePath("shot.png");
        QVERIFY(pattern(8, 8, 3).save(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
        f.close();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    } else if (where == "missing") {
        path = dir.filePath("nowhere/shot.png");
    } else if (where == "fifo") {
        path = dir.filePath("pipe.png");
        QCOMPARE(mkfifo(QFile::encodeName(path), 0600), 0);
    } else if (where == "device") {
        // As root, a device node of the test's own (the null device's numbers), so that a
        // fault here cannot take the system's /dev/null with it; any other user can neither
        // make one nor replace /dev/null, which serves then.
        const QString device = geteuid() == 0 ? dir.filePath("null") : QStringLiteral("/dev/null");
        if (geteuid() == 0)
            QCOMPARE(mknod(QFile::encodeName(device), S_IFCHR | 0666, makedev(1, 3)), 0);
        path = dir.filePath("null.png");
        QVERIFY(QFile::link(device, path));
    } else if (where == "directory") {
        path = dir.filePath("folder.png");
        QVERIFY(QDir(dir.path()).mkdir("folder.png"));
    } else if (where == "long") {
        path = dir.filePath(QString(300, 'x') + ".png");
    } else {
        path = where + "/ondrava-shot.png";
    }
    install(pattern(30, 20, 9));
    ModalAnswerer answerer;
    {
        // The folder's mode refuses root too, as it refuses everyone else.
        OrdinaryUser user;
        QVERIFY(user.reduced());
        QVERIFY(!doc()->OnSaveDocument(path));
    }
    QCOMPARE(answerer.texts, QStringList{message.arg(path)});
    QVERIFY(doc()->IsModified());
    if (!before.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // What was there is there still, untouched.
    struct stat status {};
    if (where == "fifo") {
        QVERIFY(lstat(QFile::encodeName(path), &status) == 0 && S_ISFIFO(status.st_mode));
    } else if (where == "device") {
        QVERIFY(QFile::symLinkTarget(path).endsWith("/null"));
        QVERIFY(stat(QFile::encodeName(path), &status) == 0 && S_ISCHR(status.st_mode));
    } else if (where == "directory") {
        QVERIFY(QFileInfo(path).isDir());
    }
}

void TestFiles::fullDiskKeepsTheExistingFile()
{
    // A 64 KiB file system holding a small picture; the new one does not fit beside it.
    QTemporaryDir dir;
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) != 0)
        QSKIP("mounting a small file system needs root");
    // Unmounted however the test ends.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {dir.path()}); });
    const QString path = dir.filePath("shot.bmp");
    install(pattern(16, 16, 4));
    QVERIFY(doc()->OnSaveDocument(path));
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    install(pattern(400, 300, 200)); // 360 KB as BMP
    ModalAnswerer answerer;
    const BOOL saved = doc()->OnSaveDocument(path);
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray still = after.readAll();
    after.close();
    QVERIFY(!saved);
    QCOMPARE(answerer.texts,
             QStringList{"Save image failed:\n80070070 - There is not enough space on the disk.\n" +
                         path + ": the disk is full"});
    QCOMPARE(still, bytes);
    QVERIFY(doc()->IsModified());
}

// A picture of `colours` distinct colours, pixel i of colour i modulo their number.
static QImage distinct(int w, int h, int colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int i = 0; i < w * h; ++i) {
        const int c = i % colours;
        image.setPixel(i % w, i / w, qRgb(c % 256, c / 256 * 40, c * 7 % 256));
    }
    return image;
}

// A PNG's chunk types in file order, each run of IDAT as one.
static QStringList chunkTypes(const QByteArray &png)
{
    QStringList types;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const QString type = QString::fromLatin1(png.mid(at + 4, 4));
        if (types.isEmpty() || types.last() != type || type != "IDAT")
            types << type;
        at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    }
    return types;
}

// The pixels libpng itself reads from a PNG: stricter than Qt's reader about the stream.
static QImage libpngPixels(const QByteArray &bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size())))
        return {};
    png.format = PNG_FORMAT_BGRA;
    QImage decoded(int(png.width), int(png.height), QImage::Format_RGB32);
    if (!png_image_finish_read(&png, nullptr, decoded.bits(), int(decoded.bytesPerLine()), nullptr))
        return {};
    return decoded;
}

void TestFiles::pngRoundTrips_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<bool>("likeScreens"); // no larger than Qt's writer makes it
    for (const auto &[name, image] : Screenshots::pngCorpus(ONDRAVA_SOURCE_DIR "/res/readme"))
        QTest::newRow(qPrintable(name)) << image << name.startsWith("8 colours") << true;
    QTest::newRow("256 colours") << distinct(64, 48, 256) << true << false;
    QImage more = distinct(64, 48, 256);
    more.setPixel(63, 47, qRgb(1, 2, 3)); // the 257th, at the last pixel
    QTest::newRow("257 colours") << more << false << false;
    QTest::newRow("one row") << distinct(1500, 1, 1500) << false << false;
    QTest::newRow("one column") << distinct(1, 1500, 1500) << false << false;
    QTest::newRow("one row, 3 colours") << distinct(1500, 1, 3) << true << false;
    QTest::newRow("one column, 3 colours") << distinct(1, 1500, 3) << true << false;
    QTest::newRow("one pixel") << distinct(1, 1, 1) << true << false;
    // White is the colour the palette's table could mistake for an empty slot.
    QImage blackAndWhite(300, 200, QImage::Format_RGB32);
    blackAndWhite.fill(Qt::white);
    for (int x = 0; x < 300; x += 3)
        blackAndWhite.setPixel(x, x % 200, qRgb(0, 0, 0));
    QTest::newRow("black and white") << blackAndWhite << true << false;
}

// The pixels come back exactly, through Qt's reader and libpng's; nothing but the picture and
// its colour space is written (redaction leaves no trace in other chunks).
void TestFiles::pngRoundTrips()
{
    QFETCH(QImage, picture);
    QFETCH(bool, indexed);
    QFETCH(bool, likeScreens);
    QVERIFY(!picture.isNull());
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(PngWriter::write(picture, &buffer));
    QCOMPARE(chunkTypes(png), indexed ? QStringList({"IHDR", "sRGB", "PLTE", "IDAT", "IEND"})
                                      : QStringList({"IHDR", "sRGB", "IDAT", "IEND"}));
    QCOMPARE(pixelsOf(QImage::fromData(png, "png")), pixelsOf(picture));
    QCOMPARE(libpngPixels(png), pixelsOf(picture));
    if (likeScreens) {
        QByteArray qt;
        QBuffer qtBuffer(&qt);
        QVERIFY(qtBuffer.open(QIODevice::WriteOnly));
        QVERIFY(QImageWriter(&qtBuffer, "png").write(picture));
        QVERIFY2(png.size() <= qt.size(), qPrintable(QString("%1 bytes, Qt's writer %2")
                                                        .arg(png.size())
                                                        .arg(qt.size())));
    }
}

void TestFiles::largePngSpansManyChunks()
{
    // Noise barely compresses: the image data runs over many chunks. Bands of it alternate with
    // flat ones, and the stream is deflated in parts that join into one.
    QImage noise(700, 1000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 700; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y,
                           y / 40 % 2 ? 0xFF000000u | (seed >> 8)
                           : x < 350  ? 0xFFF0F0F0
                                      : 0xFF2060A0);
        }
    install(noise);
    QTemporaryDir dir;
    const QString path = dir.filePath("noise.png");
    QVERIFY(doc()->OnSaveDocument(path));
    QVERIFY(QFile(path).size() > 1000000);
    // Tagged sRGB, and the same bytes through Qt's reader and through libpng's own.
    QImage read = QImage(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(read.colorSpace(), QColorSpace(QColorSpace::SRgb));
    read.setColorSpace(QColorSpace());
    QCOMPARE(read, noise);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(libpngPixels(file.readAll()), noise);
}

// Rows shorter than the filters' vector width are filtered by the plain loop alone, from the
// row's first byte on (a window of a few pixels, say).
void TestFiles::narrowPngs()
{
    QTemporaryDir dir;
    for (int width = 1; width <= 6; ++width) {
        const QImage picture = distinct(width, 300, 300 * width); // too many for a palette
        install(picture);
        const QString path = dir.filePath(QString("narrow%1.png").arg(width));
        QVERIFY(doc()->OnSaveDocument(path));
        QCOMPARE(pixelsOf(QImage(path)), picture);
    }
}

void TestFiles::overwriteKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.png");
    QVERIFY(pattern(8, 8, 3).save(path));
    const auto permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(path, permissions));
    install(pattern(40, 30, 7));
    QVERIFY(doc()->OnSaveDocument(path));
    const auto relevant = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(path) & relevant, permissions);
    QCOMPARE(QImage(path).size(), QSize(40, 30));
}

void TestFiles::manyColoursAsGif_data()
{
    // Floors: ImageMagick's default GIF of the same pictures, measured by bench_files.
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("floor");
    QTest::newRow("flat UI, anti-aliased text") << 0 << 46.9;
    QTest::newRow("gradients") << 1 << 40.3;
    QTest::newRow("photo-like") << 2 << 29.4;
}

// More than 256 colours: a chosen palette and dithering keep the GIF at least as close to the
// original as ImageMagick's.
void TestFiles::manyColoursAsGif()
{
    QFETCH(int, index);
    QFETCH(double, floor);
    const QImage picture = Screenshots::manyColours()[size_t(index)].second;
    QVERIFY(Screenshots::colourCount(picture) > 256);
    install(picture);
    QTemporaryDir dir;
    const QString path = dir.filePath("many.gif");
    QVERIFY(doc()->OnSaveDocument(path));
    const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
    const double psnr = Screenshots::psnr(picture, back);
    QVERIFY2(psnr >= floor, qPrintable(QString::number(psnr)));
}

void TestFiles::badFilesKeepThePicture()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    install(pattern(16, 16, 4));
    QVERIFY(doc()->OnSaveDocument(good));
    const QImage shown = doc()->m_hBitmap->image();
    // A damaged file, and a PNG header that claims 100000 x 100000 pixels.
    QFile damaged(dir.filePath("damaged.png"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    QFile source(good);
    QVERIFY(source.open(QIODevice::ReadOnly));
    damaged.write(source.readAll().left(60));
    damaged.close();
    QByteArray huge =
        QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000");
    huge += QByteArray(4, '\0');
    QFile giant(dir.filePath("giant.png"));
    QVERIFY(giant.open(QIODevice::WriteOnly));
    giant.write(huge);
    giant.close();
    for (const QString &bad : {damaged.fileName(), giant.fileName()}) {
        ModalAnswerer answerer;
        QVERIFY(!doc()->OnOpenDocument(bad));
        QCOMPARE(answerer.texts,
                 QStringList{QStringLiteral("%1 cannot be opened as an image.").arg(bad)});
        QCOMPARE(doc()->m_hBitmap->image(), shown);
        QCOMPARE(doc()->GetPathName(), good);
        QCOMPARE(doc()->GetTitle(), good);
    }
}

// A valid PNG of w x h black pixels, compressed row by row so that it is never held whole.
static bool writeBlackPng(const QString &path, int w, int h)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(PngChunks::header(w, h));
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    const QByteArray row(1 + 3 * w, '\0'); // filter "none", black
    QByteArray out(1 << 20, '\0');
    QByteArray idat;
    for (int y = 0; y <= h; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        z.avail_in = y < h ? uInt(row.size()) : 0;
        const int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in));
    }
    deflateEnd(&z);
    file.write(PngChunks::chunk("IDAT", idat));
    file.write(PngChunks::chunk("IEND", {}));
    return true;
}

void TestFiles::bigPicturesOpen()
{
    // 16000 x 9000 is 576 MB as a bitmap, beyond the decoder's default allowance but within the
    // bitmaps' own limit: it opens.
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.png");
    QVERIFY(writeBlackPng(path, 16000, 9000));
    ModalAnswerer answerer;
    QVERIFY(doc()->OnOpenDocument(path));
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(doc()->m_hBitmap->image().size(), QSize(16000, 9000));
    QCOMPARE(doc()->m_hBitmap->image().pixel(15999, 8999), qRgb(0, 0, 0));
    // A valid header of 20000 x 20000 pixels is more than the bitmaps hold: the message says so
    // (the pixels are never decoded), and the picture stays.
    const QString giant = dir.filePath("giant.png");
    QFile file(giant);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PngChunks::header(20000, 20000) + PngChunks::chunk("IDAT", qCompress(QByteArray(64, 0)).mid(4)) +
               PngChunks::chunk("IEND", {}));
    file.close();
    QVERIFY(!doc()->OnOpenDocument(giant));
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("%1 is a picture of 20000 x 20000 pixels; pictures of up "
                                        "to 268,435,456 pixels can be opened.")
                             .arg(giant)});
    QCOMPARE(doc()->GetPathName(), path);
}

void TestFiles::truncatedFilesOfEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"cut.bmp", "cut.png", "cut.gif", "cut.jpg", "cut.tif"})
        QTest::newRow(name) << name;
}

void TestFiles::truncatedFilesOfEveryFormat()
{
    // Cut to its first 40 bytes, no file of any format still holds a picture.
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    install(pattern(64, 48, 50));
    QVERIFY(doc()->OnSaveDocument(path));
    const QImage shown = doc()->m_hBitmap->image();
    QFile file(path);
    QVERIFY(file.resize(40));
    ModalAnswerer answerer;
    QVERIFY(!doc()->OnOpenDocument(path));
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("%1 cannot be opened as an image.").arg(path)});
    QCOMPARE(doc()->m_hBitmap->image(), shown);
    QVERIFY(!doc()->IsModified());
}

// A folder holding empty files of the given names.
static std::unique_ptr<QTemporaryDir> folderWith(const QStringList &files)
{
    auto dir = std::make_unique<QTemporaryDir>();
    for (const QString &name : files) {
        QFile file(dir->filePath(name));
        file.open(QIODevice::WriteOnly);
    }
    return dir;
}

void TestFiles::openListsEveryCaseOfTheExtensions()
{
    const auto folder = folderWith({"photo.Jpg", "Shot.PNG", "old.bmp", "Scan.TiF", "notes.txt"});
    const QStringList pictures{"Scan.TiF", "Shot.PNG", "old.bmp", "photo.Jpg"};
    FileDialogDriver driver;
    driver.then([](QFileDialog *) { return true; },
                [&](QFileDialog *d) { d->setDirectory(folder->path()); });
    QStringList listed;
    driver.then([&](QFileDialog *d) { return FileDialogDriver::listing(d) == pictures; },
                [&](QFileDialog *d) {
                    listed = FileDialogDriver::listing(d);
                    d->reject();
                });
    // The first filter is every picture format; the listing appears once the folder is read.
    doc()->OnFileOpen();
    QCOMPARE(listed, pictures);
    // Desktop dialogs match the patterns as case-sensitive globs, as fnmatch does.
    const QString all = FileDialog::nameFilters(QStringLiteral("Pictures|*.JPG;*.PNG;*.TIF||"))[0];
    const QStringList globs = all.mid(all.indexOf('(') + 1).chopped(1).split(' ');
    for (const char *name : {"photo.Jpg", "Shot.PNG", "Scan.TiF", "x.jpg"}) {
        const bool matched = std::any_of(globs.begin(), globs.end(), [&](const QString &glob) {
            return fnmatch(glob.toUtf8().constData(), name, 0) == 0;
        });
        QVERIFY2(matched, name);
    }
    QVERIFY(fnmatch(globs[0].toUtf8().constData(), "photo.jpeg", 0) != 0);
}

void TestFiles::saveTakesAPatternAsAFilter()
{
    const auto folder = folderWith({"old.bmp", "OTHER.BMP", "shot.png"});
    install(pattern(8, 6, 5));
    FileDialogDriver driver;
    QString proposed, title;
    // Return on the proposal "*.bmp" writes nothing: the dialog stays and lists the bitmaps.
    driver.then([](QFileDialog *d) { return FileDialogDriver::nameEdit(d); },
                [&](QFileDialog *d) {
                    proposed = FileDialogDriver::nameEdit(d)->text();
                    title = d->windowTitle();
                    d->setDirectory(folder->path());
                    QTest::keyClick(FileDialogDriver::nameEdit(d), Qt::Key_Return);
                });
    QStringList filtered;
    driver.then(
        [](QFileDialog *d) {
            return FileDialogDriver::listing(d) == QStringList{"OTHER.BMP", "old.bmp"};
        },
        [&](QFileDialog *d) {
            filtered = FileDialogDriver::listing(d);
            QLineEdit *edit = FileDialogDriver::nameEdit(d);
            edit->setText(QStringLiteral("x?.bmp"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
    // Any name with a wildcard filters; a real name saves.
    driver.then([](QFileDialog *d) { return FileDialogDriver::listing(d).isEmpty(); },
                [](QFileDialog *d) {
                    QLineEdit *edit = FileDialogDriver::nameEdit(d);
                    edit->setText(QStringLiteral("capture"));
                    QTest::keyClick(edit, Qt::Key_Return);
                });
    doc()->OnFileSave();
    QVERIFY(driver.finished());
    QCOMPARE(proposed, QStringLiteral("*.bmp"));
    QCOMPARE(title, QStringLiteral("另存为")); // Qt's dialog in the interface's language
    QCOMPARE(filtered, (QStringList{"OTHER.BMP", "old.bmp"}));
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"OTHER.BMP", "capture.bmp", "old.bmp", "shot.png"}));
    QCOMPARE(QImage(folder->path() + "/capture.bmp").size(), QSize(8, 6));
    QVERIFY(!doc()->IsModified());
}

void TestFiles::saveAsGivesTheChosenType_data()
{
    QTest::addColumn<int>("type");       // the row of the file-type box: BMP, JPEG, GIF, PNG, TIFF
    QTest::addColumn<QString>("before"); // the name typed before the type is chosen
    QTest::addColumn<QString>("after");  // and after
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("BMP, a bare name") << 0 << "" << "shot" << "shot.bmp" << QByteArray("bmp");
    QTest::newRow("JPEG, a bare name") << 1 << "" << "shot" << "shot.jpg" << QByteArray("jpeg");
    QTest::newRow("GIF, a bare name") << 2 << "" << "shot" << "shot.gif" << QByteArray("gif");
    QTest::newRow("PNG, a bare name") << 3 << "" << "shot" << "shot.png" << QByteArray("png");
    QTest::newRow("TIFF, a bare name") << 4 << "" << "shot" << "shot.tif" << QByteArray("tiff");
    QTest::newRow("PNG, a name with an extension of its own")
        << 3 << "" << "shot.jpg" << "shot.jpg" << QByteArray("jpeg");
    QTest::newRow("a name, then PNG chosen") << 3 << "shot.bmp" << "" << "shot.png" << QByteArray("png");
    QTest::newRow("a bare name, then GIF chosen") << 2 << "shot" << "" << "shot.gif" << QByteArray("gif");
}

// Save As with the keyboard: a name without an extension takes the chosen file type's, choosing
// another type changes the extension shown, a name's own extension stays, and the format
// follows the extension.
void TestFiles::saveAsGivesTheChosenType()
{
    QFETCH(int, type);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    QTemporaryDir folder;
    install(pattern(8, 6, 5));
    FileDialogDriver driver;
    driver.then([](QFileDialog *d) { return FileDialogDriver::nameEdit(d); },
                [&](QFileDialog *d) {
                    d->setDirectory(folder.path());
                    QLineEdit *edit = FileDialogDriver::nameEdit(d);
                    const auto typeName = [edit](const QString &name) {
                        if (name.isEmpty())
                            return;
                        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                        QTest::keyClicks(edit, name);
                    };
                    typeName(before);
                    auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                    QTest::keyClick(types, Qt::Key_Home);
                    for (int i = 0; i < type; ++i)
                        QTest::keyClick(types, Qt::Key_Down);
                    typeName(after);
                    QTest::keyClick(edit, Qt::Key_Return);
                });
    doc()->OnFileSaveAs();
    QVERIFY(driver.finished());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(QImageReader::imageFormat(folder.filePath(written)), format);
    QVERIFY(!doc()->IsModified());
}

void TestFiles::saveAsksOnlyWhenModified()
{
    install(pattern(4, 4, 2));
    doc()->SetModifiedFlag(FALSE);
    ModalAnswerer answerer;
    doc()->OnFileSave();
    QVERIFY(answerer.dialogTitles.isEmpty());
    doc()->SetModifiedFlag(TRUE);
    doc()->OnFileSave(); // the dialog comes; cancelled, the picture stays unsaved
    QCOMPARE(answerer.dialogTitles.size(), 1);
    QVERIFY(doc()->IsModified());
}

void TestFiles::newCommandSavesToThePathName()
{
    // A picture opened from a writable file, then changed: New asks, and Yes writes the file
    // back without a dialog.
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    QVERIFY(pattern(10, 10, 3).save(path));
    QVERIFY(doc()->OnOpenDocument(path));
    install(pattern(30, 20, 9));
    ModalAnswerer answerer({QMessageBox::Yes});
    AfxGetApp()->m_pMainWnd->OnCommand(ID_FILE_NEW);
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Save changes to %1?").arg(path)});
    QVERIFY(answerer.dialogTitles.isEmpty());
    QCOMPARE(QImage(path).size(), QSize(30, 20));
    QCOMPARE(doc()->GetTitle(), QStringLiteral("Untitled"));
    QVERIFY(!doc()->IsModified());
}

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
