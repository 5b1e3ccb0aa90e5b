#include "StretchDib.h"

#include "DeviceContext.h"
#include "Dib.h"
#include "ParallelRows.h"
#include "PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace {

// 22 bits keep a 3840-to-1 average within a level; 255 times the whole weight still fits an int.
constexpr int kWeightBits = 22;
constexpr int kWeightOne = 1 << kWeightBits;

// For each output index along one axis: the first input index and the weights of the inputs
// from there on, in fixed point, summing to kWeightOne.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> weights; // count[i] weights for output i, back to back
    std::vector<int> offset;  // where output i's weights start
};

Taps makeTaps(int inSize, int outSize)
{
    Taps taps;
    taps.first.resize(outSize);
    taps.count.resize(outSize);
    taps.offset.resize(outSize);
    std::vector<double> w;
    const double scale = double(inSize) / outSize;
    for (int i = 0; i < outSize; ++i) {
        w.clear();
        int first;
        if (outSize < inSize) {
            // Area average: output i covers the input interval [i * scale, (i + 1) * scale).
            const double start = i * scale;
            const double end = (i + 1) * scale;
            first = int(start);
            for (int j = first; j < inSize && j < end; ++j)
                w.push_back(std::min(end, j + 1.0) - std::max(start, double(j)));
        } else {
            // Bilinear between the two input pixels whose centres surround the output's centre.
            const double pos = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(inSize - 1));
            first = std::min(int(pos), inSize - 1);
            const double frac = pos - first;
            w.push_back(1.0 - frac);
            if (frac > 0)
                w.push_back(frac);
        }
        double sum = 0;
        for (double x : w)
            sum += x;
        taps.first[i] = first;
        taps.count[i] = int(w.size());
        taps.offset[i] = int(taps.weights.size());
        // Each weight is the step between rounded running sums: none is negative, and together
        // they make exactly kWeightOne, so flat areas keep their colour at any factor.
        double running = 0;
        int previous = 0;
        for (double x : w) {
            running += x;
            const int reached = int(std::lround(running / sum * kWeightOne));
            taps.weights.push_back(reached - previous);
            previous = reached;
        }
    }
    return taps;
}

// Rows: each output row is a weighted sum of whole input rows, byte by byte.
void resampleRows(const QImage &in, QImage &out, const Taps &taps)
{
    const int bytes = in.width() * 4;
    uchar *target = out.bits();
    const qsizetype targetStride = out.bytesPerLine();
    ParallelRows::run(out.height(), in.bytesPerLine() * 2, [&](int first, int end) {
        std::vector<int> acc(bytes);
        for (int y = first; y < end; ++y) {
            std::fill(acc.begin(), acc.end(), kWeightOne / 2);
            for (int k = 0; k < taps.count[y]; ++k) {
                const uchar *s = in.constScanLine(taps.first[y] + k);
                const int w = taps.weights[taps.offset[y] + k];
                int *a = acc.data();
                for (int b = 0; b < bytes; ++b)
                    a[b] += w * s[b];
            }
            uchar *d = target + y * targetStride;
            for (int b = 0; b < bytes; ++b)
                d[b] = uchar(acc[b] >> kWeightBits);
            // Rows read with GetDIBits carry 0 in the fourth byte; bitmaps keep 0xFF there.
            for (int b = 3; b < bytes; b += 4)
                d[b] = 0xFF;
        }
    });
}

// Columns: each output pixel is a weighted sum of neighbouring input pixels of its row.
void resampleColumns(const QImage &in, QImage &out, const Taps &taps)
{
    uchar *target = out.bits();
    const qsizetype targetStride = out.bytesPerLine();
    ParallelRows::run(out.height(), in.bytesPerLine(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const QRgb *s = reinterpret_cast<const QRgb *>(in.constScanLine(y));
            QRgb *d = reinterpret_cast<QRgb *>(target + y * targetStride);
            for (int x = 0; x < out.width(); ++x) {
                int r = kWeightOne / 2, g = kWeightOne / 2, b = kWeightOne / 2;
                const QRgb *p = s + taps.first[x];
                const int *w = taps.weights.data() + taps.offset[x];
                for (int k = 0; k < taps.count[x]; ++k) {
                    r += w[k] * int(qRed(p[k]));
                    g += w[k] * int(qGreen(p[k]));
                    b += w[k] * int(qBlue(p[k]));
                }
                d[x] = qRgb(r >> kWeightBits, g >> kWeightBits, b >> kWeightBits);
            }
        }
    });
}

