#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "platform/media/SoundPlayer.h"
#include "tests/support/AppSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The capture sound: "endSnap.WAV" from the current directory, played without waiting; silence,
// not a failure, where there is no file, no audio device or nothing playable. Every player ends
// and frees itself.
class TestSound : public QObject {
    Q_OBJECT

private slots:
    void playersReturnAtOnceAndEnd();
    void captureSoundComesFromTheCurrentDirectoryOnly();
};

// `seconds` of silence: 16-bit mono PCM at 8 kHz.
static QByteArray silentWave(int seconds)
{
    const quint32 samples = 8000u * quint32(seconds);
    QByteArray wave;
    auto u32 = [&](quint32 v) { wave.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { wave.append(reinterpret_cast<const char *>(&v), 2); };
    wave.append("RIFF");
    u32(36 + samples * 2);
    wave.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wave.append("data");
    u32(samples * 2);
    wave.append(QByteArray(samples * 2, '\0'));
    return wave;
}

static bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void TestSound::playersReturnAtOnceAndEnd()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("long.WAV");
    const QString bad = dir.filePath("broken.WAV");
    QVERIFY(writeFile(good, silentWave(3)));
    QVERIFY(writeFile(bad, "this is not a sound"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(SoundPlayer::playAsync(good));
    SoundPlayer::playAsync(bad);
    SoundPlayer::playAsync(dir.filePath("missing.WAV"));
    // Three seconds of sound, yet the calls came straight back, with all three under way.
    QVERIFY(clock.elapsed() < 1500);
    QCOMPARE(SoundPlayer::active(), 3);
    // Each reaches its end or its error and frees itself.
    QTRY_COMPARE_WITH_TIMEOUT(SoundPlayer::active(), 0, 15000);
}

void TestSound::captureSoundComesFromTheCurrentDirectoryOnly()
{
    QVERIFY(startApplication());
    QTemporaryDir withSound, without;
    QVERIFY(writeFile(withSound.filePath("endSnap.WAV"), silentWave(1)));
    const QString previous = QDir::currentPath();
    // The program's own directory holding the file does not count.
    AfxGetApp()->m_strAppDir = withSound.path();
    QDir::setCurrent(without.path());
    AfxGetApp()->m_pMainWnd->Flow().playSound();
    QCOMPARE(SoundPlayer::active(), 0);
    QDir::setCurrent(withSound.path());
    AfxGetApp()->m_pMainWnd->Flow().playSound();
    QCOMPARE(SoundPlayer::active(), 1);
    QDir::setCurrent(previous);
    QTRY_COMPARE_WITH_TIMEOUT(SoundPlayer::active(), 0, 15000);
    AfxGetApp()->ExitInstance();
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
