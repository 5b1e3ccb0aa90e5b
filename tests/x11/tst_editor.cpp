#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/PixelsOf.h"
#include "view/CPravikView.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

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

private:
    static CPravikDoc *doc() { return AfxGetApp()->m_pDoc; }
    static CPravikView *view() { return AfxGetApp()->m_pView; }
    // Drags with the left button from picture pixel `from` to `to`.
    static bool drag(QPoint from, QPoint to);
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

bool TestEditor::drag(QPoint from, QPoint to)
{
    // The picture lies 10 pixels into the view.
    auto move = [](QPoint p) {
        const QPoint at = view()->viewport()->mapToGlobal(p + QPoint(10, 10));
        const bool moved = xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(150);
        return moved;
    };
    const bool dragged = move(from) && xdotool({"mousedown", "1"}) && move((from + to) / 2) &&
                         move(to) && xdotool({"mouseup", "1"});
    QTest::qWait(300);
    return dragged;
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
    QCOMPARE(view()->Tool(), ID_MARK_MOSAIC);
    QVERIFY(frame->CommandAction(ID_MARK_MOSAIC)->isChecked());
    const QPoint from(20, 30), to(130, 95);
    QVERIFY(drag(from, to));
    const QRect area = QRect(from, to);
    const QImage after = doc()->Picture();
    QVERIFY(after != m_noise);
    for (int y = 0; y < m_noise.height(); ++y)
        for (int x = 0; x < m_noise.width(); ++x)
            if (!area.contains(x, y) && after.pixel(x, y) != m_noise.pixel(x, y))
                QFAIL(qPrintable(QString("changed outside the area at %1, %2").arg(x).arg(y)));
    const int step = block ? block : std::max(area.width(), area.height());
    for (int top = area.top(); top <= area.bottom(); top += step)
        for (int left = area.left(); left <= area.right(); left += step) {
            const QRect cell = QRect(left, top, step, step) & area;
            double sum[3] = {0, 0, 0};
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    sum[0] += qRed(m_noise.pixel(x, y));
                    sum[1] += qGreen(m_noise.pixel(x, y));
                    sum[2] += qBlue(m_noise.pixel(x, y));
                }
            const double n = double(cell.width()) * cell.height();
            const QRgb expected =
                block ? qRgb(int(sum[0] / n + 0.5), int(sum[1] / n + 0.5), int(sum[2] / n + 0.5))
                      : qRgb(0, 0, 0);
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QRgb got = after.pixel(x, y);
                    if (qAbs(qRed(got) - qRed(expected)) > 1 ||
                        qAbs(qGreen(got) - qGreen(expected)) > 1 ||
                        qAbs(qBlue(got) - qBlue(expected)) > 1)
                        QFAIL(qPrintable(QString("block at %1, %2 differs at %3, %4")
                                             .arg(left)
                                             .arg(top)
                                             .arg(x)
                                             .arg(y)));
                }
        }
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
    QCOMPARE(view()->Tool(), ID_MARK_CROP);
    QVERIFY(drag(QPoint(250, 150), QPoint(40, 60)));
    QCOMPARE(doc()->Picture(), m_noise.copy(QRect(QPoint(40, 60), QPoint(250, 150))));
    QVERIFY(doc()->IsModified());
    AfxGetApp()->m_pMainWnd->OnCommand(ID_EDIT_UNDO);
    QCOMPARE(doc()->Picture(), m_noise);
    // Esc goes back to selecting, where a drag changes nothing.
    QTest::keyClick(view(), Qt::Key_Escape);
    QCOMPARE(view()->Tool(), ID_MARK_SELECT);
    QVERIFY(drag(QPoint(10, 10), QPoint(100, 100)));
    QCOMPARE(doc()->Picture(), m_noise);
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