// Exactly half the size both ways: each output pixel is the rounded mean of a 2 x 2 block, the
// same as the area average gives, worked on 16-bit lanes four pixels at a time.
void halveRows(const QImage &in, uchar *target, const QImage &out, bool upsideDown, int first,
               int end)
{
    const int width = out.width();
    const int height = out.height();
    const uchar *source = in.constBits();
    const qsizetype sourceStride = in.bytesPerLine();
    const qsizetype targetStride = out.bytesPerLine();
    for (int y = first; y < end; ++y) {
        const auto *top = reinterpret_cast<const QRgb *>(source + 2 * y * sourceStride);
        const auto *bottom = reinterpret_cast<const QRgb *>(source + (2 * y + 1) * sourceStride);
        auto *d =
            reinterpret_cast<QRgb *>(target + (upsideDown ? height - 1 - y : y) * targetStride);
        int x = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi16(2);
        for (; x + 2 <= width; x += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 2 * x));
            // Pixels 0, 1 and 2, 3 of both rows, channel by channel in 16 bits.
            const __m128i low =
                _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i high =
                _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            const __m128i pairs =
                _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
            const __m128i mean = _mm_srli_epi16(_mm_add_epi16(pairs, two), 2);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(d + x), _mm_packus_epi16(mean, mean));
        }
#endif
        for (; x < width; ++x) {
            const QRgb p[4] = {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]};
            int sum[3] = {2, 2, 2};
            for (const QRgb q : p) {
                sum[0] += qRed(q);
                sum[1] += qGreen(q);
                sum[2] += qBlue(q);
            }
            d[x] = qRgb(sum[0] / 4, sum[1] / 4, sum[2] / 4);
        }
        for (int i = 0; i < width; ++i)
            d[i] |= 0xFF000000u;
    }
}

void halve(const QImage &in, QImage &out, bool upsideDown)
{
    uchar *target = out.bits();
    ParallelRows::run(out.height(), in.bytesPerLine() * 2, [&](int first, int end) {
        halveRows(in, target, out, upsideDown, first, end);
    });
}

// Enlarging both ways (every output pixel lies between two input pixels on each axis): for each
// output row, the two source rows are blended into 16-bit values with 7 bits of fraction, then
// each output pixel blends its two neighbours of that row, four channels at once. Weights are
// the taps' own, so the result is the general path's within rounding.
struct TwoTaps {
    std::vector<int> first;
    std::vector<int> weight; // of the first input pixel, in kBlendBits
    // Both weights as one 32-bit word, the first in the low half: a multiply-add's operand.
    std::vector<qint32> pair;
};

constexpr int kBlendBits = 14;   // weights of the enlarging path
constexpr int kFractionBits = 7; // kept between its two passes

TwoTaps twoTaps(const Taps &taps)
{
    TwoTaps two;
    for (size_t i = 0; i < taps.first.size(); ++i) {
        // Weights above 14 bits are rounded to 14: the first pass stays within 16 bits.
        const int w = taps.weights[size_t(taps.offset[i])] >> (kWeightBits - kBlendBits);
        two.first.push_back(taps.first[i]);
        two.weight.push_back(w);
        two.pair.push_back(qint32(quint32((1 << kBlendBits) - w) << 16 | quint32(w)));
    }
    return two;
}

#ifdef __SSE2__
// Output pixels k (low half) and k + 1 (high half) of the horizontal pass, each as four 32-bit
// channels.
[[gnu::target("avx2")]] inline __m256i blendPairAvx2(const std::vector<qint16> &blended,
                                                     const TwoTaps &columns, int k)
{
    constexpr int shift = kBlendBits + kFractionBits;
    const qint16 *row = blended.data();
    const __m128i first = _mm_loadu_si128(
        reinterpret_cast<const __m128i *>(row + 4 * columns.first[size_t(k)]));
    const __m128i second = _mm_loadu_si128(
        reinterpret_cast<const __m128i *>(row + 4 * columns.first[size_t(k + 1)]));
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    const __m256i pairs = _mm256_unpacklo_epi16(both, _mm256_srli_si256(both, 8));
    const __m256i weights =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_set1_epi32(columns.pair[size_t(k)])),
                                _mm_set1_epi32(columns.pair[size_t(k + 1)]), 1);
    return _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(pairs, weights), _mm256_set1_epi32(1 << (shift - 1))),
        shift);
}

