#include "TextRecognizer.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <dlfcn.h>
#include <optional>
#include <type_traits>
#include <tesseract/capi.h>

namespace {

// The engine's C interface, looked up in its library when first needed: linked, the library
// and the dozens it pulls in (network, archive, image codecs) cost every start of the program
// about 8 ms. These are the functions of it we call.
#define ONDRAVA_ENGINE_FUNCTIONS(X) \
    X(TessBaseAPICreate) \
    X(TessBaseAPIDelete) \
    X(TessBaseAPIInit2) \
    X(TessBaseAPIEnd) \
    X(TessBaseAPISetPageSegMode) \
    X(TessBaseAPISetVariable) \
    X(TessBaseAPISetImage) \
    X(TessBaseAPISetSourceResolution) \
    X(TessBaseAPIRecognize) \
    X(TessBaseAPIGetIterator) \
    X(TessBaseAPIClear) \
    X(TessResultIteratorDelete) \
    X(TessResultIteratorNext) \
    X(TessResultIteratorGetUTF8Text) \
    X(TessResultIteratorGetPageIteratorConst) \
    X(TessPageIteratorIsAtBeginningOf) \
    X(TessPageIteratorBoundingBox) \
    X(TessDeleteText) \
    X(TessMonitorCreate) \
    X(TessMonitorDelete) \
    X(TessMonitorSetCancelFunc) \
    X(TessMonitorSetCancelThis) \
    X(TessMonitorGetCancelThis) \
    X(TessMonitorSetProgressFunc) \
    X(TessMonitorGetProgress)

struct Engine {
#define ONDRAVA_DECLARE(name) decltype(&::name) name = nullptr;
    ONDRAVA_ENGINE_FUNCTIONS(ONDRAVA_DECLARE)
#undef ONDRAVA_DECLARE
};

// The engine, or null (and why) when its library is not there.
const Engine *engine(QString *why)
{
    static const std::optional<Engine> loaded = []() -> std::optional<Engine> {
        void *library = dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        Engine e;
        bool complete = true;
        auto find = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                dlsym(library, name));
            complete = complete && function;
        };
#define ONDRAVA_FIND(name) find(e.name, #name);
        ONDRAVA_ENGINE_FUNCTIONS(ONDRAVA_FIND)
#undef ONDRAVA_FIND
        if (!complete)
            return std::nullopt;
        return e;
    }();
    if (!loaded && why)
        *why = QStringLiteral("the text recognition engine (libtesseract.so.5) is not installed: "
                              "install libtesseract5");
    return loaded ? &*loaded : nullptr;
}

// The languages wanted, in the order the engine takes them (the first leads), and the package
// that installs each.
struct Language {
    const char *code;
    const char *package;
};
constexpr Language kLanguages[] = {{"chi_sim", "tesseract-ocr-chi-sim"},
                                   {"eng", "tesseract-ocr-eng"}};

// Where the engine's language files are: TESSDATA_PREFIX names the directory itself, as for the
// engine's own tools; else Debian's.
QString dataDirectory()
{
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
                            : QFile::decodeName(prefix);
}

// The size, in pixels from the top of its ascenders to the bottom of its descenders, at which
// the engine reads a line best.
constexpr int kLineHeight = 48;

// The engine's OpenMP teams wait for work by spinning: on two cores they took the time the
// recognition needs (a 600 x 200 region 2 s instead of 0.3 s). The runtime is asked to size them
// by the cores free (for the calling thread, the one that recognises); it is asked by name, so
// that nothing of it is linked here.
void teamsByFreeCores()
{
    using Set = void (*)(int);
    static const auto dynamic = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
    if (dynamic)
        dynamic(1);
}

bool isWide(QChar c)
{
    // Han, kana, Hangul and full-width forms: no spaces between them.
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x3000 && u <= 0x303F);
}

} // namespace

TextRecognizer::TextRecognizer()
{
    m_thread.setMaxThreadCount(1);
    // The engine's thread stays: its languages are loaded once.
    m_thread.setExpiryTimeout(-1);
}

TextRecognizer::~TextRecognizer()
{
    // Readings under way end at the engine's next word.
    for (const auto &weak : m_cancels)
        if (const auto cancel = weak.lock())
            cancel->store(true);
    m_thread.waitForDone();
    if (m_api) {
        const Engine *e = engine(nullptr);
        e->TessBaseAPIEnd(m_api);
        e->TessBaseAPIDelete(m_api);
    }
}

