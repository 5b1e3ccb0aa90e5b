#include "PngWriter.h"

#include "platform/gdi/ParallelRows.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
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

// libdeflate's level: on screenshots smaller than zlib's default (what Qt's writer uses) in a
// fraction of its time. Rows like a photograph's take a lower one, where the longer search of the
// higher doubles the time for 1 % of the size.
constexpr int kLevel = 6;
constexpr int kPhotoLevel = 4;
// Photo-like: more than this share of a part's bytes are new (unlike the one to the left and the
// one above).
constexpr double kPhotoNewBytes = 0.5;
// A row whose bytes are mostly those of the pixel to the left or above stays unfiltered: flat
// areas and text, whose glyphs and edges then repeat byte for byte for deflate to find; the
// smallest residuals would scatter them. Unfiltered when fewer than this share of its bytes are
// new. (On the README's screenshots 3-16 % smaller than the smallest residuals alone.)
constexpr double kNewBytes = 0.3;
// Zeros before each row buffer, so that the pixel to the left of the first one reads as 0.
constexpr size_t kMargin = 16;
// Zeros after each deflated part: its reader loads eight bytes at a time, and a damaged stream
// may send it a few dozen bits past the end before it notices.
constexpr size_t kSlack = 32;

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

// The five filters None, Sub, Up, Average and Paeth of one row of `n` bytes into `out[0..4]`;
// returns None for a row of few new bytes (kNewBytes), else the filter with the smallest sum of
// residuals taken as signed bytes, and adds the row's new bytes to `fresh`. `cur` and `prev` are
// preceded by kMargin zeros.
int filterRow(const unsigned char *cur, const unsigned char *prev, size_t n,
              unsigned char *const out[5], size_t &newBytes)
{
    unsigned long long sums[5] = {0, 0, 0, 0, 0};
    size_t fresh = 0; // bytes unlike the one to the left and the one above
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i total[5] = {zero, zero, zero, zero, zero};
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
        fresh += 16 - size_t(std::popcount(unsigned(_mm_movemask_epi8(
                          _mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b))))));
        cost(0, x);
        cost(1, _mm_sub_epi8(x, a));
        cost(2, _mm_sub_epi8(x, b));
        // (a + b) / 2 rounded down: the rounding-up average less the odd sums' carry.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b),
                                          _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        cost(3, _mm_sub_epi8(x, mean));
        cost(4, _mm_sub_epi8(x, _mm_packus_epi16(low, high)));
    }
    for (int f = 0; f < 5; ++f) {
        alignas(16) unsigned long long halves[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(halves), total[f]);
        sums[f] = halves[0] + halves[1];
    }
#endif
    for (; i < n; ++i) {
        // The margin before each row lies at negative offsets: i - 3 must not wrap as unsigned.
        const int a = (cur + i)[-3], b = prev[i], c = (prev + i)[-3];
        fresh += cur[i] != a && cur[i] != b;
        const unsigned char r[5] = {cur[i], uchar(cur[i] - a), uchar(cur[i] - b),
                                    uchar(cur[i] - ((a + b) >> 1)),
                                    uchar(cur[i] - paeth(a, b, c))};
        for (int f = 0; f < 5; ++f) {
            out[f][i] = r[f];
            sums[f] += r[f] < 128 ? r[f] : 256 - r[f];
        }
    }
    newBytes += fresh;
    if (double(fresh) < kNewBytes * double(n))
        return 0;
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    return best;
}

// The bits of a raw deflate stream, taken from each byte's lowest bit up. The stream is followed
// by kSlack readable bytes.
class Bits {
public:
    Bits(const unsigned char *data, size_t size) : m_data(data), m_end(size * 8) {}
    // The next 57 bits or more, not taken.
    uint64_t peek() const
    {
        uint64_t word;
        std::memcpy(&word, m_data + (m_at >> 3), 8);
        return qFromLittleEndian(word) >> (m_at & 7);
    }
    unsigned take(int count)
    {
        const auto value = unsigned(peek() & ((uint64_t(1) << count) - 1));
        m_at += size_t(count);
        return value;
    }
    void skip(size_t count) { m_at += count; }
    void align() { m_at = (m_at + 7) & ~size_t(7); }
    size_t at() const { return m_at; }
    bool overrun() const { return m_at > m_end; }

private:
    const unsigned char *m_data;
    size_t m_end;
    size_t m_at = 0;
};

