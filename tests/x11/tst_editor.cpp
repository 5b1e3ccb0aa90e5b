#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/PixelsOf.h"
#include "view/CPravikView.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <list>
#include <sys/stat.h>

// The tools of 标注 on the real program, driven by keys and the pointer (xdotool) on Xvfb:
// redaction and crop, checked against pixels computed here from the picture before.
class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { AfxGetApp()->ExitInstance(); }
    void redactionLeavesOnlyBlockMeans_data();
    void redactionLeavesOnlyBlockMeans();
    void cropKeepsTheDraggedRectangle();
    void pixelChangesKeepTheMarks_data();
    void pixelChangesKeepTheMarks();
    void marksOnAWhitePicture_data();
    void marksOnAWhitePicture();
    void marksAreEditedAndSavedDrawnIn();
    void typedTextStaysWhereItWasTyped();
    void handlesResizeTheSelectedMark_data();
    void handlesResizeTheSelectedMark();
    void changesDuringADragEndIt_data();
    void changesDuringADragEndIt();
    void commandsTakeTheTextBeingTyped();
    void pasteAndDrop();
    void movesRepaintWhatAWholeRepaintShows();

private:
    static CPravikDoc *doc() { return AfxGetApp()->m_pDoc; }
    static CPravikView *view() { return AfxGetApp()->m_pView; }
    // Drags with the left button from picture pixel `from` to `to`, Shift held if `shift`.
    static bool drag(QPoint from, QPoint to, bool shift = false);
    static bool pointAt(QPoint p);
    // A white picture, with a rectangle from (50, 50) to (150, 100) drawn and selected.
    static bool selectedRectangle();
    QImage m_noise;
};

static bool xdotool(const QStringList &arguments)
{
    return QProcess::execute("xdotool", arguments) == 0;
}

void TestEditor::init()
{
    QVERIFY(startApplication());
    m_noise = QImage(300, 200, QImage::Format_RGB32);
    quint32 seed = 99;
    for (int y = 0; y < m_noise.height(); ++y)
        for (int x = 0; x < m_noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            m_noise.setPixel(x, y, 0xFF000000u | seed >> 8);
        }
    installPicture(m_noise);
    view()->Invalidate();
    QVERIFY(QTest::qWaitForWindowExposed(AfxGetApp()->m_pMainWnd));
    QTest::qWait(300);
}

bool TestEditor::pointAt(QPoint p)
{
    // The picture lies 10 pixels into the view.
    const QPoint at = view()->viewport()->mapToGlobal(p + QPoint(10, 10));
    const bool moved = xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    return moved;
}

bool TestEditor::drag(QPoint from, QPoint to, bool shift)
{
    if (shift)
        xdotool({"keydown", "shift"});
    const bool dragged = pointAt(from) && xdotool({"mousedown", "1"}) && pointAt((from + to) / 2) &&
                         pointAt(to) && xdotool({"mouseup", "1"});
    if (shift)
        xdotool({"keyup", "shift"});
    QTest::qWait(300);
    return dragged;
}

bool TestEditor::selectedRectangle()
{
    QImage blank(240, 180, QImage::Format_RGB32);
    blank.fill(Qt::white);
    installPicture(blank);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_R);
    if (!drag(QPoint(50, 50), QPoint(150, 100)))
        return false;
    QTest::keyClick(view(), Qt::Key_V);
    return drag(QPoint(100, 50), QPoint(100, 50)) &&
           view()->GetEditor().Selected() == std::set<size_t>{0};
}

// `picture` with `area` hidden as the mosaic hides it, computed here: every block of `block`
// pixels (from the area's corner, cut at its edges) the rounded mean of its pixels; black where
// `block` is 0.
static QImage hidden(const QImage &picture, const QRect &area, int block)
{
    QImage out = picture.copy();
    const int step = block ? block : std::max(area.width(), area.height());
    for (int top = area.top(); top <= area.bottom(); top += step)
        for (int left = area.left(); left <= area.right(); left += step) {
            const QRect cell = QRect(left, top, step, step) & area;
            double sum[3] = {0, 0, 0};
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    sum[0] += qRed(picture.pixel(x, y));
                    sum[1] += qGreen(picture.pixel(x, y));
                    sum[2] += qBlue(picture.pixel(x, y));
                }
            const double n = double(cell.width()) * cell.height();
            const QRgb mean =
                block ? qRgb(int(sum[0] / n + 0.5), int(sum[1] / n + 0.5), int(sum[2] / n + 0.5))
                      : qRgb(0, 0, 0);
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    out.setPixel(x, y, mean);
        }
    return out;
}