void TextRecognizer::start(const QImage &picture, QObject *receiver,
                           std::function<void(int)> progress,
                           std::function<void(const Result &)> done,
                           std::shared_ptr<std::atomic<bool>> cancel)
{
    std::erase_if(m_cancels, [](const auto &weak) { return weak.expired(); });
    m_cancels.push_back(cancel);
    // Posted to the recogniser's object, which outlives the thread; the receiver is looked at
    // there, on the interface's thread.
    const QPointer<QObject> target(receiver);
    auto post = [this, target](std::function<void()> call) {
        QMetaObject::invokeMethod(
            &m_home,
            [target, call = std::move(call)] {
                if (target)
                    call();
            },
            Qt::QueuedConnection);
    };
    m_thread.start([this, picture, progress = std::move(progress), done = std::move(done),
                    cancel = std::move(cancel), post] {
        const Result result = recognize(picture, cancel.get(), [&](int percent) {
            post([progress, percent] { progress(percent); });
        });
        post([done, result] { done(result); });
    });
}

bool TextRecognizer::load(QString *why)
{
    if (m_api)
        return true;
    const QString directory = dataDirectory();
    QStringList present;
    m_missing.clear();
    for (const Language &language : kLanguages) {
        if (QFileInfo(directory + QLatin1Char('/') + QLatin1String(language.code) +
                      QLatin1String(".traineddata"))
                .isFile())
            present << QLatin1String(language.code);
        else
            m_missing << QLatin1String(language.package);
    }
    const Engine *e = engine(why);
    if (!e)
        return false;
    TessBaseAPI *api = e->TessBaseAPICreate();
    if (present.isEmpty() ||
        e->TessBaseAPIInit2(api, directory.toLocal8Bit().constData(),
                            present.join(QLatin1Char('+')).toLatin1().constData(),
                            tesseract::OEM_LSTM_ONLY) != 0) {
        e->TessBaseAPIDelete(api);
        QStringList packages;
        for (const Language &language : kLanguages)
            packages << QLatin1String(language.package);
        if (why)
            *why = QStringLiteral("no language data for text recognition in %1: install %2")
                       .arg(directory, packages.join(QStringLiteral(" and ")));
        return false;
    }
    e->TessBaseAPISetPageSegMode(api, tesseract::PSM_AUTO);
    // Light text on dark ground is turned over before (prepared()): the engine's own second try
    // of every doubtful line inverted only costs time (a seventh of a screen's).
    e->TessBaseAPISetVariable(api, "tessedit_do_invert", "0");
    m_api = api;
    return true;
}

