#include "scroll/Stitcher.h"

#include <libdeflate.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

// The columns are hashed in strips this wide while the bands are learnt: a strip of a scroll
// bar then matches nothing, where the rows of the whole width would match only outside its thumb.
constexpr int StripWidth = 16;

const QRgb *pixels(const QImage &image, int row, int column)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(row)) + column;
}

uint32_t hashPixels(const QRgb *from, int count)
{
    return libdeflate_crc32(0, from, size_t(count) * sizeof(QRgb));
}

bool samePixels(const QImage &a, int rowA, const QImage &b, int rowB, int left, int right)
{
    return std::memcmp(pixels(a, rowA, left), pixels(b, rowB, left),
                       size_t(right - left) * sizeof(QRgb)) == 0;
}

// A step must leave this much of the content in view that was in view before: a smaller
// overlap is too little to tell a match from chance.
int leastOverlap(int contentRows)
{
    return std::max(1, contentRows / 8);
}

constexpr size_t HugePage = size_t(2) << 20;

size_t roundUp(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

Stitcher::Stitcher(int heightLimit) : m_heightLimit(heightLimit) {}

Stitcher::Step Stitcher::add(const QImage &frame)
{
    if (m_ended != Step::Added)
        return m_ended;
    ++m_frames;
    if (frame.isNull())
        return end(Step::Unmatched, QStringLiteral("frame %1 is empty").arg(m_frames));
    const QImage image = frame.format() == QImage::Format_RGB32
                             ? frame
                             : frame.convertToFormat(QImage::Format_RGB32);
    if (m_previous.isNull()) {
        m_previous = image;
        if (image.height() >= m_heightLimit)
            return end(Step::LimitReached,
                       QStringLiteral("the area alone is as tall as the limit of %1 px")
                           .arg(m_heightLimit));
        return Step::Added;
    }
    if (image.size() != m_previous.size())
        return end(Step::Unmatched, QStringLiteral("frame %1 is %2 × %3 px, the area %4 × %5 px")
                                        .arg(m_frames)
                                        .arg(image.width())
                                        .arg(image.height())
                                        .arg(m_previous.width())
                                        .arg(m_previous.height()));
    try {
        return m_learnt ? addMatched(image) : learnBands(image);
    } catch (const std::bad_alloc &) {
        return end(Step::Unmatched,
                   QStringLiteral("there is no memory for a picture %1 px tall").arg(height()));
    }
}

Stitcher::Step Stitcher::learnBands(const QImage &frame)
{
    const QImage &before = m_previous;
    if (frame == before)
        return Step::Unmoved;
    const int width = frame.width(), rows = frame.height();
    const int strips = (width + StripWidth - 1) / StripWidth;
    auto stripWidth = [&](int strip) { return std::min(StripWidth, width - strip * StripWidth); };

    // Hashes of every strip of every row. A row that repeats the one above (a blank line's,
    // a border's) says nothing about movement.
    std::vector<uint32_t> hashBefore(size_t(strips) * rows), hashAfter(hashBefore.size());
    std::vector<char> telling(hashBefore.size());
    for (int y = 0; y < rows; ++y) {
        const QRgb *then = pixels(before, y, 0), *now = pixels(frame, y, 0);
        for (int s = 0; s < strips; ++s) {
            const size_t at = size_t(s) * rows + y;
            hashBefore[at] = hashPixels(then + s * StripWidth, stripWidth(s));
            hashAfter[at] = hashPixels(now + s * StripWidth, stripWidth(s));
            telling[at] = y == 0 || hashAfter[at] != hashAfter[at - 1];
        }
    }

    // Every strip's row that is unique in the frame before votes for the offset it was found at.
    std::vector<int> votes(rows, 0);
    std::unordered_map<uint32_t, int> rowOf;
    for (int s = 0; s < strips; ++s) {
        rowOf.clear();
        for (int y = 0; y < rows; ++y) {
            auto [it, inserted] = rowOf.try_emplace(hashBefore[size_t(s) * rows + y], y);
            if (!inserted)
                it->second = -1;
        }
        for (int y = 0; y < rows; ++y) {
            const size_t at = size_t(s) * rows + y;
            const auto found = telling[at] ? rowOf.find(hashAfter[at]) : rowOf.end();
            if (found != rowOf.end() && found->second >= y)
                ++votes[found->second - y];
        }
    }
    auto matches = [&](int strip, int by) {
        int count = 0;
        for (int y = 0; y + by < rows; ++y) {
            const size_t at = size_t(strip) * rows + y;
            count += telling[at] && hashAfter[at] == hashBefore[at + by];
        }
        return count;
    };
    const int offset = int(std::max_element(votes.begin(), votes.end()) - votes.begin());
    if (offset == 0) {
        // What changed did not scroll (a caret, a scroll bar shown) when most of the area
        // stayed put; the area is then as it is now.
        int stayed = 0;
        for (int s = 0; s < strips; ++s)
            stayed += matches(s, 0);
        if (votes[0] > 0 && 2 * stayed >= std::count(telling.begin(), telling.end(), 1)) {
            m_previous = frame;
            return Step::Unmoved;
        }
    }
    // The strips that moved with the content more than they stayed put.
    int coreLeft = width, coreRight = 0;
    for (int s = 0; s < strips; ++s) {
        if (matches(s, offset) > matches(s, 0)) {
            coreLeft = std::min(coreLeft, s * StripWidth);
            coreRight = s * StripWidth + stripWidth(s);
        }
    }
    if (coreLeft >= coreRight)
        return end(
            Step::Unmatched,
            QStringLiteral("frame %1 has nothing in common with the one before").arg(m_frames));
    // A strip at the core's edge may hold a scroll bar's first columns beside the content.
    if (coreRight - coreLeft >= 3 * StripWidth) {
        coreLeft += StripWidth;
        coreRight -= StripWidth;
    }

    // The header and the footer are the rows of the core that stayed put. Blank rows of the
    // content next to them may be counted in: they are stitched as well from there.
    int top = 0, bottom = 0;
    while (top < rows && samePixels(frame, top, before, top, coreLeft, coreRight))
        ++top;
    while (bottom < rows - top &&
           samePixels(frame, rows - 1 - bottom, before, rows - 1 - bottom, coreLeft, coreRight))
        ++bottom;
    // The content's columns are those beside the core that stayed put in the header and the
    // footer and moved with the content between them.
    std::vector<char> columnMoved(width, 1);
    for (int y = 0; y < rows; ++y) {
        const bool band = y < top || y >= rows - bottom;
        if (!band && y >= rows - bottom - offset)
            continue;
        const QRgb *now = pixels(frame, y, 0), *then = pixels(before, band ? y : y + offset, 0);
        for (int x = 0; x < width; ++x)
            columnMoved[x] &= now[x] == then[x];
    }
    int left = coreLeft, right = coreRight;
    while (left > 0 && columnMoved[left - 1])
        --left;
    while (right < width && columnMoved[right])
        ++right;

    const int content = rows - top - bottom;
    bool continues = content - offset >= leastOverlap(content);
    for (int y = top; continues && y < rows - bottom - offset; ++y)
        continues = samePixels(frame, y, before, y + offset, left, right);
    if (!continues)
        return end(Step::Unmatched,
                   QStringLiteral("frame %1 does not continue the one before: its content "
                                  "changed, or moved other than by scrolling")
                       .arg(m_frames));

    m_learnt = true;
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
    // Faults of fresh memory dominate stitching where they are dear (a virtual machine's:
    // 65 µs a page here); huge pages take them 512 at a time.
    const size_t bytes = roundUp(size_t(right - left) * sizeof(QRgb) * m_heightLimit, HugePage);
    m_rows.reset(static_cast<uchar *>(std::aligned_alloc(HugePage, bytes)));
    if (!m_rows)
        throw std::bad_alloc();
    madvise(m_rows.get(), bytes, MADV_HUGEPAGE);
    for (int y = 0; y < rows - bottom; ++y)
        copyRow(before, y, y);
    m_bodyRows = content;
    m_previousHashes = bodyHashes(frame);
    return append(frame, rows - bottom - offset, offset);
}

Stitcher::Step Stitcher::addMatched(const QImage &frame)
{
    std::vector<uint32_t> hashes = bodyHashes(frame);
    const int content = int(hashes.size());
    if (hashes == m_previousHashes && bodyRowsEqual(frame, m_top, m_previous, m_top, content)) {
        m_previous = frame; // the footer as it is now
        return Step::Unmoved;
    }
    // The smallest offset at which every row of the overlap agrees, verified on the pixels.
    for (int offset = 1; content - offset >= leastOverlap(content); ++offset) {
        if (std::equal(hashes.begin(), hashes.end() - offset, m_previousHashes.begin() + offset) &&
            bodyRowsEqual(frame, m_top, m_previous, m_top + offset, content - offset)) {
            m_previousHashes = std::move(hashes);
            return append(frame, m_top + content - offset, offset);
        }
    }
    return end(Step::Unmatched,
               QStringLiteral("frame %1 does not continue the one before: its content changed, "
                              "or it scrolled too far at once")
                   .arg(m_frames));
}

std::vector<uint32_t> Stitcher::bodyHashes(const QImage &frame) const
{
    std::vector<uint32_t> hashes(frame.height() - m_top - m_bottom);
    for (size_t i = 0; i < hashes.size(); ++i)
        hashes[i] = hashPixels(pixels(frame, m_top + int(i), m_left), m_right - m_left);
    return hashes;
}

bool Stitcher::bodyRowsEqual(const QImage &a, int rowA, const QImage &b, int rowB, int rows) const
{
    for (int i = 0; i < rows; ++i) {
        if (!samePixels(a, rowA + i, b, rowB + i, m_left, m_right))
            return false;
    }
    return true;
}

// Adds the frame's rows [firstRow, firstRow + rows) to the content, as many as the limit lets.
Stitcher::Step Stitcher::append(const QImage &frame, int firstRow, int rows)
{
    const int room = m_heightLimit - height();
    const int taken = std::min(rows, room);
    for (int y = 0; y < taken; ++y)
        copyRow(frame, firstRow + y, m_top + m_bodyRows + y);
    m_bodyRows += taken;
    m_previous = frame;
    if (taken < rows)
        return end(
            Step::LimitReached,
            QStringLiteral("the picture reached the height limit of %1 px").arg(m_heightLimit));
    return Step::Added;
}

Stitcher::Step Stitcher::end(Step step, const QString &reason)
{
    m_ended = step;
    m_reason = reason;
    return step;
}

int Stitcher::height() const
{
    return m_learnt ? m_top + m_bodyRows + m_bottom : m_previous.height();
}

QImage Stitcher::rows() const
{
    if (!m_learnt)
        return m_previous;
    const int width = m_right - m_left;
    return QImage(static_cast<const uchar *>(m_rows.get()), width, m_top + m_bodyRows, width * int(sizeof(QRgb)),
                  QImage::Format_RGB32);
}

void Stitcher::copyRow(const QImage &frame, int from, int to)
{
    const size_t bytes = size_t(m_right - m_left) * sizeof(QRgb);
    std::memcpy(m_rows.get() + bytes * to, pixels(frame, from, m_left), bytes);
}

QImage Stitcher::takePicture()
{
    if (!m_learnt)
        return std::exchange(m_previous, QImage());
    const int footer = m_previous.height() - m_bottom;
    for (int y = 0; y < m_bottom; ++y)
        copyRow(m_previous, footer + y, m_top + m_bodyRows + y);
    const int width = m_right - m_left;
    QImage picture(
        m_rows.get(), width, height(), width * int(sizeof(QRgb)), QImage::Format_RGB32,
        [](void *pixels) { std::free(pixels); }, m_rows.get());
    m_rows.release();
    m_learnt = false;
    m_previous = QImage();
    return picture;
}

void Stitcher::Free::operator()(uchar *pixels) const
{
    std::free(pixels);
}
