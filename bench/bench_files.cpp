// Files: saving each picture of the PNG corpus (the README's screenshots, UI-like, photo-like and
// eight-colour screens, a 4K desktop) with our writer, libpng and libspng beside Qt's default
// writer, by size and time, and beside what optipng -o2 makes of it; the GIF of pictures with more than 256 colours beside ImageMagick's default GIF, by
// PSNR; opening PNG, JPEG and GIF beside Qt's bare decode.

#include "RatioReporter.h"

#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/framework/ImageFile.h"
#include "platform/framework/PngWriter.h"
#include "tests/support/AppSession.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <png.h>
#include <spng.h>

namespace {

const QImage &picture()
{
    static const QImage image = Screenshots::desktop(3840, 2160);
    return image;
}

QString scratch(const QString &name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

// Each candidate turns the picture into PNG bytes.
using Encoder = QByteArray (*)(const QImage &);

QByteArray qtPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QByteArray ondravaPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PngWriter::write(image, &buffer);
    return bytes;
}

std::vector<unsigned char> packedRgb(const QImage &image)
{
    std::vector<unsigned char> rgb(size_t(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        unsigned char *d = rgb.data() + size_t(y) * image.width() * 3;
        for (int x = 0; x < image.width(); ++x) {
            d[3 * x] = uchar(qRed(s[x]));
            d[3 * x + 1] = uchar(qGreen(s[x]));
            d[3 * x + 2] = uchar(qBlue(s[x]));
        }
    }
    return rgb;
}

// libspng with its own filter choice, at a compression level (-1: its default).
QByteArray spng(const QImage &image, int level)
{
    const std::vector<unsigned char> rgb = packedRgb(image);
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (level >= 0)
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_ihdr header{};
    header.width = uint32_t(image.width());
    header.height = uint32_t(image.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &header);
    spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    int error = 0;
    void *png = spng_get_png_buffer(ctx, &size, &error);
    QByteArray bytes(static_cast<const char *>(png), qsizetype(size));
    free(png);
    spng_ctx_free(ctx);
    return bytes;
}

// libpng reading our B, G, R, X rows directly, at a compression level (-1: its default).
QByteArray libpng(const QImage &image, int level)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t size) {
            static_cast<QByteArray *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char *>(data), qsizetype(size));
        },
        nullptr);
    if (level >= 0)
        png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

struct Candidate {
    const char *name;
    Encoder encode;
};

const Candidate kCandidates[] = {
    {"QtPngSave", qtPng},
    {"PngSave", ondravaPng},
    {"Libpng", [](const QImage &image) { return libpng(image, -1); }},
    {"LibpngFast", [](const QImage &image) { return libpng(image, 1); }},
    {"Spng", [](const QImage &image) { return spng(image, -1); }},
    {"SpngFast", [](const QImage &image) { return spng(image, 1); }},
};

const std::vector<std::pair<QString, QImage>> &corpus()
{
    static const auto pictures = Screenshots::pngCorpus(ONDRAVA_SOURCE_DIR "/res/readme");
    return pictures;
}

void encodeBench(benchmark::State &state, Encoder encode, const QImage &image)
{
    qsizetype size = 0;
    for (auto _ : state)
        size = encode(image).size();
    state.counters["bytes"] = double(size);
}

// A corpus picture's name as a benchmark's case.
std::string tag(const QString &name)
{
    return QString(name).replace(' ', '_').replace(".png", "").toStdString();
}