// Where `got` differs from `expected` by more than `tolerance` in a channel; empty where nowhere.
static QString difference(const QImage &got, const QImage &expected, int tolerance = 0)
{
    if (got.size() != expected.size())
        return QString("%1 x %2 instead of %3 x %4")
            .arg(got.width())
            .arg(got.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > tolerance || qAbs(qGreen(a) - qGreen(b)) > tolerance ||
                qAbs(qBlue(a) - qBlue(b)) > tolerance)
                return QString("at %1, %2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(a, 8, 16, QChar('0'))
                    .arg(b, 8, 16, QChar('0'));
        }
    return {};
}

void TestEditor::redactionLeavesOnlyBlockMeans_data()
{
    QTest::addColumn<int>("block"); // 0: covered in black
    QTest::newRow("mosaic of 16, the default") << 16;
    QTest::newRow("mosaic of 24") << 24;
    QTest::newRow("covered") << 0;
}

// Every block of the dragged area is one colour, the mean (±1) of the original block's pixels
// inside the area; nothing outside changes; the saved PNG has no chunk that could carry more;
// Undo gives the picture back.
void TestEditor::redactionLeavesOnlyBlockMeans()
{
    QFETCH(int, block);
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    if (block == 24)
        frame->OnCommand(ID_MARK_BLOCK_24);
    if (block == 0)
        frame->OnCommand(ID_MARK_COVER);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_M);
    QCOMPARE(view()->GetEditor().Tool(), ID_MARK_MOSAIC);
    QVERIFY(frame->CommandAction(ID_MARK_MOSAIC)->isChecked());
    const QPoint from(20, 30), to(130, 95);
    QVERIFY(drag(from, to));
    const QRect area = QRect(from, to);
    const QImage after = doc()->Picture();
    QVERIFY(after != m_noise);
    const QString differs = difference(after, hidden(m_noise, area, block), 1);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    // The file carries the pixels and nothing else.
    QTemporaryDir dir;
    const QString path = dir.filePath("redacted.png");
    QVERIFY(doc()->OnSaveDocument(path));
    QCOMPARE(pixelsOf(QImage(path)), after);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QStringList chunks;
    for (qsizetype at = 8; at + 8 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        chunks << QString::fromLatin1(bytes.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    chunks.removeDuplicates();
    for (const QString &chunk : chunks)
        QVERIFY2(QStringList({"IHDR", "sRGB", "gAMA", "IDAT", "IEND"}).contains(chunk),
                 qPrintable(chunks.join(' ')));
    frame->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc()->Picture(), m_noise);
    frame->OnCommand(ID_EDIT_REDO);
    QCOMPARE(doc()->Picture(), after);
}

void TestEditor::cropKeepsTheDraggedRectangle()
{
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_C);
    QCOMPARE(view()->GetEditor().Tool(), ID_MARK_CROP);
    QVERIFY(drag(QPoint(250, 150), QPoint(40, 60)));
    QCOMPARE(doc()->Picture(), m_noise.copy(QRect(QPoint(40, 60), QPoint(250, 150))));
    QVERIFY(doc()->IsModified());
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc()->Picture(), m_noise);
    // Esc goes back to selecting, where a drag changes nothing.
    QTest::keyClick(view(), Qt::Key_Escape);
    QCOMPARE(view()->GetEditor().Tool(), ID_MARK_SELECT);
    QVERIFY(drag(QPoint(10, 10), QPoint(100, 100)));
    QCOMPARE(doc()->Picture(), m_noise);
}

void TestEditor::pixelChangesKeepTheMarks_data()
{
    // After a rectangle drawn from (40, 30) to (140, 90): a mosaic (M) or crop (C) dragged over
    // `area`, and the marks there are afterwards.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("block"); // of the mosaic; 0: covered in black
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("marks");
    QTest::newRow("mosaic elsewhere") << int(Qt::Key_M) << 16 << QRect(160, 100, 120, 80) << 1;
    QTest::newRow("covered under the rectangle")
        << int(Qt::Key_M) << 0 << QRect(100, 60, 120, 90) << 1;
    QTest::newRow("crop round the rectangle")
        << int(Qt::Key_C) << 0 << QRect(20, 20, 180, 130) << 1;
    QTest::newRow("crop across the rectangle")
        << int(Qt::Key_C) << 0 << QRect(90, 50, 160, 130) << 1;
    QTest::newRow("crop beside the rectangle")
        << int(Qt::Key_C) << 0 << QRect(160, 100, 130, 90) << 0;
}