// A canonical Huffman code of deflate, read from the stream: codes up to kFastBits long by one
// table look-up, longer ones (rare symbols) a bit at a time.
class Huffman {
public:
    // False for lengths that no prefix code has.
    bool build(const unsigned char *lengths, int symbols)
    {
        std::fill(std::begin(m_count), std::end(m_count), uint16_t(0));
        for (int s = 0; s < symbols; ++s)
            ++m_count[lengths[s]];
        m_count[0] = 0;
        int left = 1;
        uint16_t offsets[16] = {};
        for (int length = 1; length < 16; ++length) {
            left = 2 * left - m_count[length];
            if (left < 0)
                return false;
            if (length < 15)
                offsets[length + 1] = uint16_t(offsets[length] + m_count[length]);
        }
        for (int s = 0; s < symbols; ++s)
            if (lengths[s])
                m_symbols[offsets[lengths[s]]++] = uint16_t(s);
        std::fill(std::begin(m_fast), std::end(m_fast), uint16_t(0));
        unsigned code = 0;
        int index = 0;
        for (int length = 1; length <= kFastBits; ++length, code <<= 1) {
            for (int k = 0; k < m_count[length]; ++k, ++code, ++index) {
                unsigned reversed = 0; // the code as it arrives, first bit lowest
                for (int b = 0; b < length; ++b)
                    reversed |= ((code >> b) & 1) << (length - 1 - b);
                for (unsigned e = reversed; e < std::size(m_fast); e += 1u << length)
                    m_fast[e] = uint16_t(m_symbols[index] << 4 | length);
            }
        }
        return true;
    }

    // The next symbol, taken; -1 for a code that has none.
    int decode(Bits &in) const
    {
        const uint64_t bits = in.peek();
        if (const uint16_t entry = m_fast[bits & (std::size(m_fast) - 1)]) {
            in.skip(entry & 15);
            return entry >> 4;
        }
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            code |= int((bits >> (length - 1)) & 1);
            if (code - first < m_count[length]) {
                in.skip(size_t(length));
                return m_symbols[index + code - first];
            }
            index += m_count[length];
            first = (first + m_count[length]) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr int kFastBits = 10;
    uint16_t m_fast[1 << kFastBits];
    uint16_t m_count[16];
    uint16_t m_symbols[288];
};

// A dynamic block's two codes, from the header that precedes its data.
bool readCodes(Bits &in, Huffman &literals, Huffman &distances)
{
    static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nLiterals = int(in.take(5)) + 257, nDistances = int(in.take(5)) + 1;
    const int nLengths = int(in.take(4)) + 4;
    unsigned char lengthCode[19] = {};
    for (int i = 0; i < nLengths; ++i)
        lengthCode[kOrder[i]] = uchar(in.take(3));
    Huffman lengths;
    if (nLiterals > 286 || nDistances > 30 || !lengths.build(lengthCode, 19))
        return false;
    unsigned char code[286 + 30] = {};
    for (int i = 0; i < nLiterals + nDistances;) {
        const int symbol = lengths.decode(in);
        if (symbol < 0 || in.overrun())
            return false;
        if (symbol < 16) {
            code[i++] = uchar(symbol);
            continue;
        }
        if (symbol == 16 && i == 0)
            return false;
        const unsigned char value = symbol == 16 ? code[i - 1] : 0;
        const int repeat = symbol == 16   ? 3 + int(in.take(2))
                           : symbol == 17 ? 3 + int(in.take(3))
                                          : 11 + int(in.take(7));
        if (i + repeat > nLiterals + nDistances)
            return false;
        std::fill_n(code + i, repeat, value);
        i += repeat;
    }
    return code[256] != 0 && literals.build(code, nLiterals) &&
           distances.build(code + nLiterals, nDistances);
}

bool fixedCodes(Huffman &literals, Huffman &distances)
{
    unsigned char code[288];
    std::fill_n(code, 144, 8);
    std::fill_n(code + 144, 112, 9);
    std::fill_n(code + 256, 24, 7);
    std::fill_n(code + 280, 8, 8);
    const unsigned char distance[30] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                        5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    return literals.build(code, 288) && distances.build(distance, 30);
}

// Where the last block of a raw deflate stream starts and where it ends, in bits: its symbols
// are walked through, not decoded into bytes. False for a stream that is not whole.
bool findLastBlock(const unsigned char *stream, size_t size, size_t &start, size_t &end)
{
    Bits in(stream, size);
    Huffman literals, distances;
    for (bool last = false; !last;) {
        start = in.at();
        last = in.take(1);
        const unsigned type = in.take(2);
        if (type == 0) {
            in.align();
            const unsigned length = in.take(16);
            if ((in.take(16) ^ length) != 0xFFFF)
                return false;
            in.skip(8 * size_t(length));
        } else if (type == 3 || !(type == 1 ? fixedCodes(literals, distances)
                                            : readCodes(in, literals, distances))) {
            return false;
        } else {
            for (int symbol; (symbol = literals.decode(in)) != 256;) {
                if (symbol < 0 || symbol > 285 || in.overrun())
                    return false;
                if (symbol > 256) { // a length and its extra bits, a distance and its own
                    const int length = symbol - 257;
                    in.skip(size_t(length < 8 || length == 28 ? 0 : (length >> 2) - 1));
                    const int distance = distances.decode(in);
                    if (distance < 0 || distance > 29)
                        return false;
                    in.skip(size_t(distance < 4 ? 0 : (distance >> 1) - 1));
                }
            }
        }
        if (in.overrun())
            return false;
    }
    end = in.at();
    return true;
}

// The colours of a picture that has at most 256 of them, each with its index: a table with open
// addressing, far from full.
class Palette {
public:
    // False when the picture has more than 256 colours: it stops at the 257th.
    bool collect(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            QRgb previous = kEmpty;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb colour = row[x] & 0xFFFFFF;
                if (colour == previous) // (runs of one colour are what screens are made of)
                    continue;
                previous = colour;
                const size_t slot = find(colour);
                if (m_keys[slot] == kEmpty) {
                    if (m_colours.size() == 256)
                        return false;
                    m_keys[slot] = colour;
                    m_index[slot] = uchar(m_colours.size());
                    m_colours.push_back(colour);
                }
            }
        }
        return true;
    }
    // Bits an index takes: 1, 2, 4 or 8, the fewest that hold the colours' number.
    int depth() const
    {
        const size_t colours = m_colours.size();
        return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
    }
    // Rows [first, end) of the picture's indices as PNG's filter None makes them: a zero, then
    // the row's indices packed from each byte's highest bit down. (None is what a palette's
    // indices compress best with: they are not quantities that Sub, Up or Paeth could predict.)
    void indexRows(const QImage &image, int first, int end, unsigned char *out) const
    {
        const int bits = depth();
        const size_t bytes = (size_t(image.width()) * size_t(bits) + 7) / 8;
        for (int y = first; y < end; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            *out++ = 0;
            std::memset(out, 0, bytes);
            QRgb previous = kEmpty;
            unsigned index = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb colour = row[x] & 0xFFFFFF;
                if (colour != previous) {
                    previous = colour;
                    index = m_index[find(colour)];
                }
                const size_t bit = size_t(x) * size_t(bits);
                out[bit / 8] |= uchar(index << (8 - bits - int(bit % 8)));
            }
            out += bytes;
        }
    }
    // The PLTE chunk's data: red, green and blue of each colour in index order.
    std::vector<unsigned char> entries() const
    {
        std::vector<unsigned char> rgb;
        for (const QRgb colour : m_colours)
            rgb.insert(rgb.end(), {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour))});
        return rgb;
    }

