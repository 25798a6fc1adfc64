#pragma once
// Writes small GIF files for tests with giflib's encoder, so that each test states the frames,
// disposals and transparent indices it needs.
#include <QByteArray>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QList>

#include <gif_lib.h>

#include <vector>

namespace giffixture {

struct Frame {
    QRect rect;
    std::vector<GifPixelType> indices; // rect width * height; empty: all 0
    int disposal = 1;
    int transparent = -1;
    int delayCs = 10;
};

// Writes a GIF with a global colour table of palette (padded to a power of two); true on success.
inline bool write(const QString& path, int width, int height, const QList<QRgb>& palette,
                  const std::vector<Frame>& frames, int background = 0)
{
    int size = 2;
    while (size < palette.size())
        size *= 2;
    std::vector<GifColorType> colors(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < palette.size(); ++i)
        colors[static_cast<std::size_t>(i)] =
            GifColorType{static_cast<GifByteType>(qRed(palette[i])), static_cast<GifByteType>(qGreen(palette[i])),
                         static_cast<GifByteType>(qBlue(palette[i]))};
    ColorMapObject* map = GifMakeMapObject(size, colors.data());
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, background, map) == GIF_OK;
    for (const Frame& f : frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delayCs,
                                 f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
        ok = ok &&
             EGifPutImageDesc(gif, f.rect.x(), f.rect.y(), f.rect.width(), f.rect.height(), false, nullptr) == GIF_OK;
        std::vector<GifPixelType> pixels = f.indices;
        pixels.resize(static_cast<std::size_t>(f.rect.width()) * f.rect.height(), 0);
        for (int y = 0; ok && y < f.rect.height(); ++y)
            ok = EGifPutLine(gif, pixels.data() + static_cast<std::size_t>(y) * f.rect.width(), f.rect.width()) ==
                 GIF_OK;
    }
    ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

// One frame filled with a single index.
inline Frame solid(const QRect& rect, GifPixelType index, int disposal = 1, int transparent = -1, int delayCs = 10)
{
    Frame f;
    f.rect = rect;
    f.indices.assign(static_cast<std::size_t>(rect.width()) * rect.height(), index);
    f.disposal = disposal;
    f.transparent = transparent;
    f.delayCs = delayCs;
    return f;
}

} // namespace giffixture
