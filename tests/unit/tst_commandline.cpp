/*
 * Checks how the program starts from its command line, in two ways. The in-process tests hand
 * InitInstance an argv built by start(), or open a file in an application that startApplication()
 * has already started, then read the document, the window title and the texts of the modal boxes
 * that ModalAnswerer collects; each one ends with ExitInstance so the next test can start the
 * application again. The out-of-process tests run the program binary as a child process with its
 * display variables removed, and compare its exit code, standard output and standard error.
 */
#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/ModalAnswerer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Start-up with a file named on the command line, and the options the program answers without
// opening a window.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersOptionsWithoutADisplay_data();
    void answersOptionsWithoutADisplay();
    void noDisplayIsAnError_data();
    void noDisplayIsAnError();
    void opensThePictureTitledByItsName();
    void refusesWhatIsNoPicture_data();
    void refusesWhatIsNoPicture();

private:
    // Builds the argv a real main would get, the program name and then the path, ending in a null
    // pointer. argv points into the two QByteArrays, so they must outlive the InitInstance call.
    // Returns whether start-up succeeded.
    static bool start(const QString &path)
    {
        QByteArray name("ondrava"), file = path.toLocal8Bit();
        char *argv[] = {name.data(), file.data(), nullptr};
        // The count leaves out the trailing null pointer.
        int argc = 2;
        return AfxGetApp()->InitInstance(argc, argv);
    }
};

void TestCommandLine::opensThePictureTitledByItsName()
{
    QTemporaryDir dir;
    QImage picture(7, 5, QImage::Format_RGB32);
    // Each pixel has its own colour: pixel (6, 4) is qRgb(180, 160, 99), so swapped axes or a lost
    // channel would fail the comparison below.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgb(x * 30, y * 40, 99));
    // A PNG under a JPEG's name: the content decides.
    const QString path = dir.filePath("shot.jpg");
    QVERIFY(picture.save(path, "PNG"));
    QVERIFY(start(path));
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    QCOMPARE(doc->GetTitle(), QStringLiteral("shot.jpg"));
    QCOMPARE(doc->GetPathName(), path);
    QVERIFY(!doc->IsModified());
    QCOMPARE(doc->m_hBitmap->image(), picture);
    QVERIFY(HBITMAP(doc->m_image) != doc->m_hBitmap);
    // The title is the file's name, then " - ", then the program's name.
    QCOMPARE(AfxGetApp()->m_pMainWnd->windowTitle(), QStringLiteral("shot.jpg - Ondrava"));
    // Without this, the next test could not start the application again.
    AfxGetApp()->ExitInstance();
}

void TestCommandLine::refusesWhatIsNoPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cause");
    const QString notAnImage = "not a picture (BMP, JPEG, GIF, PNG or TIFF), or a damaged one";
    QTest::newRow("not an image") << "notes.png" << QByteArray("just text")
                                  << "%1 cannot be opened as an image." << notAnImage;
    // The length is given because the literal holds zero bytes, and without it the array would end
    // at the first of them.
    QTest::newRow("truncated PNG") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                   << "%1 cannot be opened as an image." << notAnImage;
    // Empty content means that no file is created, so the path does not exist.
    QTest::newRow("missing") << "gone.png" << QByteArray() << "%1 was not found." << "not found";
    // Each says what it is; a pipe is refused at once rather than read from forever.
    QTest::newRow("a directory") << "folder.png" << QByteArray("<directory>")
                                 << "%1 is a folder, not a picture." << "is a directory";
    // Contents in angle brackets are markers that refusesWhatIsNoPicture turns into a directory, a
    // FIFO or a link instead of writing them as bytes.
    QTest::newRow("a named pipe") << "pipe.png" << QByteArray("<fifo>")
                                  << "%1 is not a file but a device, a pipe or a socket."
                                  << "not a regular file (a device, a pipe or a socket)";
    QTest::newRow("a loop of links") << "loop.png" << QByteArray("<loop>")
                                     << "%1 is a loop of symbolic links."
                                     << "a loop of symbolic links";
}