private:
    static constexpr QRgb kEmpty = 0xFFFFFFFF; // no colour once the alpha byte is cleared
    static constexpr size_t kSlots = 1024;
    size_t find(QRgb colour) const
    {
        size_t slot = (colour * 0x9E3779B1u) >> 22;
        while (m_keys[slot] != kEmpty && m_keys[slot] != colour)
            slot = (slot + 1) & (kSlots - 1);
        return slot;
    }
    std::array<QRgb, kSlots> m_keys = [] {
        std::array<QRgb, kSlots> keys;
        keys.fill(kEmpty);
        return keys;
    }();
    std::array<unsigned char, kSlots> m_index{};
    std::vector<QRgb> m_colours;
};

// One part of the picture's rows, filtered and deflated on its own: a raw deflate stream that
// ends on a byte boundary (or, for the last part, with the final block), and the Adler-32 of the
// filtered bytes it holds.
struct Part {
    std::unique_ptr<unsigned char[]> deflated;
    size_t size = 0;   // of `deflated`
    uint32_t adler = 1;
    size_t length = 0; // of the filtered bytes
    bool ok = false;
};

// Deflates a part's filtered bytes. A part before the last one must not end the stream, and must
// end on a byte boundary for the next to follow it; libdeflate compresses a whole buffer into a
// whole stream only, so its last block is found and marked not last, and an empty stored block
// (what zlib's sync flush writes) takes the stream to a byte boundary.
using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>;

// A compressor kept by each thread for the parts it takes: each one's tables are allocated and
// faulted in once.
libdeflate_compressor *compressorFor(bool photoLike)
{
    if (photoLike) {
        thread_local const Compressor compressor(libdeflate_alloc_compressor(kPhotoLevel),
                                                 libdeflate_free_compressor);
        return compressor.get();
    }
    thread_local const Compressor compressor(libdeflate_alloc_compressor(kLevel),
                                             libdeflate_free_compressor);
    return compressor.get();
}

