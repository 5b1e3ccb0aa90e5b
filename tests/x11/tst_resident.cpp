#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "platform/framework/AfxMessageBox.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/AppSession.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/Processes.h"
#include "tests/support/RootPattern.h"
#include "tests/support/TakeClipboard.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

// The running Ondrava as other programs and the user meet it at once: commands that arrive while
// a region is selected or a dialog is open, a resident that is stopped, files handed to it,
// several starts together, and signals. The real program's command line against a real X server
// and session bus; the resident is this process or a program of its own where it must be stopped
// or signalled.
class TestResident : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void captureDuringSelectionLosesNothing_data();
    void captureDuringSelectionLosesNothing();
    void regionRequestWaitsForTheUser();
    void dialogsKeepTheScreen_data();
    void dialogsKeepTheScreen();
    void stoppedOndravaDoesNotHangCommands();
    void filesOpenInTheRunningOndrava();
    void startedTogetherEndWithOneOndrava();
    void signalsEndItAsClosingDoes_data();
    void signalsEndItAsClosingDoes();
    void theDisplayGoingAwayKeepsThePicture_data();
    void theDisplayGoingAwayKeepsThePicture();
    void nextStartTellsOfKeptPictures();
    void introspectionDeclaresTheAnswers();
    void aCaptureByMistakeIsUndone();
    void theUsersOwnOndravaLives();
    void cleanup()
    {
        if (AfxGetApp()->m_pMainWnd)
            AfxGetApp()->ExitInstance();
        QVERIFY(endOwnProcesses("ondrava"));
    }
    void cleanupTestCase();

private:
    // An Ondrava of the user's, not of this test, running all along on an X server and a session
    // bus of its own: started detached, without the test's mark.
    std::unique_ptr<OwnXServer> m_usersDisplay;
    QTemporaryDir m_usersHome;
    QString m_usersBus;
    pid_t m_usersBusDaemon = 0;
    qint64 m_usersOndrava = 0;
};

static bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

static QImage desktop()
{
    return RootPattern::image(1920, 1080);
}

// A picture of its own that is not the desktop, unsaved, in the document.
static QImage installUnsaved()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    installPicture(picture);
    return picture;
}

static bool serviceRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.ondrava.Ondrava");
}

// Starts the real program as the resident, and waits until it answers on the bus.
static bool startResident(QProcess &resident, const QProcessEnvironment &env = x11Environment())
{
    resident.setProcessEnvironment(env);
    resident.start(ONDRAVA_BINARY, {});
    return resident.waitForStarted() && QTest::qWaitFor(serviceRuns, 20000) &&
           QTest::qWaitFor(
               [] {
                   QDBusInterface remote("org.ondrava.Ondrava", "/org/ondrava/Ondrava",
                                         "org.ondrava.Ondrava");
                   return QDBusReply<bool>(remote.call("Waiting")).isValid();
               },
               20000);
}

// True while process `pid` runs the program (and has not merely ended unreaped).
static bool runsOndrava(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    return fields.contains(" (ondrava) ") && !fields.contains(") Z ");
}

static bool answersOn(const QString &bus)
{
    const QDBusConnection connection = QDBusConnection::connectToBus(bus, "users");
    return connection.isConnected() &&
           connection.interface()->isServiceRegistered("org.ondrava.Ondrava");
}

void TestResident::initTestCase()
{
    RootPattern::paint(x11Connection());
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "no session bus");
    m_usersDisplay = std::make_unique<OwnXServer>(QStringList{"-screen", "0", "800x600x24"});
    QVERIFY(m_usersDisplay->display() >= 0);
    QProcess daemon;
    daemon.start("dbus-daemon",
                 {"--session", "--fork", "--nopidfile", "--print-address=1", "--print-pid=1"});
    QVERIFY(daemon.waitForFinished());
    const QList<QByteArray> said = daemon.readAllStandardOutput().split('\n');
    QVERIFY(said.size() >= 2);
    m_usersBus = QString::fromUtf8(said[0]);
    m_usersBusDaemon = pid_t(said[1].toInt());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ONDRAVA_TEST_OWNER");
    env.insert("DISPLAY", QStringLiteral(":%1").arg(m_usersDisplay->display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_usersBus);
    env.insert("XDG_CONFIG_HOME", m_usersHome.filePath("config"));
    env.insert("XDG_STATE_HOME", m_usersHome.filePath("state"));
    QProcess users;
    users.setProgram(ONDRAVA_BINARY);
    users.setProcessEnvironment(env);
    users.setStandardOutputFile(QProcess::nullDevice());
    users.setStandardErrorFile(QProcess::nullDevice());
    QVERIFY(users.startDetached(&m_usersOndrava));
    QVERIFY(QTest::qWaitFor([&] { return answersOn(m_usersBus); }, 20000));
}