void TestCommandLine::refusesWhatIsNoPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (content == "<directory>") {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (content == "<fifo>") {
        // mkfifo returns 0 on success. Reading a FIFO that has no writer would block, so the row
        // expects a refusal before any read.
        QCOMPARE(mkfifo(QFile::encodeName(path), 0600), 0);
    } else if (content == "<loop>") {
        // A link whose target is itself, so resolving it ends in a loop.
        QVERIFY(QFile::link(path, path));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes when the block ends, so the bytes are on disk before start reads the
        // path.
        file.write(content);
    }
    ModalAnswerer answerer;
    QVERIFY(!start(path));
    // Exactly one box is shown, with %1 filled in by the full path.
    QCOMPARE(answerer.texts, QStringList{message.arg(path)});
    AfxGetApp()->ExitInstance();
    // Opened in a running program, the same box, and the cause in a few words for a command
    // line that handed the file over.
    QVERIFY(startApplication());
    // The same failure in the running program shows a second, identical box, so the list now holds
    // two copies of the text.
    QVERIFY(!AfxGetApp()->m_pDoc->OnOpenDocument(path));
    QCOMPARE(answerer.texts, QStringList(2, message.arg(path)));
    // OpenFailure holds the short cause, without the path, for a command line that handed the file
    // over.
    QCOMPARE(AfxGetApp()->m_pDoc->OpenFailure(), cause);
    AfxGetApp()->ExitInstance();
}

void TestCommandLine::answersOptionsWithoutADisplay_data()
{
    // Every error row expects this text after its own message on standard error. The rows that
    // print it on standard output check only its start.
    const QString usage =
        "Usage: ondrava [OPTION]... [FILE]\n"
        "  or:  ondrava --desktop|--window|--region|--last-region\n"
        "               [--delay SECONDS] [--output FILE|--output -] [--clipboard]\n"
        "  or:  ondrava --desktop|--window|--region|--last-region\n"
        "               [--delay SECONDS] --ocr\n"
        "  or:  ondrava --region|--last-region [--delay SECONDS] --pin\n"
        "  or:  ondrava --ocr FILE\n"
        "  or:  ondrava --pin FILE\n"
        "  or:  ondrava --quick\n";
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "ondrava 1.2\n"
                               << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
    // -h still prints the usage when it comes after a file name.
    QTest::newRow("-h, after a file") << QStringList{"shot.png", "-h"} << 0 << usage << "";
    // Usage errors exit with status 2 and write nothing to standard output.
    QTest::newRow("unknown") << QStringList{"--bogus"} << 2 << ""
                             << "ondrava: unrecognized option '--bogus'\n" + usage;
    // The unknown option is reported, and --version is not answered, even though --version comes
    // later.
    QTest::newRow("unknown, before --version") << QStringList{"-x", "--version"} << 2 << ""
                                               << "ondrava: unrecognized option '-x'\n" + usage;
    QTest::newRow("--ocr with nothing to read")
        << QStringList{"--ocr"} << 2 << ""
        << "ondrava: --ocr reads a capture (--desktop, --window, --region or --last-region) or "
           "one FILE\n" +
               usage;
    QTest::newRow("--ocr with --output")
        << QStringList{"--desktop", "--ocr", "--output", "x.png"} << 2 << ""
        << "ondrava: --ocr prints the text: it goes with neither --output nor --clipboard\n" + usage;
    const QString pinsWhat =
        "ondrava: --pin pins a region (--region or --last-region) or one FILE\n";
    QTest::newRow("--pin with nothing to pin")
        << QStringList{"--pin"} << 2 << "" << pinsWhat + usage;
    QTest::newRow("--pin of two files")
        << QStringList{"--pin", "a.png", "b.png"} << 2 << "" << pinsWhat + usage;
    QTest::newRow("--pin of the desktop")
        << QStringList{"--desktop", "--pin"} << 2 << "" << pinsWhat + usage;
    QTest::newRow("--pin with --clipboard")
        << QStringList{"--region", "--pin", "--clipboard"} << 2 << ""
        << "ondrava: --pin shows the picture on the screen: it goes with neither --output, "
           "--clipboard nor --ocr\n" +
               usage;
    const QString quickAlone = "ondrava: --quick goes with no other option: what it takes is "
                               "copied, saved, pinned or read on the screen\n";
    QTest::newRow("--quick with --clipboard")
        << QStringList{"--quick", "--clipboard"} << 2 << "" << quickAlone + usage;
    QTest::newRow("--quick with --delay") << QStringList{"--delay", "1", "--quick"} << 2 << ""
                                          << quickAlone + usage;
    // Naming a capture mode together with --quick is reported as a clash of modes, not by the
    // quickAlone message.
    QTest::newRow("--quick and --region")
        << QStringList{"--quick", "--region"} << 2 << ""
        << "ondrava: only one of --desktop, --window, --region and --last-region may be given, or "
           "--quick alone\n" +
               usage;
}

