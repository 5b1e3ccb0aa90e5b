#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/desktop/ClipboardKeeper.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/Xcb.h"
#include "tests/support/AppSession.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/Paste.h"
#include "tests/support/PngChunks.h"
#include "tests/support/Processes.h"
#include "tests/support/TakeClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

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
    void helperRefusesWhatItCannotServe_data();
    void helperRefusesWhatItCannotServe();
    void stoppedHolderFreezesNothing();
    void unreadablePasteSaysWhy_data();
    void unreadablePasteSaysWhy();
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

namespace {

xcb_window_t clipboardOwner()
{
    xcb_connection_t *c = x11Connection();
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, internAtom(c, "CLIPBOARD")), nullptr));
    return owner ? owner->owner : XCB_WINDOW_NONE;
}

// xclip holding the clipboard as `type` with `bytes`, in the foreground (its own process id),
// once it holds it. This process answers no event meanwhile: the program has asked it nothing.
bool startHolder(QProcess &xclip, const char *type, const QByteArray &bytes)
{
    const xcb_window_t before = clipboardOwner();
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i"});
    if (!xclip.waitForStarted())
        return false;
    xclip.write(bytes);
    xclip.closeWriteChannel();
    for (int tries = 0; tries < 1000; ++tries) {
        xclip.waitForBytesWritten(10);
        const xcb_window_t now = clipboardOwner();
        if (now != before && now != XCB_WINDOW_NONE)
            return true;
    }
    return false;
}

QByteArray png(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestClipboard::helperRefusesWhatItCannotServe_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("pixels"); // the file's bytes; none for no file named
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("kept"); // the file is there afterwards
    QByteArray whole(8 + 2 * 2 * 4, '\x40');
    const quint32 size[2] = {2, 2};
    whole.replace(0, 8, QByteArray(reinterpret_cast<const char *>(size), 8));
    const QString usage = "usage: ondrava-clipboard [--wayland] PIXELS";
    QTest::newRow("no file named") << QStringList() << QByteArray() << usage << 2 << false;
    QTest::newRow("an option it does not know")
        << QStringList{"--wayland", "--x11"} << whole << usage << 2 << true;
    QTest::newRow("fewer pixels than the size says")
        << QStringList() << whole.left(20) << "the picture could not be read" << 1 << false;
    QTest::newRow("a size of no pixels")
        << QStringList() << QByteArray(8, '\0') << "the picture could not be read" << 1 << false;
    QTest::newRow("no Wayland display")
        << QStringList{"--wayland"} << whole << "no Wayland display to reach" << 1 << false;
}

// The clipboard helper told what it cannot serve answers why on its standard output and holds
// nothing; a file of pixels it was not asked to serve stays where it was.
void TestClipboard::helperRefusesWhatItCannotServe()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, pixels);
    QFETCH(QString, answer);
    QFETCH(int, status);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath("pixels");
    QStringList arguments = options;
    if (!pixels.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pixels);
        file.close();
        arguments << path;
    }
    const xcb_window_t before = clipboardOwner();
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No compositor where one would be looked for.
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(ONDRAVA_BUILD_DIR "/ondrava-clipboard"), arguments);
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()), answer + "\n");
    QCOMPARE(helper.exitCode(), status);
    QCOMPARE(QFile::exists(path), kept);
    QCOMPARE(clipboardOwner(), before);
}