// A change of the pixels keeps the marks: a redaction under them, a crop moving them with the
// picture (those wholly outside it go); undo and redo take marks and pixels back and forth
// together. Each state's picture as it goes out is checked against one made here: the
// rectangle's 4-pixel outline inside the dragged corners, the mosaic's block means.
void TestEditor::pixelChangesKeepTheMarks()
{
    QFETCH(int, key);
    QFETCH(int, block);
    QFETCH(QRect, area);
    QFETCH(int, marks);
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    const QRect outline(QPoint(40, 30), QPoint(139, 89));
    auto framed = [&outline](QImage picture, QPoint offset) {
        const QRect inner = outline.adjusted(4, 4, -4, -4);
        for (int y = outline.top(); y <= outline.bottom(); ++y)
            for (int x = outline.left(); x <= outline.right(); ++x)
                if (!inner.contains(x, y) && picture.rect().contains(QPoint(x, y) - offset))
                    picture.setPixel(QPoint(x, y) - offset, qRgb(255, 0, 0));
        return picture;
    };
    const QImage marked = framed(m_noise, {});
    const QImage changed = key == Qt::Key_C ? framed(m_noise.copy(area), area.topLeft())
                                            : framed(hidden(m_noise, area, block), {});
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_R);
    QVERIFY(drag(outline.topLeft(), outline.bottomRight() + QPoint(1, 1)));
    if (block == 0 && key == Qt::Key_M)
        frame->OnCommand(ID_MARK_COVER);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key(key));
    QVERIFY(drag(area.topLeft(), area.bottomRight()));
    // The rectangle stays a mark where it stays: the pixels are those of the change alone.
    const QString pixels = difference(
        doc()->Picture(), key == Qt::Key_C ? m_noise.copy(area) : hidden(m_noise, area, block), 1);
    QVERIFY2(pixels.isEmpty(), qPrintable(pixels));
    const QImage states[] = {m_noise, marked, changed};
    struct Step {
        UINT command; // 0: none, the change just made
        int state;
        int marks;
    };
    for (const Step step : {Step{0, 2, marks}, Step{ID_EDIT_UNDO, 1, 1}, Step{ID_EDIT_UNDO, 0, 0},
                            Step{ID_EDIT_REDO, 1, 1}, Step{ID_EDIT_REDO, 2, marks}}) {
        if (step.command)
            frame->OnCommand(step.command);
        const QString differs = difference(doc()->Composed(), states[step.state], 1);
        QVERIFY2(differs.isEmpty(),
                 qPrintable(QString("state %1: %2").arg(step.state).arg(differs)));
        QCOMPARE(int(doc()->m_marks.size()), step.marks);
    }
}

static bool red(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

static bool white(QRgb pixel)
{
    return pixel == qRgb(255, 255, 255);
}

void TestEditor::marksOnAWhitePicture_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("shift");
    // Points that must be red (the default colour) and points that must stay white.
    QTest::addColumn<QList<QPoint>>("inked");
    QTest::addColumn<QList<QPoint>>("clean");
    // A 4 px outline inside the dragged rectangle (pixels 40..139 x 30..89).
    QTest::newRow("rectangle")
        << int(Qt::Key_R) << QPoint(40, 30) << QPoint(140, 90) << false
        << QList<QPoint>{{40, 60}, {43, 60}, {139, 60}, {136, 60}, {90, 30}, {90, 33}, {90, 89}}
        << QList<QPoint>{{44, 60}, {90, 60}, {135, 60}, {38, 60}, {141, 60}, {90, 28}, {90, 91}};
    QTest::newRow("ellipse")
        << int(Qt::Key_E) << QPoint(40, 30) << QPoint(140, 90) << false
        << QList<QPoint>{{41, 60}, {138, 60}, {90, 31}, {90, 88}}
        << QList<QPoint>{{90, 60}, {42, 32}, {137, 87}, {38, 60}, {142, 60}};
    // Shift: a square.
    QTest::newRow("square with Shift")
        << int(Qt::Key_R) << QPoint(40, 30) << QPoint(100, 130) << true
        << QList<QPoint>{{40, 80}, {139, 80}, {90, 129}}
        << QList<QPoint>{{90, 80}, {142, 80}};
    // The head: a solid triangle, wider than the shaft, its point at the end.
    QTest::newRow("arrow")
        << int(Qt::Key_A) << QPoint(40, 60) << QPoint(140, 60) << false
        << QList<QPoint>{{60, 60}, {134, 60}, {122, 66}, {122, 54}}
        << QList<QPoint>{{60, 66}, {60, 54}, {143, 60}, {122, 74}};
    // Shift: 45 degrees, whatever the pointer's exact angle.
    QTest::newRow("line at 45 degrees with Shift")
        << int(Qt::Key_L) << QPoint(40, 40) << QPoint(100, 110) << true
        << QList<QPoint>{{60, 60}, {80, 80}, {95, 95}}
        << QList<QPoint>{{60, 75}, {75, 60}, {95, 110}};
}

