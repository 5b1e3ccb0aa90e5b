// Files: saving a 3840 x 2160 screenshot as PNG with every candidate encoder beside Qt's default
// writer; the GIF of pictures with more than 256 colours beside ImageMagick's default GIF, by
// PSNR; opening PNG, JPEG and GIF beside Qt's bare decode.

#include "RatioReporter.h"

#include "app/CPravikApp.h"
#include "document/CPravikDoc.h"
#include "platform/framework/ImageFile.h"
#include "platform/framework/PngWriter.h"
#include "tests/support/AppSession.h"
#include "tests/support/PngChunks.h"
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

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

// Signature, header and end around one zlib stream: enough for the candidates that only
// compress.
QByteArray wrap(const QImage &image, const unsigned char *stream, size_t size)
{
    return PngChunks::header(image.width(), image.height()) +
           PngChunks::chunk("IDAT",
                            QByteArray(reinterpret_cast<const char *>(stream), qsizetype(size))) +
           PngChunks::chunk("IEND", {});
}

std::vector<unsigned char> filtered(const QImage &image)
{
    std::vector<unsigned char> rows((size_t(image.width()) * 3 + 1) * size_t(image.height()));
    PngWriter::filterRows(image, 0, image.height(), rows.data());
    return rows;
}

QByteArray ourFilterZlib(const QImage &image)
{
    const std::vector<unsigned char> rows = filtered(image);
    uLongf size = compressBound(uLong(rows.size()));
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, rows.data(), uLong(rows.size()), 3);
    return wrap(image, out.data(), size);
}

QByteArray ourFilterLibdeflate(const QImage &image)
{
    const std::vector<unsigned char> rows = filtered(image);
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(4);
    std::vector<unsigned char> out(libdeflate_zlib_compress_bound(compressor, rows.size()));
    const size_t size =
        libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    return wrap(image, out.data(), size);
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

// libspng at its fastest compression level, its own filter choice.
QByteArray spngFast(const QImage &image)
{
    const std::vector<unsigned char> rgb = packedRgb(image);
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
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

// libpng at its fastest compression level, reading our B, G, R, X rows directly.
QByteArray libpngFast(const QImage &image)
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
    png_set_compression_level(png, 1);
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
    {"PngOurFilterZlib", ourFilterZlib},
    {"PngOurFilterLibdeflate", ourFilterLibdeflate},
    {"PngSpngFast", spngFast},
    {"PngLibpngFast", libpngFast},
};

void encodeBench(benchmark::State &state, Encoder encode)
{
    qsizetype size = 0;
    for (auto _ : state)
        size = encode(picture()).size();
    state.counters["bytes"] = double(size);
}

// Every candidate's bytes beside Qt's, each decoded back to check it holds the same pixels.
void printPngSizes()
{
    const qsizetype qt = qtPng(picture()).size();
    std::printf("\n%-26s %12s %10s %8s   (target: PngSave <= 1.10x Qt's size, >= 4x its speed)\n",
                "PNG encoder", "bytes", "vs Qt", "pixels");
    for (const Candidate &c : kCandidates) {
        const QByteArray png = c.encode(picture());
        QImage back = QImage::fromData(png).convertToFormat(QImage::Format_RGB32);
        back.setColorSpace(QColorSpace());
        std::printf("%-26s %12lld %9.3fx %8s\n", c.name, static_cast<long long>(png.size()),
                    double(png.size()) / double(qt), back == picture() ? "same" : "DIFFER");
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
    for (const Candidate &c : kCandidates) {
        reg(std::string(c.name) + "/3840x2160",
            [encode = c.encode](benchmark::State &s) { encodeBench(s, encode); });
        baselines[c.name] = "QtPngSave";
    }
    for (const char *format : {"png", "jpg", "gif"}) {
        const std::string tag = std::string(format) + "/3840x2160";
        reg("Decode/" + tag, [format](benchmark::State &s) { decodeBench(s, format); });
        reg("Open/" + tag, [format](benchmark::State &s) { openBench(s, format); });
    }
    baselines["Open"] = "Decode";
    const int result =
        runWithRatios(argc, argv, baselines, {{"PngSave", 0.25}, {"Open", 1.3}});
    AfxGetApp()->ExitInstance();
    return result;
}