void TestResident::cleanupTestCase()
{
    const auto endBusAndDisplay = qScopeGuard([this] {
        if (m_usersBusDaemon > 0)
            kill(m_usersBusDaemon, SIGTERM);
        m_usersDisplay.reset();
    });
    if (m_usersOndrava > 0 && runsOndrava(m_usersOndrava)) {
        kill(pid_t(m_usersOndrava), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return !runsOndrava(m_usersOndrava); }, 10000));
    }
}

void TestResident::captureDuringSelectionLosesNothing_data()
{
    QTest::addColumn<QStringList>("arguments"); // empty: the desktop hotkey
    QTest::addColumn<bool>("intoTheDocument");
    QTest::newRow("desktop to a file") << QStringList{"--desktop", "--output", "d.png"} << false;
    QTest::newRow("window to a file") << QStringList{"--window", "--output", "d.png"} << false;
    QTest::newRow("desktop into the document") << QStringList{"--desktop"} << true;
    QTest::newRow("the desktop hotkey") << QStringList{} << true;
}

// While a region is selected for a command line, another capture answers its own request only:
// the region request ends with the region (here: Esc, status 1), and Esc brings back the
// picture from before, with its modified flag.
void TestResident::captureDuringSelectionLosesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, intoTheDocument);
    QTemporaryDir dir;
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    const QImage before = installUnsaved();
    QProcess region;
    region.setProcessEnvironment(x11Environment());
    region.start(ONDRAVA_BINARY, {"--region", "--output", dir.filePath("r.png")});
    QTRY_VERIFY_WITH_TIMEOUT(frame->Flow().selecting(), 20000);
    QTest::qWait(300);
    if (arguments.isEmpty()) {
        // The Parts' hotkey: the snapshot is replaced, capture mode stays.
        QVERIFY(xdotool({"key", "ctrl+shift+8"}));
        QTest::qWait(1500);
        QVERIFY(frame->Flow().selecting());
    } else if (!intoTheDocument) {
        arguments.replace(2, dir.filePath("d.png"));
        const Run run = ondrava(arguments);
        if (arguments.first() == "--desktop") {
            QVERIFY2(run.status == 0, qPrintable(run.err));
            QCOMPARE(pixelsOf(QImage(dir.filePath("d.png"))), desktop());
        }
        QVERIFY(frame->Flow().selecting());
        QCOMPARE(HBITMAP(doc->m_image)->image(), before);
    }
    QProcess queued;
    if (intoTheDocument && !arguments.isEmpty()) {
        queued.setProcessEnvironment(x11Environment());
        queued.start(ONDRAVA_BINARY, arguments);
        QTest::qWait(1500);
        QCOMPARE(queued.state(), QProcess::Running); // waits for the selection to end
        QCOMPARE(HBITMAP(doc->m_image)->image(), before);
    }
    QCOMPARE(region.state(), QProcess::Running);
    QVERIFY(xdotool({"key", "Escape"}));
    QVERIFY(QTest::qWaitFor([&] { return region.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(region.exitCode(), 1);
    QVERIFY(region.readAllStandardError().contains("ondrava: cancelled"));
    QVERIFY(!QFile::exists(dir.filePath("r.png")));
    if (!intoTheDocument) {
        QCOMPARE(doc->m_hBitmap->image(), before);
        QVERIFY(doc->IsModified());
    } else if (!arguments.isEmpty()) {
        // Then the queued capture runs, as the command asked.
        QVERIFY(QTest::qWaitFor([&] { return queued.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(queued.exitCode(), 0);
        QCOMPARE(doc->m_hBitmap->image(), desktop());
    }
}

// A region request waits for the user beyond the bound of a capture that needs no one, because
// the resident says it is waiting for its user.
void TestResident::regionRequestWaitsForTheUser()
{
    QTemporaryDir dir;
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QProcess region;
    region.setProcessEnvironment(x11Environment());
    region.start(ONDRAVA_BINARY, {"--region", "--output", dir.filePath("r.png")});
    QTRY_VERIFY_WITH_TIMEOUT(frame->Flow().selecting(), 20000);
    QTest::qWait(13000);
    QCOMPARE(region.state(), QProcess::Running);
    xdotool({"mousemove", "100", "120"});
    QTest::qWait(150);
    xdotool({"click", "1"});
    QTest::qWait(150);
    xdotool({"mousemove", "300", "220"});
    QTest::qWait(150);
    xdotool({"click", "1"});
    QVERIFY(QTest::qWaitFor([&] { return region.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(region.exitCode(), 0);
    QCOMPARE(pixelsOf(QImage(dir.filePath("r.png"))), desktop().copy(100, 120, 200, 100));
}

void TestResident::dialogsKeepTheScreen_data()
{
    QTest::addColumn<int>("command"); // 0: a message box
    QTest::newRow("about") << int(ID_APP_ABOUT);
    QTest::newRow("resize") << int(ID_IMAGE_RESIZE);
    QTest::newRow("message box") << 0;
    QTest::newRow("file dialog") << int(ID_FILE_OPEN);
}

// With a dialog of ours open, the region hotkey waits until it has gone and a command line's
// capture is refused: the frozen surface never hides a dialog that keeps it from input.
void TestResident::dialogsKeepTheScreen()
{
    QFETCH(int, command);
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    installUnsaved();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    bool checked = false;
    Run refused;
    bool modeWhileOpen = true;
    QObject context; // the check goes with this function, whatever ends it
    QTimer::singleShot(500, &context, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        refused = ondrava({"--region"});
        xdotool({"key", "ctrl+shift+0"});
        QTest::qWait(1000);
        modeWhileOpen = frame->Flow().selecting() || !dialog->isVisible();
        checked = true;
        if (auto *asDialog = qobject_cast<QDialog *>(dialog))
            asDialog->reject();
        else
            dialog->close();
    });
    if (command)
        frame->OnCommand(UINT(command));
    else
        AfxMessageBox(QStringLiteral("a message"));
    QVERIFY(checked);
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("ondrava: the running Ondrava shows a dialog"),
             qPrintable(refused.err));
    QVERIFY(!modeWhileOpen);
    // The hotkey pressed meanwhile runs now, and capture mode takes input: Esc ends it.
    QTRY_VERIFY_WITH_TIMEOUT(frame->Flow().selecting(), 5000);
    QTest::qWait(300);
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->Flow().selecting(), 5000);
}

// A resident that is stopped (SIGSTOP) answers nothing: the command gives up after its bound
// with the reason, and once the resident goes on, no file appears for the caller that has gone.
void TestResident::stoppedOndravaDoesNotHangCommands()
{
    QTemporaryDir dir;
    QProcess resident;
    QVERIFY(startResident(resident));
    QVERIFY(signalProcess(resident, SIGSTOP));
    QElapsedTimer clock;
    clock.start();
    const Run run = ondrava({"--desktop", "--output", dir.filePath("late.png")}, 40000);
    const qint64 waited = clock.elapsed();
    QVERIFY(signalProcess(resident, SIGCONT));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("ondrava: the running Ondrava did not answer"), qPrintable(run.err));
    QVERIFY2(waited >= 10000 && waited < 20000, qPrintable(QString::number(waited)));
    QTest::qWait(3000);
    QVERIFY(!QFile::exists(dir.filePath("late.png")));
    // Going on, it answers as before.
    QCOMPARE(ondrava({"--desktop", "--output", dir.filePath("now.png")}).status, 0);
    QCOMPARE(pixelsOf(QImage(dir.filePath("now.png"))), desktop());
    resident.terminate();
    QVERIFY(resident.waitForFinished(10000));
}

// "Open with Ondrava" while it runs: the file opens in the running one (its save prompt first),
// with the reason on standard error where it cannot; no second program starts.
void TestResident::filesOpenInTheRunningOndrava()
{
    QTemporaryDir dir;
    QVERIFY(startApplication());
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    const QImage before = installUnsaved();
    const QString path = dir.filePath("other.png");
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 250));
    QVERIFY(picture.save(path));
    {
        // Cancel at the prompt: the unsaved picture stays.
        ModalAnswerer answerer({QMessageBox::Cancel});
        const Run run = ondrava({path});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(path + ": not opened; the unsaved picture was kept"),
                 qPrintable(run.err));
        QCOMPARE(doc->m_hBitmap->image(), before);
    }
    {
        ModalAnswerer answerer({QMessageBox::No});
        const Run run = ondrava({path});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(answerer.texts.size(), 1); // the save prompt
        QCOMPARE(doc->m_hBitmap->image(), picture);
        QCOMPARE(doc->GetTitle(), QString("other.png"));
        QVERIFY(!doc->IsModified());
    }
    {
        ModalAnswerer answerer;
        const Run run = ondrava({dir.path()});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, "ondrava: " + dir.path() + ": is a directory\n");
        QCOMPARE(answerer.texts, QStringList{dir.path() + " is a folder, not a picture."});
    }
    QCOMPARE(countProcesses("ondrava"), 0);
}

