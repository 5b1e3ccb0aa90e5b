#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/TakeClipboard.h"

#include <QClipboard>
#include <QProcess>
#include <QTest>

// Copy puts the picture on the X clipboard, where other programs (xclip here) read it as PNG or
// BMP, unchanged by later edits, and still there once the program has gone.
class TestClipboard : public QObject {
    Q_OBJECT

private slots:
    void copiedPictureOutlivesEditsAndTheProgram();
};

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
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    // Noise at 3840 x 2160: either encoding is larger than one X request can carry, so it goes
    // in pieces.
    QImage picture(3840, 2160, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | seed >> 8;
        }
    }
    HBITMAP bitmap = Bitmap::fromImage(picture, Bitmap::Kind::DeviceDependent);
    doc->InstallImage(bitmap, {picture.width(), picture.height()});
    doc->m_image.Attach(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
    AfxGetApp()->m_pMainWnd->UpdateCommandUI();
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

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