// Each tool drawn with the pointer on a white picture, at the default style (red, 4 px,
// outline), checked where the ink must and must not be.
void TestEditor::marksOnAWhitePicture()
{
    QFETCH(int, key);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, shift);
    QFETCH(QList<QPoint>, inked);
    QFETCH(QList<QPoint>, clean);
    QImage blank(200, 160, QImage::Format_RGB32);
    blank.fill(Qt::white);
    installPicture(blank);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key(key));
    QVERIFY(drag(from, to, shift));
    QCOMPARE(doc()->m_marks.size(), size_t(1));
    // The pixels stay as they were; the picture with its marks is what goes out.
    QCOMPARE(doc()->Picture(), blank);
    const QImage out = doc()->Composed();
    for (const QPoint &p : inked)
        QVERIFY2(red(out.pixel(p)), qPrintable(QString("%1, %2 is not red").arg(p.x()).arg(p.y())));
    for (const QPoint &p : clean)
        QVERIFY2(white(out.pixel(p)), qPrintable(QString("%1, %2 is not white").arg(p.x()).arg(p.y())));
}

// Numbered steps renumber when one goes; a highlighter keeps dark text dark; text takes Chinese;
// marks move and restyle; Save writes them drawn in, and they stay editable.
void TestEditor::marksAreEditedAndSavedDrawnIn()
{
    QImage page(240, 160, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.fill(Qt::white);
    for (int y = 100; y < 110; ++y)
        for (int x = 60; x < 120; ++x)
            page.setPixel(x, y, qRgb(0, 0, 0)); // a line of "text"
    installPicture(page);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_N);
    for (const QPoint at : {QPoint(30, 30), QPoint(80, 30), QPoint(130, 30)}) {
        QVERIFY(drag(at, at));
    }
    QCOMPARE(doc()->m_marks.size(), size_t(3));
    // The highlighter over the dark line.
    QTest::keyClick(view(), Qt::Key_H);
    QVERIFY(drag(QPoint(40, 105), QPoint(140, 105)));
    QImage out = doc()->Composed();
    QVERIFY(qGray(out.pixel(90, 105)) < 40);        // the text stays dark
    QVERIFY(red(out.pixel(50, 105)));               // white paper turns the highlight's colour
    // Text, typed in place.
    QTest::keyClick(view(), Qt::Key_T);
    QVERIFY(drag(QPoint(20, 122), QPoint(20, 122)));
    QLineEdit *field = view()->viewport()->findChild<QLineEdit *>();
    QVERIFY(field && field->hasFocus());
    // What a Chinese input method commits, then typed keys.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("截图"));
    QCoreApplication::sendEvent(field, &composed);
    QTest::keyClicks(field, QStringLiteral(" Test"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(doc()->m_marks.size(), size_t(5));
    const Mark text = doc()->m_marks.back();
    QCOMPARE(text.text, QStringLiteral("截图 Test"));
    out = doc()->Composed();
    const QRect box = text.bounds().toAlignedRect();
    int ink = 0;
    for (int y = 116; y < 160; ++y) // below the highlight
        for (int x = 0; x < 240; ++x)
            if (!white(out.pixel(x, y)) && page.pixel(x, y) == qRgb(255, 255, 255)) {
                QVERIFY2(box.contains(x, y), qPrintable(QString("ink at %1, %2").arg(x).arg(y)));
                ++ink;
            }
    QVERIFY(ink > 50);
    // Select the second numbered step and delete it: the third becomes 2.
    QTest::keyClick(view(), Qt::Key_V);
    QVERIFY(drag(QPoint(80, 30), QPoint(80, 30)));
    QCOMPARE(view()->GetEditor().Selected(), (std::set<size_t>{1}));
    const QImage withThree = doc()->Composed();
    QTest::keyClick(view(), Qt::Key_Delete);
    QCOMPARE(doc()->m_marks.size(), size_t(4));
    const QImage withTwo = doc()->Composed();
    // The step at 130 now reads as the one at 80 did.
    QCOMPARE(withTwo.copy(110, 10, 40, 40), withThree.copy(60, 10, 40, 40));
    // Move the first step by dragging it; restyle it blue.
    QVERIFY(drag(QPoint(30, 30), QPoint(40, 70)));
    QCOMPARE(doc()->m_marks[0].points.first(), QPointF(40, 70));
    AfxGetApp()->m_pMainWnd->OnCommand(ID_MARK_BLUE);
    QCOMPARE(doc()->m_marks[0].colour, QColor(0, 90, 255));
    // Saved with the marks drawn in; still marks afterwards.
    QTemporaryDir dir;
    QVERIFY(doc()->OnSaveDocument(dir.filePath("marked.png")));
    QCOMPARE(pixelsOf(QImage(dir.filePath("marked.png"))), doc()->Composed());
    QCOMPARE(doc()->m_marks.size(), size_t(4));
    QVERIFY(doc()->Picture() == page);
    // Rotating draws them into the pixels first (a step of its own), then turns.
    AfxGetApp()->m_pMainWnd->OnCommand(ID_IMAGE_ROTATE_LEFT);
    QVERIFY(doc()->m_marks.empty());
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_UNDO);
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc()->m_marks.size(), size_t(4));
    QCOMPARE(doc()->Picture(), page);
}