void deflatePart(const unsigned char *filtered, size_t length, bool photoLike, bool last,
                 Part &part)
{
    libdeflate_compressor *compressor = compressorFor(photoLike);
    if (!compressor)
        return;
    part.length = length;
    part.adler = libdeflate_adler32(1, filtered, length);
    const size_t bound = libdeflate_deflate_compress_bound(compressor, length) + 8;
    part.deflated = std::make_unique_for_overwrite<unsigned char[]>(bound + kSlack);
    unsigned char *out = part.deflated.get();
    part.size = libdeflate_deflate_compress(compressor, filtered, length, out, bound);
    if (part.size == 0)
        return;
    std::memset(out + part.size, 0, kSlack); // what the walk below may read past the end
    if (last) {
        part.ok = true;
        return;
    }
    size_t start = 0, end = 0;
    if (!findLastBlock(out, part.size, start, end))
        return;
    out[start >> 3] &= uchar(~(1u << (start & 7)));
    // Three zero bits, a stored block's header, then zeros to the byte boundary.
    out[end >> 3] &= uchar((1u << (end & 7)) - 1);
    const size_t aligned = (end + 3 + 7) / 8;
    std::memset(out + (end >> 3) + 1, 0, aligned - std::min(aligned, (end >> 3) + 1));
    static const unsigned char kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF}; // length 0, its complement
    std::memcpy(out + aligned, kEmptyStored, 4);
    part.size = aligned + 4;
    part.ok = true;
}

// Rows [first, end) of a 32-bit picture as PNG filtering makes them: each row's filter type and
// its bytes, (width * 3 + 1) bytes a row, into `filtered`; returns how many bytes of the rows are
// new (kPhotoNewBytes).
size_t filterRows(const QImage &image, int first, int end, unsigned char *filtered)
{
    size_t newBytes = 0;
    const int w = image.width();
    const size_t n = size_t(w) * 3;
    std::vector<unsigned char> rows[2] = {std::vector<unsigned char>(kMargin + n, 0),
                                          std::vector<unsigned char>(kMargin + n, 0)};
    std::vector<unsigned char> candidates(5 * n);
    unsigned char *const out[5] = {candidates.data(), candidates.data() + n,
                                   candidates.data() + 2 * n, candidates.data() + 3 * n,
                                   candidates.data() + 4 * n};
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
        const int best = filterRow(cur, prev, n, out, newBytes);
        row[0] = uchar(best); // None, Sub, Up, Average, Paeth
        std::memcpy(row + 1, out[best], n);
        std::swap(prev, cur);
    }
    return newBytes;
}

} // namespace

bool PngWriter::write(const QImage &source, QIODevice *device)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const int w = image.width(), h = image.height();
    // A picture of at most 256 colours (flat screens often are) is written as their indices.
    Palette palette;
    const bool indexed = palette.collect(image);
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    unsigned char header[13];
    const quint32 width = qToBigEndian(quint32(w)), height = qToBigEndian(quint32(h));
    memcpy(header, &width, 4);
    memcpy(header + 4, &height, 4);
    header[8] = uchar(indexed ? palette.depth() : 8); // bits per index or channel
    header[9] = indexed ? 3 : 2; // palette or RGB
    header[10] = 0;              // deflate
    header[11] = 0;              // adaptive filtering
    header[12] = 0;              // no interlace
    const unsigned char perceptual = 0; // sRGB, as screens show it
    if (device->write(signature, 8) != 8 || !chunk(device, "IHDR", header, 13) ||
        !chunk(device, "sRGB", &perceptual, 1))
        return false;
    if (indexed) {
        const std::vector<unsigned char> entries = palette.entries();
        if (!chunk(device, "PLTE", entries.data(), entries.size()))
            return false;
    }

    // The rows are filtered and deflated in parts across the cores, as pigz does: the parts join
    // into one zlib stream whose checksum is combined from theirs. Parts are kept by first row.
    const size_t rowBytes = (size_t(w) * size_t(indexed ? palette.depth() : 24) + 7) / 8 + 1;
    std::vector<Part> parts(size_t(h) + 1);
    ParallelRows::run(h, qsizetype(w) * 12, [&](int first, int end) {
        const size_t length = rowBytes * size_t(end - first);
        const auto filtered = std::make_unique_for_overwrite<unsigned char[]>(length);
        Part &part = parts[size_t(first)];
        if (indexed) {
            palette.indexRows(image, first, end, filtered.get());
            deflatePart(filtered.get(), length, false, end == h, part);
            return;
        }
        const size_t newBytes = filterRows(image, first, end, filtered.get());
        deflatePart(filtered.get(), length, double(newBytes) > kPhotoNewBytes * double(length),
                    end == h, part);
    });
    // One IDAT for the zlib header, one for each part, one for the checksum: PNG reads them as
    // one stream, and the parts are written from where they were made.
    static const unsigned char zlibHeader[2] = {0x78, 0x9C}; // deflate, 32 KB window, default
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
