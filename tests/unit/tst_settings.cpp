#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// The settings file: the last region kept and read back, and whatever lies at the file's path
// instead of a good file (damaged values, a directory, a pipe) read as no region, never a hang.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->path()));
    }
    void lastRegionIsKept();
    void whatIsNoRegion_data();
    void whatIsNoRegion();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestSettings::lastRegionIsKept()
{
    QCOMPARE(Settings::path(), m_home->filePath("Ondrava/Ondrava.conf"));
    QCOMPARE(Settings::lastRegion(), std::nullopt);
    QVERIFY(Settings::setLastRegion(QRect(-1280, 40, 300, 200)));
    QCOMPARE(Settings::lastRegion(), std::optional<QRect>(QRect(-1280, 40, 300, 200)));
    // As an administrator or a script reads and writes it; other keys stay.
    QFile file(Settings::path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("[last_region]\nheight=200\nwidth=300\nx=-1280\ny=40\n"), text);
    file.close();
    QVERIFY(file.open(QIODevice::Append));
    file.write("[general]\ntray=false\n");
    file.close();
    QVERIFY(Settings::setLastRegion(QRect(0, 0, 10, 10)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("tray=false"));
}

void TestSettings::whatIsNoRegion_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("no such key") << QByteArray("[general]\ntray=true\n");
    QTest::newRow("words") << QByteArray("[last_region]\nx=left\ny=0\nwidth=10\nheight=10\n");
    QTest::newRow("a key missing") << QByteArray("[last_region]\nx=0\ny=0\nwidth=10\n");
    QTest::newRow("empty") << QByteArray("[last_region]\nx=0\ny=0\nwidth=0\nheight=10\n");
    QTest::newRow("negative") << QByteArray("[last_region]\nx=0\ny=0\nwidth=10\nheight=-5\n");
    QTest::newRow("beyond any screen")
        << QByteArray("[last_region]\nx=0\ny=0\nwidth=99999999\nheight=10\n");
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe[", 20);
    QTest::newRow("a directory") << QByteArray("<directory>");
    QTest::newRow("a named pipe") << QByteArray("<fifo>");
}

void TestSettings::whatIsNoRegion()
{
    QFETCH(QByteArray, contents);
    const QString path = Settings::path();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (contents == "<directory>") {
        QVERIFY(QDir().mkpath(path));
    } else if (contents == "<fifo>") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QCOMPARE(Settings::lastRegion(), std::nullopt);
    // What is no file is never written over.
    if (!QFileInfo(path).isFile()) {
        QVERIFY(!Settings::setLastRegion(QRect(0, 0, 10, 10)));
        QVERIFY(!QFileInfo(path).isFile());
    }
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