void TestEditor::handlesResizeTheSelectedMark_data()
{
    // A rectangle drawn from (50, 50) to (150, 100), then one of its handles dragged.
    QTest::addColumn<QPoint>("handle");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("bottom-right corner") << QPoint(150, 100) << QPoint(200, 140) << false
                                         << QRectF(QPointF(50, 50), QPointF(200, 140));
    QTest::newRow("left side") << QPoint(50, 75) << QPoint(20, 90) << false
                               << QRectF(QPointF(20, 50), QPointF(150, 100));
    // Shift at a corner keeps the proportions (2:1), the larger stretch winning.
    QTest::newRow("top-left corner with Shift") << QPoint(50, 50) << QPoint(30, 45) << true
                                                << QRectF(QPointF(30, 40), QPointF(150, 100));
}

// The selected mark's handles stretch it; the step is undone as one.
void TestEditor::handlesResizeTheSelectedMark()
{
    QFETCH(QPoint, handle);
    QFETCH(QPoint, to);
    QFETCH(bool, shift);
    QFETCH(QRectF, frame);
    QVERIFY(selectedRectangle());
    QVERIFY(drag(handle, to, shift));
    QCOMPARE(doc()->m_marks.size(), size_t(1));
    QCOMPARE(doc()->m_marks[0].frame(), frame);
    // The outline now runs along the new frame's sides.
    const QImage out = doc()->Composed();
    const QPoint middle = frame.center().toPoint();
    for (const QPoint p : {QPoint(int(frame.left()) + 1, middle.y()),
                           QPoint(int(frame.right()) - 2, middle.y()),
                           QPoint(middle.x(), int(frame.top()) + 1),
                           QPoint(middle.x(), int(frame.bottom()) - 2)})
        QVERIFY2(red(out.pixel(p)), qPrintable(QString("%1, %2 is not red").arg(p.x()).arg(p.y())));
    QVERIFY(white(out.pixel(middle)));
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc()->m_marks[0].frame(), QRectF(QPointF(50, 50), QPointF(150, 100)));
}

