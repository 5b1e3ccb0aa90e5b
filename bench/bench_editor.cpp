// The editor at 3840 x 2160: one pointer move while a rectangle is dragged and while a pen
// stroke is drawn over a screenshot holding 50 marks (the move, then the view painted anew), the
// undo and redo of a rotation beside memcpy of the picture, and the history's memory after 100
// mixed steps.

#include "Baselines.h"
#include "PrivateXServer.h"
#include "RatioReporter.h"

#include "app/CMainFrame.h"
#include "app/CPravikApp.h"
#include "app/Resource.h"
#include "document/CPravikDoc.h"
#include "tests/support/AppSession.h"
#include "tests/support/InstallPicture.h"
#include "tests/support/Screenshots.h"
#include "view/CPravikView.h"

#include <QApplication>
#include <cmath>
#include <cstdio>

namespace {

CPravikDoc *doc()
{
    return AfxGetApp()->m_pDoc;
}

// The screenshot with 50 marks of every kind spread over it.
void prepare()
{
    installPicture(Screenshots::desktop(3840, 2160));
    doc()->m_history.clear();
    const Mark::Kind kinds[] = {Mark::Kind::Rectangle, Mark::Kind::Ellipse, Mark::Kind::Arrow,
                                Mark::Kind::Pen,       Mark::Kind::Number,  Mark::Kind::Text};
    for (int i = 0; i < 50; ++i) {
        Mark mark;
        mark.kind = kinds[i % 6];
        const QPointF at(100 + (i % 10) * 360, 100 + (i / 10) * 400); // over the whole picture
        mark.points = {at, at + QPointF(200, 120)};
        if (mark.kind == Mark::Kind::Pen)
            for (int j = 0; j < 40; ++j)
                mark.points.append(at + QPointF(j * 5, (j % 7) * 9));
        mark.text = QStringLiteral("第 %1 步 Step").arg(i);
        doc()->m_marks.push_back(mark);
    }
    AfxGetApp()->m_pView->Invalidate();
    AfxGetApp()->m_pView->viewport()->repaint();
}

void dragMove(benchmark::State &state, UINT tool)
{
    prepare();
    CPravikView *view = AfxGetApp()->m_pView;
    Editor &editor = view->GetEditor();
    view->SetTool(tool);
    // Within what the view shows of the picture.
    const QSize shown = view->viewport()->size();
    editor.Press(*doc(), QPointF(shown.width() / 4, shown.height() / 4), false);
    // A rectangle's corner goes back and forth between two far points; a stroke goes on as a
    // hand draws, a few pixels a move, round a large circle.
    const QPointF centre(shown.width() / 2.0, shown.height() / 2.0);
    const qreal radius = shown.height() / 3.0;
    const QPointF corners[2] = {centre * 1.2, centre * 1.2 + QPointF(37, 23)};
    int i = 0;
    for (auto _ : state) {
        const qreal angle = i * 4.0 / radius;
        const QPointF point = tool == ID_MARK_PEN
                                  ? centre + radius * QPointF(std::cos(angle), std::sin(angle))
                                  : corners[i & 1];
        ++i;
        // As the view's pointer move does: what the work covered and covers is drawn anew.
        const QVector<QRectF> before = editor.Damage(*doc());
        editor.Move(*doc(), point, false);
        view->InvalidatePicture(before + editor.Damage(*doc()));
        // The changed area reaches the screen too.
        QCoreApplication::processEvents();
    }
    editor.Release(*doc(), centre, false);
}

void rotationStep(benchmark::State &state, bool undo)
{
    installPicture(Screenshots::desktop(3840, 2160));
    doc()->m_history.clear();
    doc()->RotateLeft();
    for (auto _ : state) {
        if (undo) {
            doc()->Undo();
            state.PauseTiming();
            doc()->Redo();
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            doc()->Undo();
            state.ResumeTiming();
            doc()->Redo();
        }
    }
}

// 100 steps of every kind; the history's bytes reported, not timed.
void historyMemory(benchmark::State &state)
{
    for (auto _ : state) {
        installPicture(Screenshots::desktop(3840, 2160));
        doc()->m_history.clear();
        Editor &editor = AfxGetApp()->m_pView->GetEditor();
        for (int i = 0; i < 100; ++i) {
            switch (i % 5) {
            case 0:
                editor.SetTool(ID_MARK_RECTANGLE);
                editor.Press(*doc(), QPointF(10 + i, 10 + i), false);
                editor.Release(*doc(), QPointF(300 + i, 200 + i), false);
                break;
            case 1:
                editor.AddText(*doc(), QPointF(50, 50 + i), QStringLiteral("说明 note"));
                break;
            case 2:
                doc()->RotateLeft();
                break;
            case 3:
                doc()->Redact(QRect(100, 100, 400, 300), 16);
                break;
            case 4:
                doc()->FlipHorizontal();
                break;
            }
        }
        state.counters["history_MB"] = double(doc()->m_history.bytes()) / (1 << 20);
    }
}

// On a private X server of 3840 x 2160 (and one of 1920 x 1080), the frame maximised: every
// move repaints and shows what a screen of that size shows.
int benchScreen(int argc, char **argv, int width, int height)
{
    QApplication app(argc, argv);
    if (!startApplication())
        return 1;
    // The whole screen, as a maximised window would have it (no window manager runs here).
    AfxGetApp()->m_pMainWnd->setGeometry(0, 0, width, height);
    QCoreApplication::processEvents();
    auto reg = [](const std::string &name, auto fn) {
        // Repeated, taken by the median: the X server shares the two cores with us.
        return benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    std::string screen = "/";
    screen += std::to_string(width) + "x" + std::to_string(height);
    reg("DragRectangleMove" + screen, [](benchmark::State &s) { dragMove(s, ID_MARK_RECTANGLE); });
    reg("PenStrokeMove" + screen, [](benchmark::State &s) { dragMove(s, ID_MARK_PEN); });
    // The picture's own steps depend on no screen: measured once, with the larger one.
    if (width == 3840) {
        const size_t bytes = size_t(3840) * 2160 * 4;
        reg("memcpy/3840x2160", [bytes](benchmark::State &s) { memcpyBaseline(s, bytes); });
        reg("UndoRotation/3840x2160", [](benchmark::State &s) { rotationStep(s, true); });
        reg("RedoRotation/3840x2160", [](benchmark::State &s) { rotationStep(s, false); });
        benchmark::RegisterBenchmark("History100Steps/3840x2160", historyMemory)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // The moves against their budget in microseconds (no baseline); the rotation steps beside
    // memcpy.
    const int result = runWithRatios(argc, argv,
                                     {{"DragRectangleMove", "budget"}, {"PenStrokeMove", "budget"}},
                                     {{"DragRectangleMove/3840x2160", 2000},
                                      {"PenStrokeMove/3840x2160", 2000},
                                      {"UndoRotation", 3.0},
                                      {"RedoRotation", 3.0}});
    if (width == 3840) {
        std::printf("history after 100 mixed steps: %.0f MB of at most %lld MB\n",
                    double(doc()->m_history.bytes()) / (1 << 20),
                    static_cast<long long>(History::kLimit >> 20));
        std::fflush(stdout);
    }
    AfxGetApp()->ExitInstance();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return forEachScreen(argc, argv, benchScreen);
}
