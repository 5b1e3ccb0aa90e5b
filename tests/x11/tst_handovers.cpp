#include "platform/x11/X11Connection.h"
#include "tests/support/HungMount.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <vector>

// Twenty commands at once, alone and handed over to one running Ondrava, and files whose
// read never returns handed to it: every command's answer is true, every picture is a file of
// its own, and the running Ondrava keeps answering and ends on SIGTERM with its picture kept.
// The real program against a real X server and session bus; the resident is a program of its
// own, ended by the test.
class TestHandovers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parallelCommandsGiveAFileEach_data();
    void parallelCommandsGiveAFileEach();
    void hungFilesLeaveTheResidentAnswering();
    void cleanup()
    {
        if (m_resident.state() != QProcess::NotRunning) {
            m_resident.kill();
            m_resident.waitForFinished();
        }
    }

private:
    // Starts the real program as the resident with `env`, and waits until it answers on the bus.
    bool startResident(const QProcessEnvironment &env = x11Environment());
    QProcess m_resident;
};

void TestHandovers::initTestCase()
{
    RootPattern::paint(x11Connection());
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "no session bus");
}

bool TestHandovers::startResident(const QProcessEnvironment &env)
{
    m_resident.setProcessEnvironment(env);
    m_resident.start(ONDRAVA_BINARY, {});
    return m_resident.waitForStarted() &&
           QTest::qWaitFor(
               [] {
                   QDBusInterface remote("org.ondrava.Ondrava", "/org/ondrava/Ondrava",
                                         "org.ondrava.Ondrava");
                   return remote.isValid() && QDBusReply<bool>(remote.call("Waiting")).isValid();
               },
               20000);
}

void TestHandovers::parallelCommandsGiveAFileEach_data()
{
    QTest::addColumn<int>("commands");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("twenty alone") << 20 << false;
    QTest::newRow("twenty handed over") << 20 << true;
}

// `ondrava --desktop --output DIR/` started many times at once: each exits 0 having written a
// file of its own, the desktop whole; none says it was not answered.
void TestHandovers::parallelCommandsGiveAFileEach()
{
    QFETCH(int, commands);
    QFETCH(bool, handedOver);
    if (handedOver)
        QVERIFY(startResident());
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < commands; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessEnvironment(x11Environment());
        runs.back()->start(ONDRAVA_BINARY, {"--desktop", "--output", dir.path() + "/"});
    }
    for (const std::unique_ptr<QProcess> &run : runs) {
        QVERIFY(QTest::qWaitFor([&] { return run->state() == QProcess::NotRunning; }, 280000));
        const QString err = QString::fromUtf8(run->readAllStandardError());
        QCOMPARE(run->exitStatus(), QProcess::NormalExit);
        QVERIFY2(run->exitCode() == 0, qPrintable(err));
        QVERIFY2(!err.contains("invalid type"), qPrintable(err));
    }
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), commands);
    for (const QString &name : files)
        QCOMPARE(QImage(dir.filePath(name)).size(), QSize(1920, 1080));
    QCOMPARE(pixelsOf(QImage(dir.filePath(files.last()))), RootPattern::image(1920, 1080));
    if (handedOver)
        QCOMPARE(m_resident.state(), QProcess::Running);
}

// A regular file whose read never returns (a hung network or FUSE mount), to pin or to read the
// text of: each command fails with that said, and the resident goes on answering; asked to
// pin it and sent SIGTERM meanwhile, it ends, with its unsaved picture kept.
void TestHandovers::hungFilesLeaveTheResidentAnswering()
{
    HungMount mount;
    QVERIFY2(mount.mounted(), "the hung file system could not be mounted");
    QTemporaryDir dir;
    QProcessEnvironment env = x11Environment();
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    QVERIFY(startResident(env));
    const char cause[] = "the file gave nothing for 5 seconds";
    // (Opened, it is refused in a message box, as tst_hostilefiles shows.)
    for (const QStringList &arguments :
         {QStringList{"--pin", mount.file()}, QStringList{"--ocr", mount.file()}}) {
        const Run run = ondrava(arguments);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(mount.file() + ": " + cause), qPrintable(run.err));
        QVERIFY2(!run.err.contains("did not answer"), qPrintable(run.err));
    }
    QCOMPARE(ondrava({"--desktop"}).status, 0); // the unsaved picture
    QCOMPARE(ondrava({"--desktop", "--output", dir.filePath("after.png")}).status, 0);
    QCOMPARE(pixelsOf(QImage(dir.filePath("after.png"))), RootPattern::image(1920, 1080));

    QProcess pinning;
    pinning.setProcessEnvironment(x11Environment());
    pinning.start(ONDRAVA_BINARY, {"--pin", mount.file()});
    QTest::qWait(2000); // the resident reads the file
    QVERIFY(::kill(pid_t(m_resident.processId()), SIGTERM) == 0);
    QVERIFY(m_resident.waitForFinished(30000));
    QCOMPARE(m_resident.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_resident.exitCode(), 128 + SIGTERM);
    const QStringList kept = QDir(dir.filePath("state/ondrava")).entryList({"unsaved-*.png"});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(pixelsOf(QImage(dir.filePath("state/ondrava/" + kept.first()))),
             RootPattern::image(1920, 1080));
    QVERIFY(pinning.waitForFinished(30000));
    QCOMPARE(pinning.exitCode(), 1);
}

QTEST_MAIN(TestHandovers)
#include "tst_handovers.moc"
