/*
 * Builds synthetic test pictures with QPainter and direct scan-line writes, gathers them with the
 * README screenshots into named sets, and measures pictures by distinct colour count and PSNR.
 * Each generator returns a Format_RGB32 image of the size asked for. pngCorpus and manyColours
 * call the generators at fixed sizes and pair each picture with a label. colourCount and psnr read
 * scan lines as 32-bit pixels, so they suit the RGB32 pictures made here. Nothing is shared
 * between calls, and photoLike reseeds its noise on each call, so every call gives the same
 * pixels.
 */
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Pictures like the screenshots people save, for tests and benchmarks of the file formats.
namespace Screenshots {

// Flat areas, text and a photo-like region: a desktop as screenshots show it.
inline QImage desktop(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    // A 60-row title bar across the top.
    painter.fillRect(0, 0, width, 60, QColor(40, 80, 160));
    painter.setPen(Qt::black);
    // Lines of text every 24 rows, from row 100 to 60 rows above the bottom; each line carries its
    // own y, so no two lines are equal.
    for (int y = 100; y < height - 60; y += 24)
        painter.drawText(
            40, y,
            QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 ondrava %1")
                .arg(y));
    // The painter is ended before the raw scan-line writes below, so its drawing is finished
    // before the pixels are changed directly.
    painter.end();
    // Integer bounds, multiplied before dividing: at 3840 x 2160 the photo-like block covers rows
    // 600 to 1599 and columns 2000 to 3599.
    for (int y = height * 5 / 18; y < height * 40 / 54; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Each channel mixes x and y differently, so the block has many distinct colours; at x =
        // 2000, y = 600 red is (6000 + 600) % 256 = 200.
        for (int x = width * 25 / 48; x < width * 15 / 16; ++x)
            row[x] = qRgb((x * 3 + y) % 256, (x ^ y) % 256, (x * y / 97) % 256);
    }
    return image;
}

// A window of flat panels and buttons with anti-aliased text and edges in several colours.
inline QImage flatUi(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(246, 245, 244));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A 48-row header, then a 220-column sidebar below it.
    painter.fillRect(0, 0, width, 48, QColor(53, 132, 228));
    painter.fillRect(0, 48, 220, height - 48, QColor(222, 221, 218));
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    const QColor inks[] = {QColor(36, 31, 49), QColor(192, 28, 40), QColor(38, 162, 105),
                           QColor(255, 255, 255)};
    for (int i = 0; i < 30; ++i) {
        // Index 3 is swapped for index 0, so the lines cycle through inks 0, 1, 2, 0. White is
        // then used only for button labels and never on the light ground.
        painter.setPen(inks[i % 4 == 3 ? 0 : i % 4]);
        // Anti-aliased Chinese and Latin glyphs blend each ink into the ground, which adds many
        // in-between colours.
        painter.drawText(240, 80 + i * 24, QStringLiteral("文件 编辑 视图 Settings — item %1: the quick brown fox").arg(i));
        painter.setPen(QColor(36, 31, 49));
        painter.drawText(16, 80 + i * 24, QStringLiteral("侧栏 %1").arg(i));
    }
    // Six rounded buttons at the right, 60 rows apart, alternating red and blue, each with a
    // centred white label.
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(i % 2 ? QColor(53, 132, 228) : QColor(224, 27, 36));
        // No pen, so only the brush fills the rounded shape and no outline colour is added.
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(width - 260, 80 + i * 60, 220, 40), 12, 12);
        painter.setPen(inks[3]);
        painter.drawText(QRectF(width - 260, 80 + i * 60, 220, 40), Qt::AlignCenter,
                         QStringLiteral("按钮 Button %1").arg(i));
    }
    // Eight anti-aliased ellipse outlines share a centre 140 rows above the bottom; the radii grow
    // by 14 and 9 at each step.
    painter.setPen(QPen(QColor(36, 31, 49), 1.5));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 8; ++i)
        painter.drawEllipse(QPointF(width / 2.0, height - 140.0), 20.0 + i * 14, 10.0 + i * 9);
    return image;
}

// Soft gradients across panels, as in themed title bars and backgrounds.
inline QImage gradients(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // No fill first: the four bands painted below cover the picture.
    QPainter painter(&image);
    const QColor stops[][2] = {{QColor(12, 40, 90), QColor(120, 190, 250)},
                               {QColor(250, 220, 180), QColor(200, 60, 40)},
                               {QColor(20, 20, 20), QColor(235, 235, 235)},
                               {QColor(60, 160, 80), QColor(240, 240, 120)}};
    for (int i = 0; i < 4; ++i) {
        const QRect band(0, i * height / 4, width, height / 4);
        // Even bands shade from left to right, odd bands diagonally towards the bottom-right
        // corner.
        QLinearGradient g(band.topLeft(), i % 2 ? band.bottomRight() : band.topRight());
        g.setColorAt(0, stops[i][0]);
        g.setColorAt(1, stops[i][1]);
        painter.fillRect(band, g);
    }
    return image;
}

