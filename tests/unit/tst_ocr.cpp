#include "tests/support/RunAnswering.h"
#include "tests/support/TextSamples.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <zlib.h>

// `ondrava --ocr FILE`: the text of pictures drawn with known text, within the error rates a
// reader of screenshots must keep; what happens without the language data; files that are no
// pictures.
class TestOcr : public QObject {
    Q_OBJECT

private slots:
    void readsScreenText_data();
    void readsScreenText();
    void withoutChineseReadsEnglishAndSaysWhichPackage();
    void refusesWhatIsNoPicture_data();
    void refusesWhatIsNoPicture();
    void aReaderThatGoesAwayIsAnError();

private:
    static Run read(const QString &path, const QProcessEnvironment &environment =
                                             QProcessEnvironment::systemEnvironment())
    {
        return runAnswering(ONDRAVA_BINARY, {"--ocr", path}, environment);
    }
    QTemporaryDir m_dir;
};

void TestOcr::readsScreenText_data()
{
    QTest::addColumn<int>("index");
    const QVector<TextSamples::Sample> samples = TextSamples::samples();
    for (int i = 0; i < samples.size(); ++i)
        QTest::newRow(qPrintable(samples[i].name)) << i;
}

void TestOcr::readsScreenText()
{
    QFETCH(int, index);
    const TextSamples::Sample sample = TextSamples::samples()[index];
    const QString path = m_dir.filePath(QStringLiteral("sample%1.png").arg(index));
    QVERIFY(sample.picture.save(path));
    const Run run = read(path);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    const QString text = QString::fromUtf8(run.out);
    const double rate = TextSamples::errorRate(text, sample.text);
    QVERIFY2(rate <= sample.bound,
             qPrintable(QStringLiteral("%1 % errors in:\n%2").arg(rate * 100).arg(text)));
    // One recognised line a line.
    QCOMPARE(text.trimmed().count('\n'), sample.text.count('\n'));
}

void TestOcr::withoutChineseReadsEnglishAndSaysWhichPackage()
{
    const QString english = m_dir.filePath("english");
    QVERIFY(QDir().mkpath(english));
    QVERIFY(QFile::link("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata",
                        english + "/eng.traineddata"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESSDATA_PREFIX", english);
    const TextSamples::Sample code = TextSamples::samples()[6];
    const QString path = m_dir.filePath("code.png");
    QVERIFY(code.picture.save(path));
    Run run = read(path, environment);
    QCOMPARE(run.status, 0);
    QVERIFY(TextSamples::errorRate(QString::fromUtf8(run.out), code.text) <= code.bound);
    QVERIFY2(run.err.contains("tesseract-ocr-chi-sim"), qPrintable(run.err));
    QCOMPARE(run.err.count('\n'), 1); // said once
    // No language at all: nothing read, both packages named.
    environment.insert("TESSDATA_PREFIX", m_dir.filePath("none"));
    run = read(path, environment);
    QCOMPARE(run.status, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("tesseract-ocr-chi-sim") && run.err.contains("tesseract-ocr-eng"),
             qPrintable(run.err));
}

void TestOcr::refusesWhatIsNoPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << "missing.png" << "not found";
    QTest::newRow("a folder") << "folder" << "is a directory";
    // A pipe would block the read for ever.
    QTest::newRow("a named pipe") << "pipe.png" << "not a regular file";
    QTest::newRow("text") << "notes.png" << "not a picture";
    // A PNG's header that tells more pixels than a picture may have: refused as that, before any
    // memory is taken for it.
    QTest::newRow("too large") << "giant.png"
                               << "a picture of 30000 x 30000 pixels; pictures of up to";
}

// The start of a PNG of `width` x `height` RGB pixels: its header and the first of its data.
static QByteArray pngStart(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << quint32(data.size());
        out.writeRawData(body.constData(), int(body.size()));
        out << quint32(
            crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        return bytes;
    };
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4));
}

void TestOcr::refusesWhatIsNoPicture()
{
    QFETCH(QString, name);
    QFETCH(QString, cause);
    QVERIFY(QDir().mkpath(m_dir.filePath("folder")));
    mkfifo(QFile::encodeName(m_dir.filePath("pipe.png")).constData(), 0600);
    QFile notes(m_dir.filePath("notes.png"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture\n");
    notes.close();
    QFile giant(m_dir.filePath("giant.png"));
    QVERIFY(giant.open(QIODevice::WriteOnly));
    giant.write(pngStart(30000, 30000));
    giant.close();
    const Run run = read(m_dir.filePath(name));
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(m_dir.filePath(name)) && run.err.contains(cause), qPrintable(run.err));
}

// The text goes to a pipe whose reader has gone (it ends before the reading does): said, and
// status 1, not a silent death by SIGPIPE.
void TestOcr::aReaderThatGoesAwayIsAnError()
{
    const QString path = m_dir.filePath("gone.png");
    QVERIFY(TextSamples::samples()[6].picture.save(path));
    const Run run = runAnswering(
        "bash", {"-c", "set -o pipefail; '" + QString(ONDRAVA_BINARY) + "' --ocr '" + path + "' | true"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("ondrava: the text could not be written to standard output: Broken pipe"),
             qPrintable(run.err));
}

QTEST_MAIN(TestOcr)
#include "tst_ocr.moc"
