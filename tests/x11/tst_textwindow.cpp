#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "ocr/TextWindow.h"
#include "platform/x11/X11Connection.h"
#include "tests/support/AppSession.h"
#include "tests/support/CaptureModeDriver.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/OndravaCommand.h"
#include "tests/support/PixelsOf.h"
#include "tests/support/RootPattern.h"
#include "tests/support/TakeClipboard.h"
#include "tests/support/TextSamples.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

// 识别文字 in the running program: the window reads the picture, shows and copies its text, and
// outlines its words; O in capture mode reads the region selected so far without changing the
// document; the command line prints a capture's text.
class TestTextWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(startApplication()); }
    void cleanup() { AfxGetApp()->ExitInstance(); }
    void readsCopiesAndOutlinesThePicturesText();
    void captureModeReadsTheRegionSelectedSoFar();
    void wordsOutliveNothing_data();
    void wordsOutliveNothing();

private:
    static TextWindow *window() { return AfxGetApp()->m_pMainWnd->findChild<TextWindow *>(); }
    // Read by another program while this one keeps answering: it owns the clipboard.
    static QString clipboardText()
    {
        return QString::fromUtf8(runAnswering("xclip", {"-selection", "clipboard", "-o"}).out);
    }
    static QPushButton *button(const QString &text)
    {
        for (QPushButton *b : window()->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

void TestTextWindow::readsCopiesAndOutlinesThePicturesText()
{
    const TextSamples::Sample sample = TextSamples::samples()[4]; // the dialog at 16 px
    installPicture(sample.picture);
    const bool modified = AfxGetApp()->m_pDoc->IsModified();
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    frame->OnCommand(ID_IMAGE_OCR);
    QVERIFY(window());
    QSignalSpy found(window(), &TextWindow::WordsFound);
    QTRY_VERIFY_WITH_TIMEOUT(!window()->IsReading(), 30000);
    QVERIFY(TextSamples::errorRate(window()->Text(), sample.text) <= sample.bound);
    // 复制 with nothing selected: all of it, as UTF-8 text.
    QTest::mouseClick(button("复制"), Qt::LeftButton);
    QTRY_COMPARE(clipboardText(), window()->Text());
    // The words are outlined; a click on the second selects it in the text.
    QCOMPARE(found.count(), 1);
    const QVector<QRect> boxes = found.first().first().value<QVector<QRect>>();
    QVERIFY(boxes.size() > 5);
    CPravikView *view = AfxGetApp()->m_pView;
    QTRY_VERIFY(view->Surface().pixel(boxes[1].topLeft() + QPoint(9, 9)) == qRgb(0, 160, 90));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, boxes[1].center() + QPoint(10, 10));
    const QString word = window()->findChild<QPlainTextEdit *>()->textCursor().selectedText();
    QVERIFY(!word.isEmpty() && window()->Text().contains(word));
    QTest::mouseClick(button("复制"), Qt::LeftButton);
    QTRY_COMPARE(clipboardText(), word);
    // 识别文字 again: the new window outlines its words and takes the clicks on them; the old one
    // keeps its text and selection, and closing it takes no outline away.
    TextWindow *first = window();
    frame->OnCommand(ID_IMAGE_OCR);
    const QList<TextWindow *> windows = frame->findChildren<TextWindow *>();
    QCOMPARE(windows.size(), 2);
    TextWindow *second = windows.last();
    QTRY_VERIFY_WITH_TIMEOUT(!second->IsReading(), 30000);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, boxes[2].center() + QPoint(10, 10));
    const QString other = second->findChild<QPlainTextEdit *>()->textCursor().selectedText();
    QVERIFY(!other.isEmpty() && other != word);
    QCOMPARE(first->findChild<QPlainTextEdit *>()->textCursor().selectedText(), word);
    first->reject();
    QTRY_COMPARE(frame->findChildren<TextWindow *>().size(), 1);
    view->viewport()->repaint();
    QCOMPARE(view->Surface().pixel(boxes[1].topLeft() + QPoint(9, 9)), qRgb(0, 160, 90));
    // A turned picture shows no outlines that no longer fit.
    const auto outlined = [view] {
        int n = 0;
        for (int y = 0; y < view->Surface().height(); ++y)
            for (int x = 0; x < view->Surface().width(); ++x)
                n += view->Surface().pixel(x, y) == qRgb(0, 160, 90);
        return n;
    };
    QVERIFY(outlined() > 0);
    frame->OnCommand(ID_IMAGE_ROTATE_LEFT);
    view->viewport()->repaint();
    QCOMPARE(outlined(), 0);

    // Esc closes it, and the outlines go.
    QTest::keyClick(window(), Qt::Key_Escape);
    QTRY_VERIFY(!window());
    view->viewport()->repaint();
    QVERIFY(view->Surface().pixel(boxes[1].topLeft() + QPoint(9, 9)) != qRgb(0, 160, 90));
    QCOMPARE(bool(AfxGetApp()->m_pDoc->IsModified()), modified);
}