// The typing field shows its text exactly where the mark made of it is drawn: the view shows the
// same ink before Enter and after.
void TestEditor::typedTextStaysWhereItWasTyped()
{
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    installPicture(page);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_T);
    QVERIFY(drag(QPoint(40, 60), QPoint(40, 60)));
    QLineEdit *field = view()->viewport()->findChild<QLineEdit *>();
    QVERIFY(field && field->hasFocus());
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("截图"));
    QCoreApplication::sendEvent(field, &composed);
    QTest::keyClicks(field, QStringLiteral("Tg"));
    // Where the view shows ink on the white page.
    const auto ink = [&page] {
        const QImage shown =
            view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area(view()->PictureOrigin(), page.size());
        QList<QPoint> dark;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(shown.pixel(x, y)) < 160)
                    dark.append(QPoint(x, y));
        return dark;
    };
    // Without the field's cursor, which the mark has not.
    field->setReadOnly(true);
    const QList<QPoint> typed = ink();
    field->setReadOnly(false);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(doc()->m_marks.size(), size_t(1));
    QCOMPARE(doc()->m_marks[0].text, QStringLiteral("截图Tg"));
    const QList<QPoint> marked = ink();
    QVERIFY(marked.size() > 50);
    QCOMPARE(typed, marked);
}

void TestEditor::changesDuringADragEndIt_data()
{
    // A rectangle drawn from (50, 50) to (150, 100) and selected, then dragged by a handle or
    // by its side; in the middle of the drag `change` comes: keys (xdotool's names) or a new
    // picture, as a hotkey's capture makes one. Afterwards `marks` are left, and one undo
    // leaves `undone` (-1: not tried); a mark left is where it was before the drag.
    QTest::addColumn<bool>("byHandle");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("marks");
    QTest::addColumn<int>("undone");
    QTest::newRow("Delete, by a handle") << true << "Delete" << 0 << 1;
    QTest::newRow("Delete, by the side") << false << "Delete" << 0 << 1;
    QTest::newRow("another tool") << true << "e" << 1 << 0;
    QTest::newRow("select all") << true << "ctrl+a" << 1 << 0;
    QTest::newRow("undo") << false << "ctrl+z" << 0 << -1;
    QTest::newRow("a new picture") << false << "" << 0 << -1;
}

// A drag under way ends where it began when the marks or the picture change under it: nothing
// of it comes back over what the change left, and the history holds only what was done.
void TestEditor::changesDuringADragEndIt()
{
    QFETCH(bool, byHandle);
    QFETCH(QString, change);
    QFETCH(int, marks);
    QFETCH(int, undone);
    const QRectF frame(QPointF(50, 50), QPointF(150, 100));
    QVERIFY(selectedRectangle());
    QVERIFY(pointAt(byHandle ? QPoint(150, 100) : QPoint(100, 50)));
    QVERIFY(xdotool({"mousedown", "1"}));
    QVERIFY(pointAt(QPoint(190, 130)));
    if (change.isEmpty())
        installPicture(doc()->Picture());
    else
        QVERIFY(xdotool({"key", change}));
    QTest::qWait(200);
    QVERIFY(pointAt(QPoint(210, 150)));
    QVERIFY(xdotool({"mouseup", "1"}));
    QTest::qWait(300);
    QCOMPARE(int(doc()->m_marks.size()), marks);
    if (marks)
        QCOMPARE(doc()->m_marks[0].frame(), frame);
    if (undone < 0)
        return;
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(int(doc()->m_marks.size()), undone);
    if (undone)
        QCOMPARE(doc()->m_marks[0].frame(), frame);
}

// A command given while a text is typed, not yet ended with Enter, finds it a mark: Copy copies
// the picture with it drawn in.
void TestEditor::commandsTakeTheTextBeingTyped()
{
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_T);
    QVERIFY(drag(QPoint(20, 40), QPoint(20, 40)));
    QLineEdit *field = view()->viewport()->findChild<QLineEdit *>();
    QVERIFY(field && field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Typed"));
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_COPY);
    QCOMPARE(doc()->m_marks.size(), size_t(1));
    QCOMPARE(doc()->m_marks[0].text, QStringLiteral("Typed"));
    const QImage copied = QGuiApplication::clipboard()->image();
    QVERIFY(copied != m_noise.convertToFormat(copied.format()));
    QCOMPARE(pixelsOf(copied), doc()->Composed());
}