QImage TextRecognizer::prepared(const QImage &picture, int *scale)
{
    QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    // In blocks, the most common shade is the ground; where it is dark, the block is turned
    // over, so that all text is dark on light.
    constexpr int kBlock = 32;
    const int columns = (w + kBlock - 1) / kBlock, rows = (h + kBlock - 1) / kBlock;
    std::vector<uchar> ground(size_t(columns) * rows);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            std::array<int, 16> shades{};
            for (int y = by * kBlock; y < std::min(h, (by + 1) * kBlock); ++y) {
                const uchar *line = grey.constScanLine(y);
                for (int x = bx * kBlock; x < std::min(w, (bx + 1) * kBlock); ++x)
                    ++shades[line[x] >> 4];
            }
            const int most = int(std::max_element(shades.begin(), shades.end()) - shades.begin());
            ground[size_t(by) * columns + bx] = uchar(most * 16 + 8);
        }
    // The ground is then made white: text on grey and text on white read alike.
    for (int y = 0; y < h; ++y) {
        uchar *line = grey.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int g = ground[size_t(y / kBlock) * columns + x / kBlock];
            const int v = g < 128 ? 255 - line[x] : line[x], paper = g < 128 ? 255 - g : g;
            line[x] = uchar(std::min(255, v * 255 / paper));
        }
    }
    // The height of the lines: in strips side by side (a screen holds windows, text and
    // pictures), runs of rows holding ink; longer runs are pictures, not text.
    constexpr int kStrip = 128, kTallest = 100;
    std::vector<int> heights;
    for (int left = 0; left < w; left += kStrip) {
        int run = 0;
        for (int y = 0; y <= h; ++y) {
            bool ink = false;
            if (y < h) {
                const uchar *line = grey.constScanLine(y);
                for (int x = left; x < std::min(w, left + kStrip) && !ink; ++x)
                    ink = line[x] < 175;
            }
            if (ink) {
                ++run;
            } else if (run) {
                if (run >= 4 && run <= kTallest)
                    heights.push_back(run);
                run = 0;
            }
        }
    }
    int factor = 1;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        factor = std::clamp(int(std::lround(double(kLineHeight) / heights[heights.size() / 2])),
                            1, 4);
    }
    // Never larger than the engine takes (it stops at 32767 pixels a side).
    while (factor > 1 && std::max(w, h) * factor > 16384)
        --factor;
    if (scale)
        *scale = factor;
    if (factor == 1)
        return grey;
    return grey.scaled(w * factor, h * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TextRecognizer::Result TextRecognizer::recognize(const QImage &picture,
                                                 const std::atomic<bool> *cancel,
                                                 const std::function<void(int)> &progress)
{
    Result result;
    if (!load(&result.failure))
        return result;
    result.missing = m_missing;
    if (picture.isNull() || picture.width() < 3 || picture.height() < 3)
        return result;
    if (std::max(picture.width(), picture.height()) > 32767) {
        result.failure = QStringLiteral("the picture is too large to read (at most 32767 pixels a side)");
        return result;
    }
    int scale = 1;
    const QImage page = prepared(picture, &scale);
    teamsByFreeCores();
    const Engine *e = engine(nullptr);
    e->TessBaseAPISetImage(m_api, page.constBits(), page.width(), page.height(), 1,
                           int(page.bytesPerLine()));
    e->TessBaseAPISetSourceResolution(m_api, 300);
    struct Watch {
        const std::atomic<bool> *cancel;
        const std::function<void(int)> *progress;
        int said;
    } watch{cancel, &progress, -1};
    const std::unique_ptr<ETEXT_DESC, decltype(e->TessMonitorDelete)> monitor(
        e->TessMonitorCreate(), e->TessMonitorDelete);
    e->TessMonitorSetCancelThis(monitor.get(), &watch);
    e->TessMonitorSetCancelFunc(monitor.get(), [](void *data, int) {
        const Watch *w = static_cast<const Watch *>(data);
        return w->cancel && w->cancel->load();
    });
    e->TessMonitorSetProgressFunc(monitor.get(), [](ETEXT_DESC *m, int, int, int, int) {
        // Told when it changes, not at every word.
        const Engine *e = engine(nullptr);
        Watch *w = static_cast<Watch *>(e->TessMonitorGetCancelThis(m));
        const int percent = e->TessMonitorGetProgress(m);
        if (*w->progress && percent != w->said)
            (*w->progress)(w->said = percent);
        return true;
    });
    if (e->TessBaseAPIRecognize(m_api, monitor.get()) != 0 || (cancel && cancel->load())) {
        e->TessBaseAPIClear(m_api);
        result.cancelled = cancel && cancel->load();
        return result;
    }
    const std::unique_ptr<TessResultIterator, decltype(e->TessResultIteratorDelete)> it(
        e->TessBaseAPIGetIterator(m_api), e->TessResultIteratorDelete);
    if (it) {
        const TessPageIterator *page = e->TessResultIteratorGetPageIteratorConst(it.get());
        do {
            char *utf8 = e->TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_WORD);
            const QString word = QString::fromUtf8(utf8).trimmed();
            e->TessDeleteText(utf8);
            if (word.isEmpty())
                continue;
            if (!result.text.isEmpty()) {
                if (e->TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE))
                    result.text += QLatin1Char('\n');
                else if (!isWide(result.text.back()) || !isWide(word.front()))
                    result.text += QLatin1Char(' ');
            }
            int left = 0, top = 0, right = 0, bottom = 0;
            e->TessPageIteratorBoundingBox(page, tesseract::RIL_WORD, &left, &top, &right, &bottom);
            result.words.push_back(
                {QRect(QPoint(left / scale, top / scale),
                       QPoint((right - 1) / scale, (bottom - 1) / scale)),
                 result.text.size(), word.size()});
            result.text += word;
        } while (e->TessResultIteratorNext(it.get(), tesseract::RIL_WORD));
    }
    e->TessBaseAPIClear(m_api);
    return result;
}
