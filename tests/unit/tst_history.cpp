#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "view/CPravikView.h"
#include "tests/support/AppSession.h"

#include <QAction>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define ONDRAVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ONDRAVA_ASAN 1
#endif
#endif
#ifdef ONDRAVA_ASAN
// Memory that cannot be had is a null pointer here, as it is to the program outside the
// sanitizer, not the end of the process.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

// Undo and redo of every change of the picture, through the commands of 编辑: the pictures come
// back bit for bit, the modified flag is clear exactly at the saved state, and the history keeps
// within its bound.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(startApplication()); }
    void cleanup() { AfxGetApp()->ExitInstance(); }
    void undoAndRedoEveryStep();
    void aNewChangeDropsWhatWasUndone();
    void stepsKeepWithinTheBound();
    void marksAndPixelsRoundTrip();
    void aStepWithoutMemoryMovesNothing();

private:
    static CPravikDoc *doc() { return AfxGetApp()->m_pDoc; }
    static CMainFrame *frame() { return AfxGetApp()->m_pMainWnd; }
    static QImage picture() { return doc()->Picture(); }
    static bool enabled(UINT id) { return frame()->CommandAction(id)->isEnabled(); }
};

static QImage gradient(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) & 0xFF, (y * 5 + seed) & 0xFF, (x ^ y) & 0xFF));
    return image;
}

void TestHistory::undoAndRedoEveryStep()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
    QVERIFY(gradient(64, 40, 1).save(first));
    QVERIFY(gradient(30, 50, 9).save(second));
    QVERIFY(doc()->OnOpenDocument(first));
    frame()->UpdateCommandUI();
    QVERIFY(!enabled(ID_EDIT_UNDO) && !enabled(ID_EDIT_REDO));

    // Each state after a command, and whether it is the saved one.
    std::vector<std::pair<QImage, bool>> states{{picture(), true}};
    auto savedNow = [&states] {
        for (auto &state : states)
            state.second = false;
        states.back().second = true;
    };
    frame()->OnCommand(ID_IMAGE_ROTATE_LEFT);
    states.emplace_back(picture(), false);
    doc()->ResizeImage(50, 33);
    states.emplace_back(picture(), false);
    frame()->OnCommand(ID_IMAGE_FLIP_HORIZONTAL);
    states.emplace_back(picture(), false);
    QVERIFY(doc()->OnSaveDocument(dir.filePath("saved.png")));
    savedNow();
    frame()->OnCommand(ID_IMAGE_ROTATE_RIGHT);
    states.emplace_back(picture(), false);
    // Opening over it is a step too.
    QVERIFY(doc()->OnOpenDocument(second));
    states.emplace_back(picture(), false);
    savedNow();

    for (size_t i = states.size() - 1; i-- > 0;) {
        QVERIFY(enabled(ID_EDIT_UNDO));
        frame()->OnCommand(ID_EDIT_UNDO);
        QCOMPARE(picture(), states[i].first);
        QCOMPARE(bool(doc()->IsModified()), !states[i].second);
    }
    QVERIFY(!enabled(ID_EDIT_UNDO));
    for (size_t i = 1; i < states.size(); ++i) {
        QVERIFY(enabled(ID_EDIT_REDO));
        frame()->OnCommand(ID_EDIT_REDO);
        QCOMPARE(picture(), states[i].first);
        QCOMPARE(bool(doc()->IsModified()), !states[i].second);
    }
    QVERIFY(!enabled(ID_EDIT_REDO));
    // The keys of the menu items: the original Undo keys, and the usual Redo keys.
    QCOMPARE(frame()->CommandAction(ID_EDIT_UNDO)->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
    QCOMPARE(frame()->CommandAction(ID_EDIT_REDO)->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
}

void TestHistory::aNewChangeDropsWhatWasUndone()
{
    doc()->SetPicture(gradient(20, 10, 3), {});
    doc()->RecordReplacement(QImage());
    const QImage start = picture();
    frame()->OnCommand(ID_IMAGE_ROTATE_LEFT);
    frame()->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(picture(), start);
    // A never-saved picture stays modified however far back it goes.
    QVERIFY(doc()->IsModified());
    frame()->OnCommand(ID_IMAGE_FLIP_VERTICAL);
    QVERIFY(!enabled(ID_EDIT_REDO));
    frame()->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(picture(), start);
    QVERIFY(!enabled(ID_EDIT_UNDO));
}

void TestHistory::stepsKeepWithinTheBound()
{
    // Turns keep no pixels.
    doc()->SetPicture(gradient(3840, 2160, 0), {});
    doc()->RecordReplacement(QImage());
    for (int i = 0; i < 8; ++i)
        frame()->OnCommand(i % 2 ? ID_IMAGE_ROTATE_LEFT : ID_IMAGE_FLIP_HORIZONTAL);
    QCOMPARE(doc()->m_history.bytes(), qsizetype(0));
    QCOMPARE(doc()->m_history.size(), size_t(8));
    // Replaced 3840 x 2160 pictures (33 MB each, twice counted per step) fill the bound: the
    // oldest steps go, the newest can still be undone.
    std::vector<QImage> pictures;
    for (int i = 0; i < 12; ++i) {
        const QImage before = picture();
        pictures.push_back(gradient(3840, 2160, i + 1));
        doc()->SetPicture(pictures.back(), {});
        doc()->RecordReplacement(before);
        QVERIFY(doc()->m_history.bytes() <= History::kLimit);
    }
    QVERIFY(doc()->m_history.size() < 20);
    frame()->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(picture(), pictures[10]);
}

// capture, rectangle, text, rotate, mosaic, crop: five undos give the capture back bit for bit
// (the rotation draws the marks in within its own step), five redos the final picture.
void TestHistory::marksAndPixelsRoundTrip()
{
    QTemporaryDir dir;
    const QImage capture = gradient(320, 200, 5);
    doc()->SetPicture(capture, {});
    doc()->RecordReplacement(QImage());
    QVERIFY(doc()->OnSaveDocument(dir.filePath("capture.png")));
    Editor &editor = AfxGetApp()->m_pView->GetEditor();
    editor.SetTool(ID_MARK_RECTANGLE);
    QVERIFY(editor.Press(*doc(), QPointF(20, 20), false));
    editor.Release(*doc(), QPointF(120, 90), false);
    editor.AddText(*doc(), QPointF(30, 120), QStringLiteral("截图 Test"));
    QCOMPARE(doc()->m_marks.size(), size_t(2));
    frame()->OnCommand(ID_IMAGE_ROTATE_RIGHT);
    QVERIFY(doc()->m_marks.empty());
    QVERIFY(doc()->Redact(QRect(10, 10, 60, 40), 16));
    QVERIFY(doc()->Crop(QRect(5, 5, 150, 250)));
    const QImage final = doc()->Composed();
    for (int i = 0; i < 5; ++i)
        frame()->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc()->Picture(), capture);
    QVERIFY(doc()->m_marks.empty());
    QVERIFY(!doc()->IsModified()); // the saved state
    for (int i = 0; i < 5; ++i) {
        frame()->OnCommand(ID_EDIT_REDO);
        QVERIFY(doc()->IsModified());
    }
    QCOMPARE(doc()->Composed(), final);
    QVERIFY(!enabled(ID_EDIT_REDO));
}