// A picture put on the clipboard by another program becomes the picture of an empty document,
// else a mark at the view's corner; with no picture there, Paste is greyed. A file dropped on
// the window opens.
void TestEditor::pasteAndDrop()
{
    QTemporaryDir dir;
    const QImage pasted = m_noise.copy(0, 0, 40, 30);
    const QString path = dir.filePath("pasted.png");
    QVERIFY(pasted.save(path));
    CMainFrame *frame = AfxGetApp()->m_pMainWnd;
    // Each xclip stays to serve its selection until another takes it.
    std::list<QProcess> owners;
    auto xclip = [&owners](const QStringList &arguments, const QByteArray &input) {
        QProcess &process = owners.emplace_back();
        process.start("xclip", QStringList{"-selection", "clipboard"} + arguments);
        process.write(input);
        process.closeWriteChannel();
        QTest::qWait(500);
    };
    xclip({"-i"}, "just text");
    frame->UpdateCommandUI();
    QTRY_VERIFY(!frame->CommandAction(ID_EDIT_PASTE)->isEnabled());
    QFile png(path);
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray pastedBytes = png.readAll();
    xclip({"-t", "image/png", "-i"}, pastedBytes);
    frame->UpdateCommandUI();
    QTRY_VERIFY(frame->CommandAction(ID_EDIT_PASTE)->isEnabled());
    // A copied "picture" that is a named pipe: looked at, never read (that would hang).
    const QByteArray pipe = QFile::encodeName(dir.filePath("pipe.png"));
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    xclip({"-t", "text/uri-list", "-i"}, QUrl::fromLocalFile(dir.filePath("pipe.png")).toEncoded());
    QElapsedTimer clock;
    clock.start();
    frame->UpdateCommandUI();
    frame->OnCommand(ID_EDIT_PASTE);
    QTRY_VERIFY(AfxGetApp()->m_pMainWnd->statusBar()->currentMessage().contains("pipe.png"));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(doc()->Picture(), m_noise);
    QVERIFY(doc()->m_marks.empty());
    xclip({"-t", "image/png", "-i"}, pastedBytes);
    doc()->ReleaseImage(TRUE);
    frame->OnCommand(ID_EDIT_PASTE);
    QTRY_COMPARE(doc()->Picture(), pasted);
    // Over a picture: a mark, at the corner, until drawn in.
    installPicture(m_noise);
    frame->OnCommand(ID_EDIT_PASTE);
    QTRY_COMPARE(doc()->m_marks.size(), size_t(1));
    QCOMPARE(doc()->Picture(), m_noise);
    QCOMPARE(doc()->Composed().copy(0, 0, 40, 30), pasted);
    QCOMPARE(doc()->Composed().copy(40, 30, 100, 100), m_noise.copy(40, 30, 100, 100));
    // Its corner handle doubles it: the pasted pixels, each now two by two.
    QVERIFY(drag(QPoint(40, 30), QPoint(80, 60)));
    QCOMPARE(doc()->m_marks[0].bounds(), QRectF(0, 0, 80, 60));
    QCOMPARE(doc()->Composed().copy(80, 60, 100, 100), m_noise.copy(80, 60, 100, 100));
    QCOMPARE(doc()->Composed().copy(0, 0, 80, 60).scaled(40, 30), pasted);
    frame->OnCommand(ID_EDIT_UNDO);
    frame->OnCommand(ID_EDIT_UNDO);
    QVERIFY(doc()->m_marks.empty());
    // Dropped on the window: opened (the picture was modified: the save prompt, answered No).
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    ModalAnswerer answerer({QMessageBox::No});
    QCoreApplication::sendEvent(view()->viewport(), &drop);
    QTRY_COMPARE(doc()->GetPathName(), path);
    QCOMPARE(doc()->Picture(), pasted);
    QCOMPARE(doc()->GetTitle(), QString("pasted.png"));
    delete data;
}

// A pointer move draws anew only what the mark covered and covers: the screen then shows what a
// repaint of everything shows.
void TestEditor::movesRepaintWhatAWholeRepaintShows()
{
    for (const Qt::Key tool : {Qt::Key_R, Qt::Key_P, Qt::Key_H}) {
        installPicture(m_noise);
        view()->setFocus();
        QTest::keyClick(view(), tool);
        const QPoint at = view()->viewport()->mapToGlobal(QPoint(10 + 30, 10 + 40));
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(150);
        xdotool({"mousedown", "1"});
        for (const QPoint step : {QPoint(120, 90), QPoint(200, 60), QPoint(150, 150)}) {
            const QPoint to = view()->viewport()->mapToGlobal(step + QPoint(10, 10));
            xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
            QTest::qWait(150);
        }
        const QImage moved = view()->Surface().copy();
        view()->Invalidate();
        view()->viewport()->repaint();
        QCOMPARE(moved, view()->Surface());
        xdotool({"mouseup", "1"});
        QTest::qWait(200);
    }
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