// Two captures started together with no Ondrava running end with one: the second hands its
// request to the first.
void TestResident::startedTogetherEndWithOneOndrava()
{
    QProcess first, second;
    first.setProcessEnvironment(x11Environment());
    second.setProcessEnvironment(x11Environment());
    first.start(ONDRAVA_BINARY, {"--region"});
    second.start(ONDRAVA_BINARY, {"--region"});
    QVERIFY(waitForCaptureModeElsewhere());
    QTest::qWait(500);
    QCOMPARE(countProcesses("ondrava"), 2);
    QVERIFY(xdotool({"key", "Escape"}));
    // One of them handed over and ends with the cancelled selection; the other stays.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning;
        },
        20000));
    QTest::qWait(500);
    QProcess &ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess &resident = &ended == &first ? second : first;
    QCOMPARE(ended.exitCode(), 1);
    QVERIFY(ended.readAllStandardError().contains("ondrava: cancelled"));
    QCOMPARE(resident.state(), QProcess::Running);
    QCOMPARE(countProcesses("ondrava"), 1);
    resident.terminate();
    QVERIFY(resident.waitForFinished(10000));
}

void TestResident::signalsEndItAsClosingDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("state");
    QTest::newRow("SIGTERM, an unsaved capture, copied") << int(SIGTERM) << "unsaved";
    QTest::newRow("SIGINT in region selection") << int(SIGINT) << "selecting";
    QTest::newRow("SIGHUP at the save prompt") << int(SIGHUP) << "prompt";
}

