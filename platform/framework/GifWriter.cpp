/*
 * Writes one image as a single-frame GIF to a QIODevice through giflib. First the image is reduced
 * to at most 256 palette entries. A picture with that few colours keeps them exactly; otherwise
 * libimagequant picks a palette and remaps the image with dithering. Either way the result is one
 * palette index per pixel, in row order. The palette is padded with black to a power of two and
 * becomes the global colour map, and the rows are then written one at a time. A callback hands
 * giflib's bytes to the device.
 */
#include "GifWriter.h"

#include <QHash>
#include <QIODevice>
#include <gif_lib.h>
#include <libimagequant.h>
#include <memory>
#include <vector>

namespace {

// giflib's output callback: UserData is the device given to EGifOpen, and the count the device
// reports written is returned.
int writeToDevice(GifFileType *gif, const GifByteType *bytes, int count)
{
    return int(static_cast<QIODevice *>(gif->UserData)
                   ->write(reinterpret_cast<const char *>(bytes), count));
}

// The picture's own colours, if there are at most 256.
bool exactPalette(const QImage &image, std::vector<QRgb> &palette,
                  std::vector<GifByteType> &indices)
{
    QHash<QRgb, int> index;
    indices.resize(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is dropped, so only the RGB value chooses a palette entry.
            const QRgb c = row[x] & 0x00FFFFFFu;
            auto found = index.constFind(c);
            if (found == index.constEnd()) {
                // A 257th distinct colour abandons the exact palette; the entries gathered so far
                // stay for the caller to clear.
                if (index.size() == 256)
                    return false;
                found = index.insert(c, int(palette.size()));
                palette.push_back(c);
            }
            indices[size_t(y) * image.width() + x] = GifByteType(*found);
        }
    }
    return true;
}

// More than 256 colours: libimagequant chooses the palette and remaps with its dithering.
bool quantisedPalette(const QImage &image, std::vector<QRgb> &palette,
                      std::vector<GifByteType> &indices)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // The library is handed the pixels as one packed block, so lines with padding after them are
    // refused.
    if (rgba.isNull() || rgba.bytesPerLine() != qsizetype(rgba.width()) * 4)
        return false;
    // Deleters of our own: the library's functions carry attributes a template cannot keep.
    const auto destroyAttr = [](liq_attr *a) { liq_attr_destroy(a); };
    const auto destroyImage = [](liq_image *i) { liq_image_destroy(i); };
    const auto destroyResult = [](liq_result *r) { liq_result_destroy(r); };
    const std::unique_ptr<liq_attr, decltype(destroyAttr)> attr(liq_attr_create(), destroyAttr);
    if (!attr)
        return false;
    const std::unique_ptr<liq_image, decltype(destroyImage)> input(
        liq_image_create_rgba(attr.get(), rgba.constBits(), rgba.width(), rgba.height(), 0),
        destroyImage);
    liq_result *quantised = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &quantised) != LIQ_OK)
        return false;
    const std::unique_ptr<liq_result, decltype(destroyResult)> result(quantised, destroyResult);
    // Full dithering, applied by the remap that follows.
    liq_set_dithering_level(result.get(), 1.0f);
    indices.resize(size_t(image.width()) * image.height());
    if (liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) !=
        LIQ_OK)
        return false;
    // The palette is read after remapping, once the remap has settled it.
    const liq_palette *colours = liq_get_palette(result.get());
    palette.clear();
    for (unsigned i = 0; i < colours->count; ++i)
        palette.push_back(qRgb(colours->entries[i].r, colours->entries[i].g, colours->entries[i].b));
    return true;
}

} // namespace

bool GifWriter::write(const QImage &source, QIODevice *device)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // GIF stores width and height in 16 bits, hence the 65535 limit.
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return false;
    std::vector<QRgb> palette;
    std::vector<GifByteType> indices;
    if (!exactPalette(image, palette, indices)) {
        palette.clear();
        if (!quantisedPalette(image, palette, indices))
            return false;
    }
    int bits = 1;
    // The smallest bit count, at least 1, whose power of two holds the palette: 2 colours give 1
    // bit, 3 or 4 give 2, 200 give 8.
    while ((1 << bits) < int(palette.size()))
        ++bits;
    // Entries past the palette, up to the power of two, stay black.
    std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                                  GifByteType(qBlue(palette[i]))};
    int error = 0;
    GifFileType *gif = EGifOpen(device, writeToDevice, &error);
    if (!gif)
        return false;
    ColorMapObject *map = GifMakeMapObject(1 << bits, colours.data());
    // One map serves as the screen's global colour map; the image descriptor has no map of its own
    // and is not interlaced. Each step runs only if the one before succeeded.
    bool ok = map &&
              EGifPutScreenDesc(gif, image.width(), image.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * image.width(), image.width()) == GIF_OK;
    GifFreeMapObject(map);
    // The file is closed even after a failed step, so the handle is released on every path;
    // success needs both the writes and the close.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}