// What optipng -o2 makes of a PNG file, in bytes; 0 without optipng.
qint64 optimised(const QByteArray &png)
{
    const QString in = scratch(QStringLiteral("optipng-in.png")),
                  out = scratch(QStringLiteral("optipng-out.png"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return 0;
    file.close();
    QFile::remove(out);
    if (QProcess::execute(QStringLiteral("optipng"), {"-quiet", "-o2", "-out", out, in}) != 0)
        return 0;
    return QFileInfo(out).size();
}

// Every candidate's bytes on every corpus picture as a ratio to Qt's, each decoded back to check
// that it holds the same pixels, and ours beside what optipng -o2 makes of it.
void printPngSizes()
{
    std::printf("\nPNG size as a ratio to Qt's writer (target: PngSave <= 1.00x on each picture)\n");
    std::printf("%-22s %10s", "picture", "Qt bytes");
    for (const Candidate &c : kCandidates)
        if (c.encode != qtPng)
            std::printf(" %10s", c.name);
    std::printf(" %10s %12s\n", "optipng-o2", "PngSave/opt");
    for (const auto &[name, image] : corpus()) {
        const double qt = double(qtPng(image).size());
        std::printf("%-22s %10.0f", qPrintable(name), qt);
        bool same = true;
        QByteArray ours;
        for (const Candidate &c : kCandidates) {
            if (c.encode == qtPng)
                continue;
            const QByteArray png = c.encode(image);
            if (c.encode == ondravaPng)
                ours = png;
            QImage back = QImage::fromData(png).convertToFormat(QImage::Format_RGB32);
            back.setColorSpace(QColorSpace());
            QImage original = image;
            original.setColorSpace(QColorSpace());
            same = same && back == original;
            std::printf(" %9.3fx", double(png.size()) / qt);
        }
        const qint64 optipng = optimised(ours);
        std::printf(" %9.3fx %11.3fx%s%s\n", double(optipng) / qt,
                    optipng ? double(ours.size()) / double(optipng) : 0.0,
                    same ? "" : "  PIXELS DIFFER",
                    double(ours.size()) <= qt ? "" : "  NOT MET");
    }
    std::fflush(stdout);
}

QImage decoded(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Our GIF beside ImageMagick's default `convert in.png out.gif`, by PSNR against the original.
void printGifTable()
{
    std::printf("\n%-26s %8s %12s %8s   (target: Ondrava >= ImageMagick)\n", "GIF of", "colours",
                "ImageMagick", "Ondrava");
    int index = 0;
    for (const auto &[name, image] : Screenshots::manyColours()) {
        const QString base = QStringLiteral("colours%1").arg(index++);
        const QString png = scratch(base + ".png"), ours = scratch(base + ".gif"),
                      theirs = scratch(base + "-im.gif");
        image.save(png);
        ImageFile::save(image, ours);
        // Debian's ImageMagick by its own path: nothing else of that name on the PATH counts.
        const bool magick = QProcess::execute("/usr/bin/convert", {png, theirs}) == 0;
        std::printf("%-26s %8lld %11.2f %8.2f\n", qPrintable(name),
                    static_cast<long long>(Screenshots::colourCount(image)),
                    magick ? Screenshots::psnr(image, decoded(theirs)) : 0.0, Screenshots::psnr(image, decoded(ours)));
    }
    std::fflush(stdout);
}

void openBench(benchmark::State &state, const char *suffix)
{
    const QString path = scratch(QStringLiteral("open.%1").arg(QLatin1String(suffix)));
    ImageFile::save(picture(), path);
    for (auto _ : state)
        AfxGetApp()->m_pDoc->OnOpenDocument(path);
}

void decodeBench(benchmark::State &state, const char *suffix)
{
    const QString path = scratch(QStringLiteral("open.%1").arg(QLatin1String(suffix)));
    ImageFile::save(picture(), path);
    for (auto _ : state)
        benchmark::DoNotOptimize(QImageReader(path).read());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!startApplication())
        return 1;
    printPngSizes();
    printGifTable();
    // Repeated, taken by the median: a few slow iterations of these long runs swing a ratio.
    auto reg = [](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    std::map<std::string, std::string> baselines;
    for (const auto &[name, image] : corpus())
        for (const Candidate &c : kCandidates) {
            reg(std::string(c.name) + "/" + tag(name),
                [encode = c.encode, &image = image](benchmark::State &s) {
                    encodeBench(s, encode, image);
                });
            baselines[c.name] = "QtPngSave";
        }
    for (const char *format : {"png", "jpg", "gif"}) {
        const std::string what = std::string(format) + "/3840x2160";
        reg("Decode/" + what, [format](benchmark::State &s) { decodeBench(s, format); });
        reg("Open/" + what, [format](benchmark::State &s) { openBench(s, format); });
    }
    baselines["Open"] = "Decode";
    const int result =
        runWithRatios(argc, argv, baselines, {{"PngSave", 0.25}, {"Open", 1.3}});
    AfxGetApp()->ExitInstance();
    return result;
}