// A signal ends the program as closing does: capture mode ends, a copied picture stays on the
// clipboard, and an unsaved picture, which no one can be asked about, is kept in a file.
void TestResident::signalsEndItAsClosingDoes()
{
    QFETCH(int, signal);
    QFETCH(QString, state);
    QTemporaryDir dir;
    QProcessEnvironment env = x11Environment();
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    QProcess resident;
    QVERIFY(startResident(resident, env));
    QProcess waiting; // a command left waiting on the resident, if any
    waiting.setProcessEnvironment(x11Environment());
    if (state == "unsaved") {
        QCOMPARE(ondrava({"--desktop", "--clipboard"}).status, 0);
    } else if (state == "selecting") {
        waiting.start(ONDRAVA_BINARY, {"--region"});
    } else {
        QCOMPARE(ondrava({"--desktop"}).status, 0);
        QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("any.png"));
        waiting.start(ONDRAVA_BINARY, {dir.filePath("any.png")});
    }
    if (waiting.state() != QProcess::NotRunning) {
        QTest::qWait(3000); // the frozen screen, or the prompt, is up
        QVERIFY(waiting.state() == QProcess::Running);
    }
    QVERIFY(signalProcess(resident, signal));
    QVERIFY(resident.waitForFinished(15000));
    QCOMPARE(resident.exitStatus(), QProcess::NormalExit);
    QCOMPARE(resident.exitCode(), 128 + signal);
    const QString err = QString::fromUtf8(resident.readAllStandardError());
    const QStringList kept = QDir(dir.filePath("state/ondrava")).entryList({"unsaved-*.png"});
    if (state == "selecting") {
        QVERIFY(kept.isEmpty());
    } else {
        QCOMPARE(kept.size(), 1);
        const QString path = dir.filePath("state/ondrava/" + kept.first());
        QVERIFY2(err.contains("ondrava: the unsaved picture was kept in " + path), qPrintable(err));
        QCOMPARE(pixelsOf(QImage(path)), desktop());
    }
    if (waiting.state() != QProcess::NotRunning) {
        QVERIFY(waiting.waitForFinished(15000));
        QCOMPARE(waiting.exitCode(), 1);
    }
    if (state == "unsaved") {
        QProcess xclip;
        xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
        QVERIFY(xclip.waitForFinished());
        QCOMPARE(pixelsOf(QImage::fromData(xclip.readAllStandardOutput(), "PNG")), desktop());
        QVERIFY(takeClipboardFromTheHelper());
    }
    QCOMPARE(countProcesses("ondrava"), 0);
}