// Smooth shapes with fine grain: what a photograph in a screenshot looks like.
inline QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed, so the grain is the same on every call.
    quint32 seed = 99;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A linear congruential step on 32-bit unsigned wrap-around.
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the grain runs from -4 to 3.
            const int grain = int(seed >> 29) - 4;
            const double u = x / double(width), v = y / double(height);
            // Smooth sine and cosine fields of u and v; at u = v = 0, red is 128 plus the grain.
            const int r = int(128 + 100 * std::sin(6 * u + 2 * v)) + grain;
            const int g = int(110 + 90 * std::sin(4 * v - 3 * u + 1)) + grain;
            const int b = int(120 + 80 * std::cos(5 * u * v + 2 * u)) + grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// Flat panels and aliased text in eight colours, as a plain theme or a terminal shows them.
inline QImage eightColours(int width, int height)
{
    // Index 0 is the page, 1 the title bar, 2 the sidebar, and 3 to 7 the text inks.
    const QColor colours[8] = {QColor(255, 255, 255), QColor(32, 74, 135), QColor(238, 238, 236),
                               QColor(0, 0, 0),       QColor(204, 0, 0),   QColor(78, 154, 6),
                               QColor(196, 160, 0),   QColor(117, 80, 123)};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colours[0]);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 40, colours[1]);
    painter.fillRect(0, 40, 200, height - 40, colours[2]);
    QFont font = painter.font();
    font.setPixelSize(14);
    // Aliased glyphs add no blended edge pixels, so the text keeps the exact ink colours.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    // Lines every 22 rows for as long as the baseline stays inside the picture.
    for (int i = 0; 70 + i * 22 < height; ++i) {
        // The main text cycles through inks 3 to 7; the sidebar labels are always ink 3.
        painter.setPen(colours[3 + i % 5]);
        painter.drawText(220, 70 + i * 22,
                         QStringLiteral("$ make -j2 && ./run --line %1 # the quick brown fox").arg(i));
        painter.setPen(colours[3]);
        painter.drawText(16, 70 + i * 22, QStringLiteral("folder %1").arg(i));
    }
    return image;
}

// The pictures PNG files are measured and tested on: the README's screenshots (from the folder
// `readme`), UI-like, photo-like and eight-colour full HD screens, and a 4K desktop.
inline std::vector<std::pair<QString, QImage>> pngCorpus(const QString &readme)
{
    std::vector<std::pair<QString, QImage>> corpus;
    // The README screenshots are converted to RGB32, so colourCount and psnr read them like the
    // generated pictures.
    for (const char *name : {"editor", "frame", "ocr", "options", "selection"})
        corpus.emplace_back(
            QStringLiteral("%1.png").arg(QLatin1String(name)),
            QImage(readme + QStringLiteral("/%1.png").arg(QLatin1String(name)))
                .convertToFormat(QImage::Format_RGB32));
    corpus.emplace_back(QStringLiteral("UI-like 1920x1080"), flatUi(1920, 1080));
    corpus.emplace_back(QStringLiteral("photo-like 1920x1080"), photoLike(1920, 1080));
    corpus.emplace_back(QStringLiteral("8 colours 1920x1080"), eightColours(1920, 1080));
    corpus.emplace_back(QStringLiteral("desktop 3840x2160"), desktop(3840, 2160));
    return corpus;
}

// The set the GIF benchmark and its test use: each has more than 256 colours.
inline std::vector<std::pair<QString, QImage>> manyColours()
{
    // All three are 1280 x 800.
    return {{QStringLiteral("flat UI, anti-aliased text"), flatUi(1280, 800)},
            {QStringLiteral("gradients"), gradients(1280, 800)},
            {QStringLiteral("photo-like"), photoLike(1280, 800)}};
}

// Counts distinct colours by putting every pixel into a set.
inline qsizetype colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            colours.insert(row[x] | 0xFF000000u);
    }
    return colours.size();
}

// Peak signal-to-noise ratio of `b` against `a` over red, green and blue, in dB; 99 when equal.
inline double psnr(const QImage &a, const QImage &b)
{
    // Pictures of different sizes score 0, the worst result.
    if (a.size() != b.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d[3] = {qRed(p[x]) - qRed(q[x]), qGreen(p[x]) - qGreen(q[x]),
                              qBlue(p[x]) - qBlue(q[x])};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    }
    // The mean squared error per channel, over all three channels of every pixel.
    const double mse = sum / (3.0 * a.width() * a.height());
    // An MSE of 1 gives 10 log10(65025), about 48.1 dB. Equal pictures give 99 instead of dividing
    // by zero.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace Screenshots