// While it lives, the process may take only `headroom` bytes of data more than it has: larger
// allocations fail as they do when the machine's memory is gone.
class DataLimit {
public:
    explicit DataLimit(rlim_t headroom)
    {
        getrlimit(RLIMIT_DATA, &m_was);
        QFile status("/proc/self/status");
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmData:"))
                m_data = rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) << 10;
        const rlimit lowered{m_data + headroom, m_was.rlim_max};
        m_set = m_data > 0 && setrlimit(RLIMIT_DATA, &lowered) == 0;
    }
    ~DataLimit() { setrlimit(RLIMIT_DATA, &m_was); }
    bool set() const { return m_set; }

private:
    rlimit m_was{};
    rlim_t m_data = 0;
    bool m_set = false;
};

// A turn undone or redone without memory for the turned copy: the picture stays, the history
// stays where it was (the step can be tried again), the status bar says why; with memory again
// the same step is taken.
void TestHistory::aStepWithoutMemoryMovesNothing()
{
    // 48 MB a copy: more than the headroom below.
    const QImage start = gradient(4096, 3072, 7);
    doc()->SetPicture(start, {});
    doc()->RecordReplacement(QImage());
    frame()->OnCommand(ID_IMAGE_ROTATE_LEFT);
    const QImage turned = picture();
    QCOMPARE(turned.size(), QSize(3072, 4096));
    for (const UINT command : {ID_EDIT_UNDO, ID_EDIT_REDO}) {
        const QImage before = picture();
        frame()->UpdateCommandUI();
        QVERIFY(enabled(command));
        {
            DataLimit limit(16 << 20);
            QVERIFY(limit.set());
            frame()->OnCommand(command);
        }
        QCOMPARE(picture(), before);
        frame()->UpdateCommandUI();
        QVERIFY(enabled(command));
        QVERIFY(enabled(ID_EDIT_UNDO) == (command == ID_EDIT_UNDO));
        QVERIFY(enabled(ID_EDIT_REDO) == (command == ID_EDIT_REDO));
        QVERIFY2(frame()->statusBar()->currentMessage().contains(QStringLiteral("内存不足")),
                 qPrintable(frame()->statusBar()->currentMessage()));
        frame()->OnCommand(command);
        QCOMPARE(picture(), command == ID_EDIT_UNDO ? start : turned);
    }
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
