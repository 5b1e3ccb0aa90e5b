#include "PngWriter.h"

#include "platform/gdi/ParallelRows.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <vector>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// zlib's level for rows like a desktop's (flat areas, text: many residuals are zero), where a
// longer search pays for itself in size, and for rows like a photo's, where it costs most of the
// time for little: both levels are deflate's fast kind, so switching between batches is free.
constexpr int kLevel = 3;
constexpr int kPhotoLevel = 1;
// Photo-like: fewer than this share of a batch's residuals are zero.
constexpr double kPhotoZeros = 0.25;
// Zeros before each row buffer, so that the pixel to the left of the first one reads as 0.
constexpr size_t kMargin = 16;

bool chunk(QIODevice *device, const char type[4], const unsigned char *data, size_t size)
{
    const quint32 length = qToBigEndian(quint32(size));
    // (libdeflate's checksums: several times zlib's speed, a millisecond a full screen.)
    uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size) // a null buffer would restart the checksum
        crc = libdeflate_crc32(crc, data, size);
    const quint32 check = qToBigEndian(quint32(crc));
    return device->write(reinterpret_cast<const char *>(&length), 4) == 4 &&
           device->write(type, 4) == 4 &&
           (size == 0 ||
            device->write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size)) &&
           device->write(reinterpret_cast<const char *>(&check), 4) == 4;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void toRgb(const QRgb *pixels, int width, unsigned char *rgb)
{
    for (int x = 0; x < width; ++x) {
        rgb[3 * x] = uchar(qRed(pixels[x]));
        rgb[3 * x + 1] = uchar(qGreen(pixels[x]));
        rgb[3 * x + 2] = uchar(qBlue(pixels[x]));
    }
}

// The four filters None, Sub, Up and Paeth of one row of `n` bytes into `out[0..3]`; returns
// which has the smallest sum of residuals taken as signed bytes. `cur` and `prev` are preceded by
// kMargin zeros.
int filterRow(const unsigned char *cur, const unsigned char *prev, size_t n,
              unsigned char *const out[4])
{
    unsigned long long sums[4] = {0, 0, 0, 0};
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i total[4] = {zero, zero, zero, zero};
    auto cost = [&](int f, __m128i r) {
        // min(r, 256 - r) is the residual's size as a signed byte.
        total[f] = _mm_add_epi64(total[f], _mm_sad_epu8(_mm_min_epu8(r, _mm_sub_epi8(zero, r)), zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[f] + i), r);
    };
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    auto select = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    // Paeth's predictor on eight bytes widened to 16 bits: a first, then b, then c on ties.
    auto predict = [&](__m128i a, __m128i b, __m128i c) {
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        return select(_mm_cmpeq_epi16(pa, least), a,
                      select(_mm_cmpeq_epi16(pb, least), b, c));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + i - 3));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + i - 3));
        const __m128i low = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                    _mm_unpacklo_epi8(c, zero));
        const __m128i high = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                     _mm_unpackhi_epi8(c, zero));
        cost(0, x);
        cost(1, _mm_sub_epi8(x, a));
        cost(2, _mm_sub_epi8(x, b));
        cost(3, _mm_sub_epi8(x, _mm_packus_epi16(low, high)));
    }
    for (int f = 0; f < 4; ++f) {
        alignas(16) unsigned long long halves[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(halves), total[f]);
        sums[f] = halves[0] + halves[1];
    }
#endif
    for (; i < n; ++i) {
        // The margin before each row lies at negative offsets: i - 3 must not wrap as unsigned.
        const int a = (cur + i)[-3], b = prev[i], c = (prev + i)[-3];
        const unsigned char r[4] = {cur[i], uchar(cur[i] - a), uchar(cur[i] - b),
                                    uchar(cur[i] - paeth(a, b, c))};
        for (int f = 0; f < 4; ++f) {
            out[f][i] = r[f];
            sums[f] += r[f] < 128 ? r[f] : 256 - r[f];
        }
    }
    int best = 0;
    for (int f = 1; f < 4; ++f)
        if (sums[f] < sums[best])
            best = f;
    return best;
}

// One part of the picture's rows, filtered and deflated on its own: a raw deflate stream that
// ends on a byte boundary (or, for the last part, with the final block), and the Adler-32 of the
// filtered bytes it holds.
struct Part {
    std::unique_ptr<unsigned char[]> deflated;
    size_t size = 0;   // of `deflated`
    uLong adler = 1;
    size_t length = 0; // of the filtered bytes
    bool ok = false;
};

// A compressor kept by each thread for the parts it takes, reset between them: set up anew for
// every part, its quarter megabyte of tables was allocated and faulted in each time.
struct Compressor {
    z_stream z{};
    bool ready = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    int level = kLevel;
    ~Compressor()
    {
        if (ready)
            deflateEnd(&z);
    }
};