// The horizontal pass four output pixels at a time. Returns how many pixels it did; the caller
// does the rest.
[[gnu::target("avx2")]] int blendColumnsAvx2(const std::vector<qint16> &blended,
                                             const TwoTaps &columns, QRgb *out, int outWidth)
{
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 4 <= outWidth; i += 4) {
        // Packed, the halves hold pixels (i, i + 2) and (i + 1, i + 3): put them in order.
        const __m256i words =
            _mm256_packs_epi32(blendPairAvx2(blended, columns, i), blendPairAvx2(blended, columns, i + 2));
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, order);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm256_castsi256_si128(_mm256_or_si256(ordered, opaque)));
    }
    return i;
}
#endif

void enlargeRow(const QRgb *top, const QRgb *bottom, int wTop, int inWidth,
                const TwoTaps &columns, std::vector<qint16> &blended, QRgb *out, int outWidth,
                PixelKernels::Simd simd)
{
    const int wBottom = (1 << kBlendBits) - wTop;
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set1_epi32(wBottom << 16 | wTop);
    const __m128i half = _mm_set1_epi32(1 << (kBlendBits - kFractionBits - 1));
    for (; x + 2 <= inWidth; x += 2) {
        const __m128i a = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(top + x)), zero);
        const __m128i b = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bottom + x)), zero);
        const __m128i low = _mm_srai_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), half),
            kBlendBits - kFractionBits);
        const __m128i high = _mm_srai_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), half),
            kBlendBits - kFractionBits);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(blended.data() + 4 * x),
                         _mm_packs_epi32(low, high));
    }
#endif
    for (; x < inWidth; ++x) {
        const uchar *a = reinterpret_cast<const uchar *>(top + x);
        const uchar *b = reinterpret_cast<const uchar *>(bottom + x);
        for (int c = 0; c < 4; ++c)
            blended[size_t(4 * x + c)] = qint16(
                (wTop * a[c] + wBottom * b[c] + (1 << (kBlendBits - kFractionBits - 1))) >>
                (kBlendBits - kFractionBits));
    }
    // The last pixel repeated once, so that every pixel has a right-hand neighbour to read.
    for (int c = 0; c < 4; ++c)
        blended[size_t(4 * inWidth + c)] = blended[size_t(4 * (inWidth - 1) + c)];
    constexpr int shift = kBlendBits + kFractionBits;
    int i = 0;
#ifdef __SSE2__
    if (PixelKernels::useAvx2(simd))
        i = blendColumnsAvx2(blended, columns, out, outWidth);
    // Two output pixels at a time: pixels f and f + 1 as 16-bit channels, each channel's pair
    // side by side, multiplied by the pair of weights and summed.
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    auto blend = [&](int k) {
        const __m128i both = _mm_loadu_si128(
            reinterpret_cast<const __m128i *>(blended.data() + 4 * columns.first[size_t(k)]));
        const __m128i pairs = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
        return _mm_srai_epi32(
            _mm_add_epi32(_mm_madd_epi16(pairs, _mm_set1_epi32(columns.pair[size_t(k)])), round),
            shift);
    };
    for (; i + 2 <= outWidth; i += 2) {
        const __m128i words = _mm_packs_epi32(blend(i), blend(i + 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_packus_epi16(words, words), opaque));
    }
#endif
    for (; i < outWidth; ++i) {
        const qint16 *p = blended.data() + 4 * columns.first[size_t(i)];
        const int w = columns.weight[size_t(i)];
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(
                (w * p[k] + ((1 << kBlendBits) - w) * p[k + 4] + (1 << (shift - 1))) >> shift, 0,
                255);
        out[i] = qRgb(c[2], c[1], c[0]);
    }
}

void enlarge(const QImage &in, QImage &out, const Taps &rowTaps, const Taps &columnTaps,
             bool upsideDown, PixelKernels::Simd simd)
{
    const TwoTaps rows = twoTaps(rowTaps), columns = twoTaps(columnTaps);
    const int inWidth = in.width(), inHeight = in.height();
    const int outWidth = out.width(), outHeight = out.height();
    uchar *target = out.bits();
    const qsizetype stride = out.bytesPerLine();
    ParallelRows::run(outHeight, qsizetype(outWidth) * 8, [&](int first, int end) {
        // Four 16-bit channels a pixel, the last pixel twice, and room for a 16-byte load.
        std::vector<qint16> blended(size_t(inWidth + 2) * 4 + 8);
        for (int y = first; y < end; ++y) {
            const int top = rows.first[size_t(y)];
            const auto *a = reinterpret_cast<const QRgb *>(in.constScanLine(top));
            const auto *b =
                reinterpret_cast<const QRgb *>(in.constScanLine(std::min(top + 1, inHeight - 1)));
            auto *d = reinterpret_cast<QRgb *>(target + (upsideDown ? outHeight - 1 - y : y) * stride);
            enlargeRow(a, b, rows.weight[size_t(y)], inWidth, columns, blended, d, outWidth,
                       simd);
        }
    });
}

} // namespace