void TestTextWindow::captureModeReadsTheRegionSelectedSoFar()
{
    // The screen shows the dialog at 14 px at (300, 200), on a plain ground.
    const TextSamples::Sample sample = TextSamples::samples()[2];
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(240, 240, 240));
    QPainter(&screen).drawImage(300, 200, sample.picture);
    RootPattern::paint(x11Connection(), screen);
    const QImage before = AfxGetApp()->m_pDoc->Picture();
    QVERIFY(CaptureModeDriver::enter({1920, 1080}, {1700, 900}));
    QVERIFY(CaptureModeDriver::moveTo(295, 195));
    QVERIFY(CaptureModeDriver::xdotool({"click", "1"}));
    QTRY_VERIFY(AfxGetApp()->m_pView->Selection().m_bStarted);
    QVERIFY(CaptureModeDriver::moveTo(305 + sample.picture.width(), 205 + sample.picture.height()));
    QVERIFY(CaptureModeDriver::xdotool({"key", "o"}));
    QTRY_VERIFY(window());
    QVERIFY(!AfxGetApp()->m_pMainWnd->Flow().selecting());
    QTRY_VERIFY_WITH_TIMEOUT(!window()->IsReading(), 30000);
    QVERIFY2(TextSamples::errorRate(window()->Text(), sample.text) <= sample.bound,
             qPrintable(window()->Text()));
    // The document is as it was.
    QCOMPARE(AfxGetApp()->m_pDoc->Picture(), before);
    QVERIFY(!AfxGetApp()->m_pDoc->IsModified());
    // The command line reads a desktop capture onto standard output, a line a line.
    const Run run = ondrava({"--desktop", "--ocr"});
    QCOMPARE(run.status, 0);
    const QStringList lines = QString::fromUtf8(run.out).split('\n');
    QVERIFY2(lines.contains("Save failed: the disk is full."), run.out.constData());
    QVERIFY2(lines.contains("请选择另一个文件夹，然后重试。"), run.out.constData());
}

void TestTextWindow::wordsOutliveNothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("during"); // while the reading runs, else once it has ended
    QTest::newRow("Exit") << "exit" << false;
    QTest::newRow("SIGTERM") << "SIGTERM" << false;
    QTest::newRow("another picture opened") << "open" << false;
    QTest::newRow("SIGTERM during the reading") << "SIGTERM" << true;
    QTest::newRow("another picture opened during the reading") << "open" << true;
    QTest::newRow("closed during the reading") << "close" << true;
}