// A program holding the clipboard that never answers (stopped): Paste is greyed, and the program
// answers meanwhile, a capture handed over to it and the updates of its commands included. Once
// the holder answers, Paste takes its picture, a large one coming in parts; stopped while Paste
// waits for the picture, it stops nothing either.
void TestClipboard::stoppedHolderFreezesNothing()
{
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QTemporaryDir dir;
    const QImage picture = noise(1000, 800);
    QProcess holder;
    QVERIFY(startHolder(holder, "image/png", png(picture)));
    const auto end = qScopeGuard([&holder] {
        ::kill(pid_t(holder.processId()), SIGCONT);
        holder.kill();
        holder.waitForFinished();
    });
    QCOMPARE(::kill(pid_t(holder.processId()), SIGSTOP), 0);
    // A capture handed over while the program asks the stopped holder, and updates its commands
    // as each capture and menu does: answered within the command's bound.
    QProcess handed;
    handed.setProcessEnvironment(x11Environment());
    handed.start(ONDRAVA_BINARY, {"--desktop", "--output", dir.filePath("desktop.png")});
    for (int i = 0; i < 3; ++i) {
        frame->UpdateCommandUI();
        QVERIFY(!frame->CommandAction(ID_EDIT_PASTE)->isEnabled());
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(handed.state(), QProcess::NotRunning, 30000);
    QVERIFY2(handed.exitCode() == 0, handed.readAllStandardError().constData());
    QCOMPARE(QImage(dir.filePath("desktop.png")).size(), QSize(1920, 1080));
    QVERIFY(!frame->CommandAction(ID_EDIT_PASTE)->isEnabled());
    // Going on, it answers the question still open.
    QCOMPARE(::kill(pid_t(holder.processId()), SIGCONT), 0);
    QTRY_VERIFY(frame->CommandAction(ID_EDIT_PASTE)->isEnabled());
    // Stopped again before it gives the picture: Paste waits for it and says so, and the
    // program goes on.
    QCOMPARE(::kill(pid_t(holder.processId()), SIGSTOP), 0);
    AfxGetApp()->m_pDoc->ReleaseImage(TRUE);
    frame->OnCommand(ID_EDIT_PASTE);
    QCOMPARE(frame->statusBar()->currentMessage(), QString("正在等待剪贴板中的图片…"));
    QTest::qWait(300);
    frame->UpdateCommandUI();
    QVERIFY(!AfxGetApp()->m_pDoc->m_bHasImage);
    QCOMPARE(::kill(pid_t(holder.processId()), SIGCONT), 0);
    QTRY_VERIFY(AfxGetApp()->m_pDoc->m_bHasImage);
    QCOMPARE(AfxGetApp()->m_pDoc->Picture(), picture);
    QCOMPARE(frame->statusBar()->currentMessage(), QString());
    AfxGetApp()->m_pDoc->SetModifiedFlag(FALSE);
    AfxGetApp()->ExitInstance();
}

void TestClipboard::unreadablePasteSaysWhy_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("damaged PNG") << QByteArray("image/png")
                                 << PngChunks::header(64, 48) + QByteArray(300, 'x')
                                 << "未能粘贴：剪贴板中的图片无法解码";
    QTest::newRow("PNG too large")
        << QByteArray("image/png")
        << PngChunks::header(40000, 30000) +
               PngChunks::chunk("IDAT", qCompress(QByteArray(64, 0)).mid(4)) +
               PngChunks::chunk("IEND", {})
        << "未能粘贴：剪贴板中的图片是 40000 x 30000 像素的图片，太大了";
    // The file and its name are made by the test.
    QTest::newRow("a copied file that is no picture")
        << QByteArray("text/uri-list") << QByteArray() << QString();
}

// A clipboard picture that cannot be pasted: nothing changes, and the status bar says why.
void TestClipboard::unreadablePasteSaysWhy()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QTemporaryDir dir;
    if (type == "text/uri-list") {
        // A text file named as a picture.
        const QString path = dir.filePath("notes.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture\n");
        file.close();
        bytes = QUrl::fromLocalFile(path).toEncoded();
        message = "未能粘贴：" + path;
    }
    QProcess holder;
    QVERIFY(startHolder(holder, type.constData(), bytes));
    const auto end = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished();
    });
    QTRY_VERIFY(frame->CommandAction(ID_EDIT_PASTE)->isEnabled());
    frame->OnCommand(ID_EDIT_PASTE);
    QTRY_VERIFY2(frame->statusBar()->currentMessage().startsWith(message),
                 qPrintable(frame->statusBar()->currentMessage()));
    QVERIFY(!AfxGetApp()->m_pDoc->m_bHasImage);
    AfxGetApp()->ExitInstance();
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