void TestResident::theDisplayGoingAwayKeepsThePicture_data()
{
    QTest::addColumn<bool>("selecting");
    QTest::newRow("an unsaved capture") << false;
    QTest::newRow("region selection over an unsaved capture") << true;
}

// The X server ending under the resident (a logout, a lost remote session) ends it as a signal
// does: the unsaved picture kept for the next start, a message, exit status 1, and nothing
// crashing on the way out (the sanitizers would say so).
void TestResident::theDisplayGoingAwayKeepsThePicture()
{
    QFETCH(bool, selecting);
    std::optional<OwnXServer> server(std::in_place,
                                     QStringList{"-screen", "0", "640x480x24", "-nolisten", "tcp"});
    QVERIFY(server->display() > 0);
    const QByteArray display = ":" + QByteArray::number(server->display());
    // Held until the server ends: a server whose last client leaves starts afresh, pattern gone.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
        xcb_connect(display.constData(), nullptr), &xcb_disconnect);
    QVERIFY(!xcb_connection_has_error(c.get()));
    RootPattern::paint(c.get());
    QTemporaryDir dir;
    QProcessEnvironment env = x11Environment();
    env.insert("DISPLAY", QString::fromLatin1(display));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    QProcess resident;
    QVERIFY(startResident(resident, env));
    QCOMPARE(runAnswering(ONDRAVA_BINARY, {"--desktop"}, env).status, 0);
    QProcess waiting;
    if (selecting) {
        waiting.setProcessEnvironment(env);
        waiting.start(ONDRAVA_BINARY, {"--region"});
        QTest::qWait(3000); // the frozen screen is up
        QCOMPARE(waiting.state(), QProcess::Running);
    }
    server.reset();
    QVERIFY(resident.waitForFinished(15000));
    const QString err = QString::fromUtf8(resident.readAllStandardError());
    QCOMPARE(resident.exitStatus(), QProcess::NormalExit);
    QVERIFY2(resident.exitCode() == 1 && !err.contains("Sanitizer") &&
                 !err.contains("runtime error"),
             qPrintable(err));
    QVERIFY2(err.contains("ondrava: the display went away"), qPrintable(err));
    const QStringList kept = QDir(dir.filePath("state/ondrava")).entryList({"unsaved-*.png"});
    QCOMPARE(kept.size(), 1);
    const QString path = dir.filePath("state/ondrava/" + kept.first());
    QVERIFY2(err.contains("ondrava: the unsaved picture was kept in " + path), qPrintable(err));
    QCOMPARE(pixelsOf(QImage(path)), RootPattern::image(640, 480));
    if (selecting) {
        QVERIFY(waiting.waitForFinished(15000));
        QCOMPARE(waiting.exitCode(), 1);
    }
}

