// Bitmap output of the metafile device context: stretched DIBs under the raster operations the
// raster engine has, alpha blending, colour-keyed copies and pattern fills.
#include "imaging/MetafileDc.h"

#include <algorithm>
#include <cmath>

namespace imaging::gdi {

// Bitmaps ------------------------------------------------------------------------------------

// Maps the source rectangle of an image onto the destination (logical units), then to the
// target; negative destination sizes mirror.
QTransform Dc::placement(const QRectF& dest, const QRectF& source) const
{
    const double sx = dest.width() / source.width(), sy = dest.height() / source.height();
    return QTransform(sx, 0, 0, sy, dest.x() - source.x() * sx, dest.y() - source.y() * sy) * logicalToTarget();
}

void Dc::stretchBlt(const QRectF& dest, const QImage& imageIn, const QRectF& source, std::uint32_t rop)
{
    const int code = ropCode(rop);
    if (imageIn.isNull() || code == 0xAA)
        return;
    if (code == 0xF0 || code == 0x5A || code == 0x55 || code == 0x00 || code == 0xFF) {
        patBlt(dest, rop);
        return;
    }
    if (source.width() == 0 || source.height() == 0)
        return;
    const QTransform m = placement(dest, source);
    if (!finite(m) || !sane(m.mapRect(source)))
        return;
    QImage image = imageIn;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (useRasterOps()) {
        switch (code) {
        case 0x88: mode = QPainter::RasterOp_SourceAndDestination; break;
        case 0xEE: mode = QPainter::RasterOp_SourceOrDestination; break;
        case 0x66: mode = QPainter::RasterOp_SourceXorDestination; break;
        case 0x44: mode = QPainter::RasterOp_SourceAndNotDestination; break;
        case 0x11: mode = QPainter::RasterOp_NotSourceAndNotDestination; break;
        case 0xBB: mode = QPainter::RasterOp_NotSourceOrDestination; break;
        default: break;
        }
    }
    if (code == 0x33)
        image.invertPixels();
    if (mode != QPainter::CompositionMode_SourceOver)
        image = image.convertToFormat(QImage::Format_RGB32);
    p_.setTransform(m);
    p_.setCompositionMode(mode);
    const bool shrinking = std::abs(m.m11()) < 1 || std::abs(m.m22()) < 1;
    p_.setRenderHint(QPainter::SmoothPixmapTransform, shrinking);
    p_.drawImage(source.topLeft(), image, source);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setTransform(QTransform());
}

void Dc::alphaBlend(const QRectF& dest, const QImage& imageIn, const QRectF& source, int constantAlpha, bool perPixel)
{
    if (imageIn.isNull() || source.width() == 0 || source.height() == 0)
        return;
    QImage image = imageIn;
    if (perPixel) {
        // The source holds premultiplied alpha in its fourth byte.
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QTransform m = placement(dest, source);
    if (!finite(m) || !sane(m.mapRect(source)))
        return;
    p_.setTransform(m);
    p_.setOpacity(std::clamp(constantAlpha, 0, 255) / 255.0);
    p_.drawImage(source.topLeft(), image, source);
    p_.setOpacity(1);
    p_.setTransform(QTransform());
}

void Dc::transparentBlt(const QRectF& dest, const QImage& imageIn, const QRectF& source, QRgb key)
{
    QImage image = imageIn.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                row[x] = 0;
    }
    stretchBlt(dest, image, source, SRCCOPY);
}

void Dc::patBlt(const QRectF& dest, std::uint32_t rop)
{
    if (inPath_)
        return;
    const QTransform t = logicalToTarget();
    if (!sane(t.mapRect(dest.normalized())))
        return;
    const int code = ropCode(rop);
    p_.setTransform(t);
    const QRectF r = dest.normalized();
    switch (code) {
    case 0x00: p_.fillRect(r, Qt::black); break;
    case 0xFF: p_.fillRect(r, Qt::white); break;
    case 0x55:
        if (useRasterOps()) {
            p_.setCompositionMode(QPainter::RasterOp_NotDestination);
            p_.fillRect(r, Qt::black);
        }
        break;
    case 0x5A:
        if (state_.brush.brushStyle != BS_NULL && useRasterOps()) {
            p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p_.fillRect(r, makeBrush(state_.brush));
        }
        break;
    case 0xAA: break;
    default:
        if (state_.brush.brushStyle != BS_NULL)
            p_.fillRect(r, makeBrush(state_.brush));
        break;
    }
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setTransform(QTransform());
}

} // namespace imaging::gdi
