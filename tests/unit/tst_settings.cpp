#include "settings/AutostartEntry.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// The settings file: the last region kept and read back, and whatever lies at the file's path
// instead of a good file (damaged values, a directory, a pipe) read as no region, never a hang;
// the file as the README shows it read; names made by the template; the autostart entry, ours
// or the user's.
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
    void generalAsTheReadmeWritesIt_data();
    void generalAsTheReadmeWritesIt();
    void scrollLimit_data();
    void scrollLimit();
    void templateMakesOneName_data();
    void templateMakesOneName();
    void autostartEntry_data();
    void autostartEntry();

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

void TestSettings::generalAsTheReadmeWritesIt_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("[general], as the README shows")
        << QByteArray("[general]\ntray=false\nclose_to_tray=true\n");
    QTest::newRow("[General], as Ondrava writes it")
        << QByteArray("[General]\ntray=false\nclose_to_tray=true\n");
    QTest::newRow("[%General], as earlier versions wrote it")
        << QByteArray("[%General]\nautostart=false\nclose_to_tray=true\ntray=false\n");
    QTest::newRow("among the other groups")
        << QByteArray("[hotkeys]\nregion=Ctrl+Alt+R\n\n[general]\ntray=false\nclose_to_tray=true\n\n"
                      "[capture]\ndelay=3\n");
}

// The keys of [general] are read however the section is written, and what Ondrava writes is
// read back, with nothing of the older form left beside it.
void TestSettings::generalAsTheReadmeWritesIt()
{
    QFETCH(QByteArray, contents);
    QVERIFY(QDir().mkpath(QFileInfo(Settings::path()).path()));
    QFile file(Settings::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    Settings read = Settings::load();
    QCOMPARE(read.tray, false);
    QCOMPARE(read.closeToTray, true);
    read.delay = 5;
    QVERIFY(read.write());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    QVERIFY2(written.startsWith("[General]\nclose_to_tray=true\ntray=false\n"), written);
    QVERIFY2(!written.contains("%General") && !written.contains("autostart"), written);
    QCOMPARE(Settings::load(), read);
}

void TestSettings::scrollLimit_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("read");
    QTest::newRow("a limit") << QByteArray("5000") << 5000;
    QTest::newRow("the least") << QByteArray(" 1000 ") << 1000;
    QTest::newRow("too small") << QByteArray("999") << 20000;
    QTest::newRow("too tall") << QByteArray("100001") << 20000;
    QTest::newRow("negative") << QByteArray("-20000") << 20000;
    QTest::newRow("a word") << QByteArray("tall") << 20000;
}

// A scrolling capture's height limit is read where usable, else it is the default; and what is
// written is read back.
void TestSettings::scrollLimit()
{
    QFETCH(QByteArray, value);
    QFETCH(int, read);
    QVERIFY(QDir().mkpath(QFileInfo(Settings::path()).path()));
    QFile file(Settings::path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[capture]\nscroll_limit=" + value + "\n");
    file.close();
    Settings settings = Settings::load();
    QCOMPARE(settings.scrollLimit, read);
    settings.scrollLimit = 30000;
    QVERIFY(settings.write());
    QCOMPARE(Settings::load().scrollLimit, 30000);
}

void TestSettings::templateMakesOneName_data()
{
    QTest::addColumn<QString>("nameTemplate");
    QTest::addColumn<QString>("name");
    QTest::newRow("the default") << "截图_%Y%m%d_%H%M%S" << "截图_20261213_100908.png";
    QTest::newRow("%D gives slashes") << "%D" << "12_13_26.png";
    QTest::newRow("a slash in the template") << "shots/%H%M" << "shots_1009.png";
    QTest::newRow("nothing but a slash") << "/" << "_.png";
}

// Whatever the template and its fields make, the name is one file in the folder.
void TestSettings::templateMakesOneName()
{
    QFETCH(QString, nameTemplate);
    QFETCH(QString, name);
    Settings settings;
    settings.folder = m_home->path();
    settings.nameTemplate = nameTemplate;
    const QString path = settings.autoSavePath(QDateTime(QDate(2026, 12, 13), QTime(10, 9, 8)));
    QCOMPARE(path, m_home->filePath(name));
}

void TestSettings::autostartEntry_data()
{
    QTest::addColumn<QString>("there"); // what lies at the entry's place before
    QTest::addColumn<bool>("ours");
    QTest::addColumn<bool>("replaced"); // turning it on puts our entry there
    QTest::newRow("nothing") << "" << false << true;
    QTest::newRow("our entry, by another path")
        << "file:[Desktop Entry]\nType=Application\nName=O\nExec=\"/opt/x y/tst_settings\" %U\n"
        << true << true;
    QTest::newRow("the user's own entry")
        << "file:[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true\n" << false
        << false;
    QTest::newRow("the user's notes") << "file:not an entry at all\n" << false << false;
    QTest::newRow("a link to the user's file") << "link:[Desktop Entry]\nExec=/usr/bin/true\n"
                                               << false << true;
    QTest::newRow("a link to an entry of ours")
        << "link:[Desktop Entry]\nType=Application\nName=O\nExec=tst_settings\n" << false << true;
    QTest::newRow("a folder") << "folder" << false << false;
}

// The box shows the entry as it is, ours only when it is a file (no link) that runs this
// program; turning it on writes our entry over a link, never through it, and never over the
// user's own file; turning it off removes only ours.
void TestSettings::autostartEntry()
{
    QFETCH(QString, there);
    QFETCH(bool, ours);
    QFETCH(bool, replaced);
    const QString entry = AutostartEntry::path();
    QCOMPARE(entry, m_home->filePath("autostart/ondrava.desktop"));
    QVERIFY(QDir().mkpath(m_home->filePath("autostart")));
    const QString target = m_home->filePath("elsewhere.desktop"); // a link's
    const QByteArray text = there.section(':', 1).toUtf8();
    const auto write = [&](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    if (there.startsWith("file:"))
        QVERIFY(write(entry));
    else if (there.startsWith("link:"))
        QVERIFY(write(target) && QFile::link(target, entry));
    else if (there == "folder")
        QVERIFY(QDir().mkpath(entry + "/inside"));
    const auto unchanged = [&] {
        if (there.startsWith("file:")) {
            QFile file(entry);
            return QFileInfo(entry).isFile() && file.open(QIODevice::ReadOnly) && file.readAll() == text;
        }
        if (there == "folder")
            return QFileInfo(entry + "/inside").isDir();
        return true;
    };
    QCOMPARE(AutostartEntry::isOurs(), ours);
    QCOMPARE(Settings::load().autostart, ours);

    QString why;
    QCOMPARE(AutostartEntry::set(true, &why), replaced);
    if (replaced) {
        QVERIFY(!QFileInfo(entry).isSymLink());
        QVERIFY(AutostartEntry::isOurs());
        QVERIFY(Settings::load().autostart);
    } else {
        QVERIFY2(why.contains(entry), qPrintable(why));
        QVERIFY(unchanged());
    }
    why.clear();
    AutostartEntry::set(false, &why);
    if (replaced)
        QVERIFY(!QFileInfo::exists(entry) && !QFileInfo(entry).isSymLink());
    else
        QVERIFY(unchanged());
    // A link's target is never written or removed.
    if (there.startsWith("link:")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
