#pragma once

// A page longer than the area that shows it, for scrolling capture: numbered lines of text
// drawn with Qt (a QGuiApplication must exist), and what the area shows of it at each offset —
// a fixed header and footer, and a scroll bar at the right whose thumb follows the offset.

#include "document/Mark.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace ScrollingPage {

struct Layout {
    int width = 0;
    int height = 0;
    int header = 0;
    int footer = 0;
    int scrollBar = 0; // columns at the right
    // The scroll bar runs beside the header and the footer too, as a browser's does.
    bool barBesideBands = false;

    int content() const { return height - header - footer; }
};

// `lines` numbered lines of mixed Chinese and Latin text, each a little different in length.
inline QImage page(int width, int lines)
{
    QFont font(Mark::fontFamily());
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const int step = metrics.height() + 3;
    QImage page(width, 8 + step * lines, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < lines; ++i)
        painter.drawText(12, 4 + i * step + metrics.ascent(),
                         QStringLiteral("%1 第%1行 the quick brown fox %2")
                             .arg(i + 1, 4, 10, QLatin1Char('0'))
                             .arg(QString(i % 37, QLatin1Char('='))));
    return page;
}

inline void paintBand(QImage &picture, int top, int rows, QColor ground, const QString &text)
{
    QPainter painter(&picture);
    painter.fillRect(0, top, picture.width(), rows, ground);
    QFont font(Mark::fontFamily());
    font.setPixelSize(std::max(6, rows / 2));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, top, picture.width(), rows), Qt::AlignCenter, text);
}

inline QImage header(const Layout &layout)
{
    QImage band(layout.width, layout.header, QImage::Format_RGB32);
    paintBand(band, 0, layout.header, QColor(0x30, 0x60, 0xa0), QStringLiteral("标题 Header"));
    return band;
}

inline QImage footer(const Layout &layout)
{
    QImage band(layout.width, layout.footer, QImage::Format_RGB32);
    paintBand(band, 0, layout.footer, QColor(0x50, 0x50, 0x50), QStringLiteral("状态栏 footer"));
    return band;
}

// What the area shows with the page scrolled down by `offset` rows.
inline QImage frame(const QImage &page, const Layout &layout, int offset)
{
    QImage frame(layout.width, layout.height, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.drawImage(QPoint(0, layout.header),
                      page.copy(0, offset, layout.width, layout.content()));
    if (layout.header > 0)
        painter.drawImage(0, 0, header(layout));
    if (layout.footer > 0)
        painter.drawImage(0, layout.height - layout.footer, footer(layout));
    if (layout.scrollBar > 0) {
        const QRect track =
            layout.barBesideBands
                ? QRect(layout.width - layout.scrollBar, 0, layout.scrollBar, layout.height)
                : QRect(layout.width - layout.scrollBar, layout.header, layout.scrollBar,
                        layout.content());
        painter.fillRect(track, QColor(0xe8, 0xe8, 0xe8));
        const int thumb = std::max(8, track.height() * layout.content() / page.height());
        const int travel = page.height() - layout.content();
        const int at = travel > 0 ? (track.height() - thumb) * offset / travel : 0;
        painter.fillRect(track.x(), track.y() + at, track.width(), thumb, QColor(0x90, 0x90, 0x90));
    }
    return frame;
}

// The whole page under the header and above the footer, without the scroll bar's columns: what
// stitching every frame from the top to the bottom of the page must give.
inline QImage stitched(const QImage &page, const Layout &layout, int pageRows)
{
    QImage whole(layout.width - layout.scrollBar, layout.header + pageRows + layout.footer,
                 QImage::Format_RGB32);
    QPainter painter(&whole);
    painter.drawImage(QPoint(0, layout.header), page.copy(0, 0, layout.width, pageRows));
    if (layout.header > 0)
        painter.drawImage(0, 0, header(layout));
    if (layout.footer > 0)
        painter.drawImage(0, layout.header + pageRows, footer(layout));
    return whole;
}

} // namespace ScrollingPage