QImage StretchDib::resample(const QImage &image, QSize size, Orientation orientation,
                           PixelKernels::Simd simd)
{
    if (size.isEmpty() || image.isNull())
        return {};
    QImage out(size, QImage::Format_RGB32);
    return resampleInto(image, out, orientation, simd) ? out : QImage();
}

bool StretchDib::resampleInto(const QImage &image, QImage &out, Orientation orientation,
                              PixelKernels::Simd simd)
{
    if (out.isNull() || image.isNull())
        return false;
    const QImage in = image.convertToFormat(QImage::Format_RGB32);
    const QSize size = out.size();
    if (in.width() == 2 * size.width() && in.height() == 2 * size.height()) {
        halve(in, out, orientation == Orientation::UpsideDown);
        return true;
    }
    if (size.width() >= in.width() && size.height() >= in.height() &&
        size != in.size()) {
        // Growing (or keeping) both sizes, every output pixel has two taps at most each way.
        enlarge(in, out, makeTaps(in.height(), size.height()), makeTaps(in.width(), size.width()),
                orientation == Orientation::UpsideDown, simd);
        return true;
    }
    if (orientation == Orientation::UpsideDown) {
        const QImage upright = resample(in, size, Orientation::AsIs, simd);
        if (upright.isNull())
            return false;
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(out.scanLine(y), upright.constScanLine(size.height() - 1 - y),
                        size_t(size.width()) * 4);
        return true;
    }
    // Rows first: that leaves fewer rows for the column pass when shrinking, and a picture whose
    // width stays is done in one pass straight into place.
    const Taps rowTaps = makeTaps(in.height(), size.height());
    if (size.width() == in.width()) {
        resampleRows(in, out, rowTaps);
        return true;
    }
    QImage rows = in;
    if (size.height() != in.height()) {
        rows = QImage(in.width(), size.height(), QImage::Format_RGB32);
        if (rows.isNull())
            return false;
        resampleRows(in, rows, rowTaps);
    }
    resampleColumns(rows, out, makeTaps(in.width(), size.width()));
    return true;
}

bool StretchDib::draw(DeviceContext &dc, const QRect &dest, const BITMAPINFOHEADER &header,
                      const void *bits, const QRect &src)
{
    const std::optional<Dib> dib = Dib::describe(header);
    if (!dib || !bits || dest.width() <= 0 || dest.height() <= 0)
        return false;
    const QRect from = src & QRect(0, 0, dib->width(), dib->height());
    if (from != src || from.isEmpty())
        return false;
    QImage picture;
    bool upsideDown = false;
    if (dib->bitsPerPixel() == 32) {
        // 32-bit rows already have our pixels' layout: they are read where they lie. Bottom-up
        // rows read as an upside-down picture, which stretches alike and is turned back after.
        picture = QImage(static_cast<const uchar *>(bits), dib->width(), dib->height(),
                         Dib::rowBytes(32, dib->width()), QImage::Format_RGB32);
        upsideDown = dib->bottomUp();
        const QRect part = upsideDown ? QRect(from.left(), dib->height() - 1 - from.bottom(),
                                              from.width(), from.height())
                                      : from;
        if (part != picture.rect())
            picture = picture.copy(part);
    } else {
        picture = QImage(dib->width(), from.height(), QImage::Format_RGB32);
        if (picture.isNull())
            return false;
        for (int y = 0; y < from.height(); ++y)
            dib->unpackRow(dib->row(bits, from.top() + y),
                           reinterpret_cast<QRgb *>(picture.scanLine(y)));
        if (from.width() != dib->width())
            picture = picture.copy(from.left(), 0, from.width(), from.height());
    }
    const Orientation orientation = upsideDown ? Orientation::UpsideDown : Orientation::AsIs;
    // Straight into the context's pixels where it can take them, else through a copy.
    bool painted = false;
    if (dc.paintInPlace(
            dest, [&](QImage &target) { painted = resampleInto(picture, target, orientation); }))
        return painted;
    const QImage stretched = resample(picture, dest.size(), orientation);
    return !stretched.isNull() && dc.drawImage(dest.topLeft(), stretched);
}