// The next start says where the pictures that were kept are, once.
void TestResident::nextStartTellsOfKeptPictures()
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
    QVERIFY(QDir().mkpath(dir.filePath("state/ondrava")));
    const QString path = dir.filePath("state/ondrava/unsaved-20261212-101010.png");
    QFile notice(dir.filePath("state/ondrava/unsaved.txt"));
    QVERIFY(notice.open(QIODevice::WriteOnly));
    notice.write(QFile::encodeName(path) + '\n');
    notice.close();
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    QVERIFY2(frame->statusBar()->currentMessage().contains(path),
             qPrintable(frame->statusBar()->currentMessage()));
    // The idle text under it stays hidden, through a capture that hides and shows the frame.
    const QLabel *idle = frame->statusBar()->findChild<QLabel *>();
    frame->OnCommand(ID_CAPTURE_DESKTOP);
    QTRY_VERIFY(frame->isVisible() && AfxGetApp()->m_pDoc->m_bHasImage);
    QTest::qWait(300);
    QVERIFY(!idle->isVisible());
    AfxGetApp()->ExitInstance();
    QVERIFY(startApplication());
    QVERIFY(!AfxGetApp()->m_pMainWnd->statusBar()->currentMessage().contains(path));
    AfxGetApp()->ExitInstance();
    qunsetenv("XDG_STATE_HOME");
}

// The bus's description of the service declares what each method answers.
void TestResident::introspectionDeclaresTheAnswers()
{
    QVERIFY(startApplication());
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.ondrava.Ondrava", "/org/ondrava/Ondrava",
                                       "org.freedesktop.DBus.Introspectable", "Introspect");
    const QString xml = QDBusReply<QString>(QDBusConnection::sessionBus().call(call)).value();
    for (const char *method : {"Desktop", "Window", "Region"}) {
        const QString declared = xml.section(QString("<method name=\"%1\">").arg(method), 1, 1)
                                     .section("</method>", 0, 0);
        QVERIFY2(declared.contains("type=\"i\" direction=\"out\"") &&
                     declared.contains("type=\"s\" direction=\"out\"") &&
                     declared.contains("type=\"ay\" direction=\"out\""),
                 qPrintable(xml));
    }
}

// A hotkey pressed by mistake loses nothing: Ctrl+Z brings back the picture it replaced, with
// its modified flag; while a region is selected, Ctrl+Z changes nothing.
void TestResident::aCaptureByMistakeIsUndone()
{
    QTemporaryDir dir;
    QVERIFY(startApplication());
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    const QString path = dir.filePath("opened.png");
    QImage opened(40, 30, QImage::Format_RGB32);
    opened.fill(qRgb(200, 100, 0));
    opened.setPixel(0, 0, qRgb(0, 0, 255));
    QVERIFY(opened.save(path));
    QVERIFY(doc->OnOpenDocument(path));
    frame->OnCommand(ID_IMAGE_ROTATE_LEFT);
    const QImage rotated = doc->Picture();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QVERIFY(xdotool({"key", "ctrl+shift+8"}));
    QTRY_COMPARE_WITH_TIMEOUT(doc->Picture(), desktop(), 10000);
    QVERIFY(xdotool({"key", "ctrl+shift+0"}));
    QTRY_VERIFY_WITH_TIMEOUT(frame->Flow().selecting(), 10000);
    QTest::qWait(300);
    QVERIFY(xdotool({"key", "ctrl+z"}));
    QTest::qWait(500);
    QVERIFY(frame->Flow().selecting());
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->Flow().selecting(), 10000);
    QCOMPARE(doc->Picture(), desktop());
    frame->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc->Picture(), rotated);
    QVERIFY(doc->IsModified());
    frame->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc->Picture(), opened.convertToFormat(QImage::Format_RGB32));
    QVERIFY(!doc->IsModified());
}

// The user's own Ondrava, which ran beside every case above, is there still and answers.
void TestResident::theUsersOwnOndravaLives()
{
    QVERIFY(runsOndrava(m_usersOndrava));
    QVERIFY(answersOn(m_usersBus));
}

QTEST_MAIN(TestResident)
#include "tst_resident.moc"
