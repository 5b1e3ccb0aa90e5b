#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Joins frames of one area, taken while its content scrolls up, into one tall picture. Each
// frame's offset from the one before is found from hashes of its rows and verified on its
// pixels, so a row is never doubled or cut, whatever the step. The bands that do not move with
// the content are learnt from the first two frames that differ: a fixed header appears once at
// the top (as the first frame shows it), a fixed footer once at the bottom (as the last frame
// shows it), and columns beside the content that move otherwise (scroll bars) are left out.
class Stitcher {
public:
    enum class Step {
        Added,        // the frame brought new rows
        Unmoved,      // nothing moved since the frame before
        Unmatched,    // the frame does not continue the picture: stitching has ended (reason())
        LimitReached, // the picture is as tall as it may be: stitching has ended
    };
    static constexpr int DefaultHeightLimit = 20000;

    explicit Stitcher(int heightLimit = DefaultHeightLimit);

    // Takes the next frame of the area. Once stitching has ended, frames change nothing and
    // the step that ended it is answered again.
    Step add(const QImage &frame);

    // Hands over the picture stitched so far (the first frame alone until the content has
    // moved), without copying it; the stitcher is left empty.
    QImage takePicture();
    int height() const;
    // The picture's rows so far (the footer not among them), read in place: valid until the
    // next add() or takePicture().
    QImage rows() const;
    // Why stitching ended, for the user; empty while it goes on.
    const QString &reason() const { return m_reason; }

private:
    Step learnBands(const QImage &frame);
    Step addMatched(const QImage &frame);
    std::vector<uint32_t> bodyHashes(const QImage &frame) const;
    bool bodyRowsEqual(const QImage &a, int rowA, const QImage &b, int rowB, int rows) const;
    void copyRow(const QImage &frame, int from, int to);
    Step append(const QImage &frame, int firstRow, int rows);
    Step end(Step step, const QString &reason);

    int m_heightLimit;
    int m_frames = 0;
    Step m_ended = Step::Added; // Unmatched or LimitReached once stitching has ended
    QString m_reason;
    QImage m_previous; // the last frame that matched
    bool m_learnt = false;
    // The content's columns [m_left, m_right) and its rows between the header's m_top and the
    // footer's m_bottom rows.
    int m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
    struct Free {
        void operator()(uchar *pixels) const;
    };
    // The picture's rows, m_right - m_left pixels each: the header, the content stitched so far
    // (m_bodyRows), room for the rest up to the limit (never touched unless written).
    std::unique_ptr<uchar, Free> m_rows;
    int m_bodyRows = 0;
    std::vector<uint32_t> m_previousHashes; // of m_previous's content rows
};
