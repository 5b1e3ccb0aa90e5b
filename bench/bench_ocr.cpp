// Text recognition on pictures drawn here with their text known: the character error rate of
// each (printed beside its bound), the time to text of a 600 x 200 region once the languages are
// loaded and of a 1920 x 1080 screenshot, and the first use, loading included.

#include "RatioReporter.h"

#include "ocr/TextRecognizer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TextSamples.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

namespace {

// The first dialog sample at 14 px cut to 600 x 200, as a region selected around it.
QImage region()
{
    const QImage dialog = TextSamples::samples()[2].picture;
    QImage cut(600, 200, QImage::Format_RGB32);
    cut.fill(QColor(240, 240, 240));
    QPainter(&cut).drawImage(0, 0, dialog);
    return cut;
}

void recognise(benchmark::State &state, const QImage &picture)
{
    static TextRecognizer recognizer;
    QString why;
    if (!recognizer.load(&why)) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.recognize(picture).text);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The first use in a process: the languages loaded, then the region read.
    QElapsedTimer clock;
    clock.start();
    {
        TextRecognizer first;
        QString why;
        if (!first.load(&why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        first.recognize(region());
    }
    const double firstUse = clock.elapsed() / 1000.0;

    TextRecognizer recognizer;
    std::printf("%-40s %8s %8s\n", "picture", "CER", "bound");
    for (const TextSamples::Sample &sample : TextSamples::samples()) {
        const QString read = recognizer.recognize(sample.picture).text;
        const double rate = TextSamples::errorRate(read, sample.text);
        std::printf("%-40s %7.1f%% %7.0f%% %s\n", qPrintable(sample.name), rate * 100,
                    sample.bound * 100, rate <= sample.bound ? "met" : "MISSED");
        if (qEnvironmentVariableIsSet("ONDRAVA_SHOW_TEXT"))
            std::printf("%s\n", qPrintable(read));
    }
    std::printf("first use, loading included (600 x 200): %.2f s (target <= 3 s) %s\n", firstUse,
                firstUse <= 3 ? "met" : "MISSED");
    std::fflush(stdout);

    const QImage cut = region();
    const QImage screen = Screenshots::desktop(1920, 1080);
    benchmark::RegisterBenchmark("Region600x200", [cut](benchmark::State &s) { recognise(s, cut); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Screen1920x1080",
                                 [screen](benchmark::State &s) { recognise(s, screen); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    return runWithRatios(argc, argv, {}, {{"Region600x200", 1e6}});
}
