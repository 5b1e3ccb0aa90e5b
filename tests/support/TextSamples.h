#pragma once

// Pictures of text as a screen shows it, with the text they show: dialogs of Chinese and
// English interface text at 12, 14 and 16 px in the desktop's Chinese face, dark on light and
// light on dark; a line of code; a paragraph of Chinese. Drawn 1:1 with Qt (a QGuiApplication
// must exist). And the character error rate of a reading of them.

#include "document/Mark.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <vector>

namespace TextSamples {

struct Sample {
    QString name;
    QImage picture;
    QString text;
    double bound; // the highest character error rate accepted
};

inline QImage drawLines(const QStringList &lines, const QFont &font, QColor ink, QColor ground,
                        int width)
{
    const QFontMetrics metrics(font);
    const int step = metrics.height() + metrics.height() / 2;
    QImage picture(width, 24 + step * int(lines.size()), QImage::Format_RGB32);
    picture.fill(ground);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(ink);
    // Text as the desktop draws it: grey antialiasing, no hinting games.
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(16, 12 + i * step + metrics.ascent(), lines[i]);
    return picture;
}

inline QVector<Sample> samples()
{
    const QStringList dialog = {
        QStringLiteral("文件保存失败：磁盘空间不足。"),
        QStringLiteral("Save failed: the disk is full."),
        QStringLiteral("请选择另一个文件夹，然后重试。"),
        QStringLiteral("Choose another folder and try again."),
        QStringLiteral("确定 OK    取消 Cancel    帮助 Help"),
    };
    QVector<Sample> all;
    for (const int size : {12, 14, 16}) {
        QFont font(Mark::fontFamily());
        font.setPixelSize(size);
        const double bound = size == 12 ? 0.08 : 0.03;
        for (const bool dark : {false, true}) {
            const QColor ink = dark ? QColor(230, 230, 230) : QColor(20, 20, 20);
            const QColor ground = dark ? QColor(43, 43, 43) : QColor(240, 240, 240);
            all.push_back({QStringLiteral("dialog %1 px, %2").arg(size).arg(dark ? "light on dark" : "dark on light"),
                           drawLines(dialog, font, ink, ground, 40 * size), dialog.join('\n'),
                           bound});
        }
    }
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(14);
    const QString code = QStringLiteral("if (width > 0 && height > 0) return scaled(width * 2, height);");
    all.push_back({QStringLiteral("a line of code, 14 px"),
                   drawLines({code}, mono, QColor(30, 30, 30), Qt::white, 620), code, 0.03});
    QFont body(Mark::fontFamily());
    body.setPixelSize(16);
    const QStringList paragraph = {
        QStringLiteral("截图之后，用户常常需要把图中的文字复制出来，"),
        QStringLiteral("例如一条错误信息、一个不能选择的对话框，"),
        QStringLiteral("或者视频里的一句字幕。离线识别保护隐私。"),
    };
    all.push_back({QStringLiteral("a paragraph of Chinese, 16 px"),
                   drawLines(paragraph, body, QColor(20, 20, 20), Qt::white, 420),
                   paragraph.join('\n'), 0.03});
    return all;
}

// Edit distance over length, spaces and line breaks left out and full-width forms taken as
// their ASCII letters (a reading may or may not space Chinese, or use "：" for ":").
inline double errorRate(const QString &read, const QString &expected)
{
    auto plain = [](const QString &text) {
        QString out;
        for (const QChar c : text.normalized(QString::NormalizationForm_KC))
            if (!c.isSpace())
                out += c;
        return out;
    };
    const QString a = plain(read), b = plain(expected);
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1,
                                       diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return b.isEmpty() ? 0 : double(row.back()) / double(b.size());
}

} // namespace TextSamples
