#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/framework/ImageFile.h"
#include "settings/Settings.h"
#include "tests/support/AppSession.h"
#include "tests/support/HungMount.h"
#include "tests/support/ModalAnswerer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

// Files as a hostile user or a busy desktop hands them over: text hidden in an opened picture,
// a loop of symbolic links as the target, saves that race for one name, and files whose read
// never returns.
class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(startApplication()); }
    void cleanup() { AfxGetApp()->ExitInstance(); }
    void openedTextReachesNoFile_data();
    void openedTextReachesNoFile();
    void saveOntoALinkLoopIsRefused();
    void racingSavesTakeNamesOfTheirOwn();
    void filesThatAreNoPicturesAreRefused_data();
    void filesThatAreNoPicturesAreRefused();
    void aReadThatNeverReturnsIsGivenUp();

private:
    CPravikDoc *doc() const { return AfxGetApp()->m_pDoc; }
};

static QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestHostileFiles::openedTextReachesNoFile_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"out.bmp", "out.jpg", "out.gif", "out.png", "out.tif"})
        QTest::newRow(name) << name;
}

// A PNG carrying text chunks (a comment, a description, a date), opened and saved again in every
// format: none of the text is in the saved bytes.
void TestHostileFiles::openedTextReachesNoFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString source = dir.filePath("with-text.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    picture.setText("Comment", "MARKER-comment-7f3a");
    picture.setText("Description", "MARKER-description-7f3a");
    picture.setText("Creation Time", "MARKER-2026-12-13");
    QVERIFY(picture.save(source));
    QVERIFY(contents(source).contains("MARKER-comment-7f3a")); // the marker is there to find
    QVERIFY(doc()->OnOpenDocument(source));
    // Nor does the picture carry it to the clipboard's or a drag's encoder.
    QVERIFY(doc()->m_hBitmap->image().textKeys().isEmpty());
    const QString target = dir.filePath(name);
    QVERIFY(doc()->OnSaveDocument(target));
    const QByteArray saved = contents(target);
    QVERIFY(!saved.isEmpty());
    QVERIFY2(!saved.contains("MARKER"), qPrintable(name));
    QVERIFY(!saved.contains("Comment"));
    QVERIFY(!QImage(target).isNull());
}

// A symbolic link that leads round to itself names no file: saving onto it fails with the loop
// named, as opening it does, and the links stay as they were.
void TestHostileFiles::saveOntoALinkLoopIsRefused()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.png");
    const QString b = dir.filePath("b.png");
    QVERIFY(QFile::link(b, a));
    QVERIFY(QFile::link(a, b));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QCOMPARE(ImageFile::save(picture, a), HRESULT(0x80070780));
    QVERIFY(ImageFile::failureMessage(ImageFile::save(picture, a), a)
                .endsWith(a + ": a loop of symbolic links"));
    {
        ModalAnswerer answerer;
        QVERIFY(!doc()->OnSaveDocument(a));
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(answerer.texts.first().contains("a loop of symbolic links"));
        QVERIFY(!doc()->OnOpenDocument(a));
        QCOMPARE(answerer.texts.size(), 2);
        QVERIFY(answerer.texts.last().contains("is a loop of symbolic links"));
    }
    QCOMPARE(QFileInfo(a).symLinkTarget(), b);
    QCOMPARE(QFileInfo(b).symLinkTarget(), a);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}

// Twenty saves at once into one folder under the automatic name of the same second, each with a
// picture of its own: twenty files, each holding its own picture whole.
void TestHostileFiles::racingSavesTakeNamesOfTheirOwn()
{
    QTemporaryDir dir;
    Settings settings = Settings::load();
    settings.folder = dir.path();
    settings.format = "png";
    const QDateTime now = QDateTime::currentDateTime();
    constexpr int kSaves = 20;
    std::vector<QString> paths(kSaves);
    std::vector<HRESULT> results(kSaves);
    std::vector<std::thread> savers;
    for (int i = 0; i < kSaves; ++i)
        savers.emplace_back([&, i] {
            QImage picture(300, 200, QImage::Format_RGB32);
            picture.fill(qRgb(i * 10, 255 - i * 10, 7));
            results[size_t(i)] = ImageFile::saveNew(
                picture, [&] { return settings.autoSavePath(now); }, paths[size_t(i)]);
        });
    for (std::thread &saver : savers)
        saver.join();
    QSet<QString> names;
    for (int i = 0; i < kSaves; ++i) {
        QCOMPARE(results[size_t(i)], S_OK);
        names.insert(paths[size_t(i)]);
        const QImage read(paths[size_t(i)]);
        QCOMPARE(read.size(), QSize(300, 200));
        QCOMPARE(read.pixel(150, 100), qRgb(i * 10, 255 - i * 10, 7));
    }
    QCOMPARE(names.size(), kSaves);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kSaves);
}

void TestHostileFiles::filesThatAreNoPicturesAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a file of the kernel's") << "/proc/self/status" << "a file of the kernel's";
    QTest::newRow("a file of sysfs") << "/sys/kernel/uevent_seqnum" << "a file of the kernel's";
    QTest::newRow("a character device") << "/dev/zero" << "not a regular file";
    QTest::newRow("a folder") << "/tmp" << "is a directory";
    QTest::newRow("nothing") << "/nonexistent/x.png" << "not found";
}

// Refused before any byte is read, with the cause in a few words.
void TestHostileFiles::filesThatAreNoPicturesAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, cause);
    QByteArray bytes("left over");
    const std::optional<ImageFile::Refusal> refused = ImageFile::read(path, bytes);
    QVERIFY(refused);
    QVERIFY2(refused->cause.startsWith(cause), qPrintable(refused->cause));
    QVERIFY(refused->box.contains("%1"));
    QVERIFY(bytes.isEmpty());
}

// A regular file on a mount that never answers its read (a hung network or FUSE mount): the
// read is given up after its bound with that said, and the program goes on; the same for
// opening it into the document, which keeps its picture.
void TestHostileFiles::aReadThatNeverReturnsIsGivenUp()
{
    HungMount mount;
    QVERIFY2(mount.mounted(), "the hung file system could not be mounted");
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    const std::optional<ImageFile::Refusal> refused = ImageFile::read(mount.file(), bytes);
    QVERIFY(refused);
    QVERIFY2(refused->cause.startsWith("the file gave nothing for 5 seconds"),
             qPrintable(refused->cause));

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QTemporaryDir dir;
    QVERIFY(picture.save(dir.filePath("blue.png")));
    QVERIFY(doc()->OnOpenDocument(dir.filePath("blue.png")));
    ModalAnswerer answerer;
    QVERIFY(!doc()->OnOpenDocument(mount.file()));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY(answerer.texts.first().contains("it gave nothing for 5 seconds"));
    QCOMPARE(doc()->m_hBitmap->image().pixel(0, 0), QColor(Qt::blue).rgb());
    // A regular file elsewhere is read as ever, with the reads of the hung one still held.
    QByteArray blue;
    QVERIFY(!ImageFile::read(dir.filePath("blue.png"), blue));
    QCOMPARE(blue, contents(dir.filePath("blue.png")));
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