// The window holds the words of a marked picture, or is still reading them, when the program
// ends (Exit, SIGTERM), another picture comes or the window is closed: nothing reaches a view or
// document that has gone (the ASan build tells), no word is outlined or clicked on the other
// picture, SIGTERM keeps the picture as it is seen, its mark drawn in, and a window closed while
// reading leaves the recogniser free for the next reading.
void TestTextWindow::wordsOutliveNothing()
{
    QFETCH(QString, ending);
    QFETCH(bool, during);
    const TextSamples::Sample sample = TextSamples::samples()[4];
    installPicture(sample.picture);
    CPravikDoc *doc = AfxGetApp()->m_pDoc;
    CPravikView *view = AfxGetApp()->m_pView;
    Editor &editor = view->GetEditor();
    editor.SetTool(ID_MARK_RECTANGLE);
    QVERIFY(editor.Press(*doc, QPointF(2, 2), false));
    editor.Release(*doc, QPointF(50, 30), false);
    editor.SetTool(ID_MARK_SELECT);
    const QImage seen = doc->Composed();
    QVERIFY(seen != sample.picture);
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    frame->OnCommand(ID_IMAGE_OCR);
    QVERIFY(window());
    QSignalSpy found(window(), &TextWindow::WordsFound);
    auto wordsRead = [&found] {
        QTRY_VERIFY_WITH_TIMEOUT(!window()->IsReading(), 30000);
        QCOMPARE(found.count(), 1);
        QVERIFY(!found.first().first().value<QVector<QRect>>().isEmpty());
    };
    const QPoint outlined(9, 9); // from a word's corner, on its outline
    if (during) {
        QVERIFY(window()->IsReading());
    } else {
        wordsRead();
        if (QTest::currentTestFailed())
            return;
        const QRect first = found.first().first().value<QVector<QRect>>().first();
        QTRY_VERIFY(view->Surface().pixel(first.topLeft() + outlined) == qRgb(0, 160, 90));
    }

    if (ending == "close") {
        window()->reject();
        QTRY_VERIFY(!window());
        // No word of the abandoned reading is shown (the window takes its outlines with it).
        QTest::qWait(500);
        for (const QList<QVariant> &words : found)
            QVERIFY(words.first().value<QVector<QRect>>().isEmpty());
        frame->OnCommand(ID_IMAGE_OCR);
        QSignalSpy next(window(), &TextWindow::WordsFound);
        QTRY_VERIFY_WITH_TIMEOUT(!window()->IsReading(), 30000);
        QVERIFY(!window()->Text().isEmpty());
        QCOMPARE(next.count(), 1);
        return;
    }
    if (ending == "open") {
        // A white picture of the same size: where the words were, nothing is outlined, and a
        // click there selects no word.
        QTemporaryDir dir;
        QImage white(sample.picture.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(dir.filePath("white.png")));
        doc->SetModifiedFlag(FALSE);
        QVERIFY(doc->OnOpenDocument(dir.filePath("white.png")));
        if (during)
            wordsRead();
        if (QTest::currentTestFailed())
            return;
        const QVector<QRect> boxes = found.first().first().value<QVector<QRect>>();
        view->Invalidate();
        view->viewport()->repaint();
        QCOMPARE(view->Surface().pixel(boxes[0].topLeft() + outlined), qRgb(255, 255, 255));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, boxes[0].center() + QPoint(10, 10));
        QVERIFY(window()->findChild<QPlainTextEdit *>()->textCursor().selectedText().isEmpty());
        return; // the window is still open when the program ends after the test
    }
    // Ended from its own event loop, as the program is.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    if (ending == "exit") {
        doc->SetModifiedFlag(FALSE);
        QTimer::singleShot(0, frame, [frame] { frame->OnCommand(ID_APP_EXIT); });
    } else {
        QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    }
    const int code = QCoreApplication::exec();
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(!AfxGetApp()->m_pMainWnd && !AfxGetApp()->m_pDoc);
    if (ending == "exit") {
        QCOMPARE(code, 0);
        return;
    }
    QCOMPARE(code, 128 + SIGTERM);
    const QStringList kept = QDir(state.filePath("ondrava")).entryList({"unsaved-*.png"});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(pixelsOf(QImage(state.filePath("ondrava/" + kept.first()))), seen);
}

QTEST_MAIN(TestTextWindow)
#include "tst_textwindow.moc"