void encodePart(const QImage &image, int first, int end, bool last, Part &part)
{
    thread_local Compressor compressor;
    if (!compressor.ready)
        return;
    z_stream &z = compressor.z;
    deflateReset(&z);
    // Filtered a few rows at a time into a buffer that stays in the cache, and deflated from
    // there: no copy of the part's rows is ever written to memory whole.
    constexpr int kBatchRows = 16;
    const size_t rowBytes = size_t(image.width()) * 3 + 1;
    part.length = rowBytes * size_t(end - first);
    part.size = deflateBound(&z, uLong(part.length)) + 16;
    part.deflated = std::make_unique_for_overwrite<unsigned char[]>(part.size);
    const auto batch = std::make_unique_for_overwrite<unsigned char[]>(rowBytes * kBatchRows);
    z.next_out = part.deflated.get();
    z.avail_out = uInt(part.size);
    for (int y = first; y < end; y += kBatchRows) {
        const int stop = std::min(end, y + kBatchRows);
        PngWriter::filterRows(image, y, stop, batch.get());
        const size_t bytes = rowBytes * size_t(stop - y);
        const auto zeros = size_t(std::count(batch.get(), batch.get() + bytes, 0));
        const int wanted = zeros < kPhotoZeros * double(bytes) ? kPhotoLevel : kLevel;
        if (wanted != compressor.level && deflateParams(&z, wanted, Z_DEFAULT_STRATEGY) == Z_OK)
            compressor.level = wanted; // (a reset keeps it)
        part.adler = libdeflate_adler32(uint32_t(part.adler), batch.get(), bytes);
        z.next_in = batch.get();
        z.avail_in = uInt(bytes);
        const bool final = stop == end;
        const int result = deflate(&z, !final ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        if (final)
            part.ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
        else if (result != Z_OK || z.avail_in != 0)
            return;
    }
    part.size -= z.avail_out;
}

} // namespace

void PngWriter::filterRows(const QImage &image, int first, int end, unsigned char *filtered)
{
    const int w = image.width();
    const size_t n = size_t(w) * 3;
    std::vector<unsigned char> rows[2] = {std::vector<unsigned char>(kMargin + n, 0),
                                          std::vector<unsigned char>(kMargin + n, 0)};
    std::vector<unsigned char> candidates(4 * n);
    unsigned char *const out[4] = {candidates.data(), candidates.data() + n,
                                   candidates.data() + 2 * n, candidates.data() + 3 * n};
    unsigned char *prev = rows[0].data() + kMargin, *cur = rows[1].data() + kMargin;
    if (first > 0)
        toRgb(reinterpret_cast<const QRgb *>(image.constScanLine(first - 1)), w, prev);
    for (int y = first; y < end; ++y) {
        unsigned char *row = filtered + (n + 1) * size_t(y - first);
        // A row like the one above (a flat panel, a blank stretch): Up, all zeros, at once.
        if (y > 0 && std::memcmp(image.constScanLine(y), image.constScanLine(y - 1),
                                 size_t(w) * 4) == 0) {
            // (`prev` holds the row above, which is this row too.)
            row[0] = 2;
            std::memset(row + 1, 0, n);
            continue;
        }
        toRgb(reinterpret_cast<const QRgb *>(image.constScanLine(y)), w, cur);
        const int best = filterRow(cur, prev, n, out);
        row[0] = uchar(best == 3 ? 4 : best); // None, Sub, Up, Paeth
        std::memcpy(row + 1, out[best], n);
        std::swap(prev, cur);
    }
}

bool PngWriter::write(const QImage &source, QIODevice *device)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const int w = image.width(), h = image.height();
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    unsigned char header[13];
    const quint32 width = qToBigEndian(quint32(w)), height = qToBigEndian(quint32(h));
    memcpy(header, &width, 4);
    memcpy(header + 4, &height, 4);
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // no interlace
    const unsigned char perceptual = 0; // sRGB, as screens show it
    if (device->write(signature, 8) != 8 || !chunk(device, "IHDR", header, 13) ||
        !chunk(device, "sRGB", &perceptual, 1))
        return false;

    // The rows are filtered and deflated in parts across the cores, as pigz does: the parts join
    // into one zlib stream whose checksum is combined from theirs. Parts are kept by first row.
    std::vector<Part> parts(size_t(h) + 1);
    ParallelRows::run(h, qsizetype(w) * 12, [&](int first, int end) {
        encodePart(image, first, end, end == h, parts[size_t(first)]);
    });
    // One IDAT for the zlib header, one for each part, one for the checksum: PNG reads them as
    // one stream, and the parts are written from where they were made.
    static const unsigned char zlibHeader[2] = {0x78, 0x5E}; // deflate, 32 KB window, fast
    if (!chunk(device, "IDAT", zlibHeader, 2))
        return false;
    uLong adler = 1;
    for (const Part &part : parts) {
        if (part.length == 0)
            continue;
        if (!part.ok || !chunk(device, "IDAT", part.deflated.get(), part.size))
            return false;
        adler = adler32_combine(adler, part.adler, z_off_t(part.length));
    }
    const quint32 check = qToBigEndian(quint32(adler));
    if (!chunk(device, "IDAT", reinterpret_cast<const unsigned char *>(&check), 4))
        return false;
    return chunk(device, "IEND", nullptr, 0);
}