// With neither a display nor Qt's offscreen platform, opening any window would fail the run.
void TestCommandLine::answersOptionsWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess ondrava;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    ondrava.setProcessEnvironment(environment);
    // ONDRAVA_BINARY is the path of the program under test.
    ondrava.start(ONDRAVA_BINARY, arguments);
    // If the program hangs, waitForFinished returns false at its default timeout and the row
    // fails.
    QVERIFY(ondrava.waitForFinished());
    QCOMPARE(ondrava.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ondrava.exitCode(), exitCode);
    const QString standardOut = QString::fromUtf8(ondrava.readAllStandardOutput());
    // An empty expected output means standard output must be empty. Otherwise only its start is
    // checked, so more may follow.
    if (out.isEmpty())
        QCOMPARE(standardOut, QString());
    else
        QVERIFY2(standardOut.startsWith(out), qPrintable(standardOut));
    // Standard error must match exactly, with nothing more.
    QCOMPARE(QString::fromUtf8(ondrava.readAllStandardError()), err);
}

void TestCommandLine::noDisplayIsAnError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("err");
    QTest::newRow("no display at all")
        << QStringList{"--desktop", "--output", "/tmp/ondrava-nodisplay.png"} << QStringList{}
        << "ondrava: cannot connect to the display (tried $DISPLAY (not set))\n";
    QTest::newRow("a display nobody serves")
        << QStringList{} << QStringList{"DISPLAY=:1999"}
        << "ondrava: cannot connect to the display (tried $DISPLAY \":1999\")\n";
    QTest::newRow("a Wayland session whose compositor is gone")
        << QStringList{"--region"}
        << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-nowhere"}
        << "ondrava: cannot connect to the display (tried $WAYLAND_DISPLAY \"wayland-nowhere\" "
           "and $DISPLAY (not set))\n";
}

// Where Qt would abort ("Reinstalling the application may fix this problem"), the program says
// what it tried and exits with status 1.
void TestCommandLine::noDisplayIsAnError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All four variables are cleared, so only the row's own settings reach the program.
    for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        env.remove(name);
    for (const QString &setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    QProcess ondrava;
    ondrava.setProcessEnvironment(env);
    ondrava.start(ONDRAVA_BINARY, arguments);
    QVERIFY(ondrava.waitForFinished());
    QCOMPARE(ondrava.exitStatus(), QProcess::NormalExit);
    // Status 1 sets a display failure apart from a usage error, which exits with 2.
    QCOMPARE(ondrava.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(ondrava.readAllStandardError()), err);
    // The first row's --output file must not exist: the capture failed before anything was
    // written.
    QVERIFY(!QFile::exists("/tmp/ondrava-nodisplay.png"));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
