#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/ClipboardKeeper.h"
#include "platform/x11/Xcb.h"
#include "tests/support/AppSession.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/Processes.h"
#include "tests/support/TakeClipboard.h"

#include <QClipboard>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#include <QProcess>
#include <QTest>

// Copy puts the picture on the X clipboard, where other programs (xclip here) read it as PNG or
// BMP, unchanged by later edits, and still there once the program has gone.
class TestClipboard : public QObject {
    Q_OBJECT

private slots:
    void copiedPictureOutlivesEditsAndTheProgram();
    void failedCopiesSaySo_data();
    void failedCopiesSaySo();
    void parallelCopiesTellTheTruth();
    void helperEndsWithItsPicture();
};

static QImage noise(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | seed >> 8;
        }
    }
    return picture;
}

static int helpers()
{
    return countProcesses("ondrava-clipboard", true);
}

// What another program pastes as `target`; read while this process keeps answering.
static QByteArray pasteBytes(const char *target)
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", target, "-o"});
    QByteArray bytes;
    while (xclip.state() != QProcess::NotRunning || xclip.bytesAvailable()) {
        QCoreApplication::processEvents();
        xclip.waitForReadyRead(20);
        bytes += xclip.readAllStandardOutput();
    }
    return bytes;
}

// What another program pastes as `target`, decoded.
static QImage paste(const char *target)
{
    return pixelsOf(QImage::fromData(pasteBytes(target)));
}

void TestClipboard::copiedPictureOutlivesEditsAndTheProgram()
{
    QVERIFY(startApplication());
    // Noise at 3840 x 2160: either encoding is larger than one X request can carry, so it goes
    // in pieces.
    const QImage picture = noise(3840, 2160);
    installPicture(picture);
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_COPY);
    QCOMPARE(paste("image/png"), picture);
    QCOMPARE(paste("image/bmp"), picture);

    AfxGetApp()->m_pMainWnd->OnCommand(ID_IMAGE_ROTATE_LEFT);
    QCOMPARE(paste("image/png"), picture);

    // The program goes; its helper keeps serving the picture.
    AfxGetApp()->m_strAppDir = QStringLiteral(ONDRAVA_BUILD_DIR);
    AfxGetApp()->ExitInstance();
    QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
    QCOMPARE(paste("image/png"), picture);
    QCOMPARE(paste("image/bmp"), picture);
    QCOMPARE(paste("image/bmp"), picture); // a second time, from the encoding made for the first
    QCOMPARE(QString::fromLatin1(pasteBytes("TARGETS")).split('\n', Qt::SkipEmptyParts),
             (QStringList{"TARGETS", "TIMESTAMP", "image/png", "image/bmp"}));
    bool isNumber = false;
    QVERIFY(QString::fromLatin1(pasteBytes("TIMESTAMP")).trimmed().toUInt(&isNumber) > 0);
    QVERIFY(isNumber);
    // Another program takes the clipboard: the helper steps down and ends.
    QVERIFY(takeClipboardFromTheHelper());
}

void TestClipboard::failedCopiesSaySo_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("message");
    QTest::newRow("no helper beside the program")
        << "" << "ondrava: the picture could not be put on the clipboard: the clipboard helper ";
    QTest::newRow("a full temporary folder")
        << "TMPDIR" << "ondrava: the picture could not be put on the clipboard: the picture could "
                       "not be written to a temporary file";
}

// A command line's copy that did not reach the clipboard fails with the reason.
void TestClipboard::failedCopiesSaySo()
{
    QFETCH(QString, setting);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString program = QStringLiteral(ONDRAVA_BINARY);
    QProcessEnvironment env = x11Environment();
    if (setting.isEmpty()) {
        // The program alone, without its helper.
        QVERIFY(QFile::copy(program, dir.filePath("ondrava")));
        QFile::setPermissions(dir.filePath("ondrava"), QFile::ReadOwner | QFile::ExeOwner);
        program = dir.filePath("ondrava");
    } else {
        // 64 KiB hold no picture of the screen.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) != 0)
            QSKIP("mounting a small file system needs root");
        env.insert("TMPDIR", dir.path());
    }
    const auto unmount = qScopeGuard([&] {
        if (!setting.isEmpty())
            QProcess::execute("umount", {dir.path()});
    });
    QProcess ondrava;
    ondrava.setProcessEnvironment(env);
    ondrava.start(program, {"--desktop", "--clipboard"});
    QVERIFY(ondrava.waitForFinished(60000));
    const QString err = QString::fromUtf8(ondrava.readAllStandardError());
    QCOMPARE(ondrava.exitCode(), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(helpers(), 0);
}

// Copies made at once: each exit status says whether that copy held the clipboard; one holds it
// at the end.
void TestClipboard::parallelCopiesTellTheTruth()
{
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 8; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessEnvironment(x11Environment());
        runs.back()->start(QStringLiteral(ONDRAVA_BINARY), {"--desktop", "--clipboard"});
    }
    int held = 0;
    for (const auto &run : runs) {
        QVERIFY(run->waitForFinished(60000));
        const QString err = QString::fromUtf8(run->readAllStandardError());
        if (run->exitCode() == 0) {
            ++held;
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            QCOMPARE(run->exitCode(), 1);
            QVERIFY2(err.contains("another program took the clipboard at the same time"),
                     qPrintable(err));
        }
    }
    QVERIFY(held >= 1);
    QTRY_COMPARE(helpers(), 1);
    QCOMPARE(paste("image/png").size(), QSize(1920, 1080));
    QVERIFY(takeClipboardFromTheHelper());
}

// A requestor that stops in the middle of a transfer in pieces (it asked, was told INCR, and
// never takes a piece) neither keeps others from pasting nor keeps the helper alive once another
// program has the clipboard.
void TestClipboard::helperEndsWithItsPicture()
{
    const QImage picture = noise(3840, 2160);
    QVERIFY(ClipboardKeeper::serve(QStringLiteral(ONDRAVA_BUILD_DIR "/ondrava-clipboard"), picture));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    const auto closeConnection = qScopeGuard([c] { xcb_disconnect(c); });
    auto atom = [c](const char *name) { return internAtom(c, name); };
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t property = atom("ONDRAVA_STALLED");
    xcb_convert_selection(c, window, atom("CLIPBOARD"), atom("image/bmp"), property,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    bool told = false;
    while (!told) {
        std::unique_ptr<xcb_generic_event_t, decltype(&free)> event(xcb_wait_for_event(c), &free);
        QVERIFY(event);
        told = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
    }
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> incr(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1),
                               nullptr),
        &free);
    QVERIFY(incr && incr->type == atom("INCR"));
    // The transfer waits for us to delete the property, which we never do. Others paste still.
    QCOMPARE(paste("image/png"), picture);
    QVERIFY(takeClipboardFromTheHelper());
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
