#include "imaging/BitmapGraphic.h"

#include "imaging/ScaleCache.h"

#include <cmath>
#include <cstring>

namespace imaging {

namespace {

QList<QRgb> ColorTable(const codec::Bitmap& bmp, qsizetype entries)
{
    QList<QRgb> table;
    table.reserve(entries);
    for (std::uint32_t c : bmp.palette) {
        if (table.size() == entries)
            break;
        table.append(0xFF000000u | c);
    }
    if (bmp.palette.empty() && entries == 2)
        table = {0xFF000000u, 0xFFFFFFFFu};
    else if (bmp.palette.empty())
        for (qsizetype i = 0; i < entries; ++i)
            table.append(
                qRgb(int(i * 255 / (entries - 1)), int(i * 255 / (entries - 1)), int(i * 255 / (entries - 1))));
    // Indices beyond a short palette show black rather than read past the table.
    while (table.size() < entries)
        table.append(0xFF000000u);
    return table;
}

} // namespace

QImage ImageOfBitmap(const codec::Bitmap& bmp)
{
    if (bmp.empty() || bmp.stride < codec::Bitmap::strideFor(bmp.width, bmp.bits) || bmp.stride % 4 != 0 ||
        bmp.pixels.size() < std::size_t(bmp.stride) * std::size_t(bmp.height))
        return {};
    const uchar* data = bmp.pixels.data();
    switch (bmp.bits) {
    case 1: {
        QImage img(data, bmp.width, bmp.height, bmp.stride, QImage::Format_Mono);
        img.setColorTable(ColorTable(bmp, 2));
        return img;
    }
    case 8: {
        QImage img(data, bmp.width, bmp.height, bmp.stride, QImage::Format_Indexed8);
        img.setColorTable(ColorTable(bmp, 256));
        return img;
    }
    case 24: return QImage(data, bmp.width, bmp.height, bmp.stride, QImage::Format_RGB888);
    case 4: {
        // Qt has no 4-bit format: spread the nibbles to bytes once.
        QImage img(bmp.width, bmp.height, QImage::Format_Indexed8);
        if (img.isNull())
            return {};
        img.setColorTable(ColorTable(bmp, 16));
        for (int y = 0; y < bmp.height; ++y) {
            const std::uint8_t* in = bmp.row(y);
            uchar* out = img.scanLine(y);
            for (int x = 0; x < bmp.width; ++x)
                out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
        }
        return img;
    }
    default: return {};
    }
}

BitmapGraphic::BitmapGraphic() : bitmap_(std::make_shared<codec::Bitmap>()) {}

BitmapGraphic::BitmapGraphic(codec::Bitmap bitmap) : bitmap_(std::make_shared<codec::Bitmap>(std::move(bitmap))) {}

std::unique_ptr<BitmapGraphic> BitmapGraphic::fromImage(const QImage& image)
{
    codec::Bitmap bmp;
    if (!image.isNull()) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        if (!rgb.isNull() && bmp.allocate(rgb.width(), rgb.height(), 24)) {
            const std::size_t bytes = std::size_t(rgb.width()) * 3;
            for (int y = 0; y < rgb.height(); ++y)
                std::memcpy(bmp.row(y), rgb.constScanLine(y), bytes);
        }
    }
    return std::make_unique<BitmapGraphic>(std::move(bmp));
}

int BitmapGraphic::width() const
{
    if (bitmap_->empty())
        return 0;
    return bitmap_->fullWidth > 0 && bitmap_->fullHeight > 0 ? bitmap_->fullWidth : bitmap_->width;
}

int BitmapGraphic::height() const
{
    if (bitmap_->empty())
        return 0;
    return bitmap_->fullWidth > 0 && bitmap_->fullHeight > 0 ? bitmap_->fullHeight : bitmap_->height;
}

bool BitmapGraphic::empty() const { return image().isNull(); }

QSize BitmapGraphic::pixelSize() const
{
    return bitmap_->empty() ? QSize(0, 0) : QSize(bitmap_->width, bitmap_->height);
}

QList<QRgb> BitmapGraphic::palette() const
{
    QList<QRgb> out;
    for (std::uint32_t c : bitmap_->palette)
        out.append(0xFF000000u | c);
    return out;
}

const QImage& BitmapGraphic::image() const
{
    if (image_.isNull() && !bitmap_->empty())
        image_ = ImageOfBitmap(*bitmap_);
    return image_;
}

void BitmapGraphic::draw(QPainter& painter, const QRectF& target) const
{
    const QImage& img = image();
    if (img.isNull() || target.isEmpty())
        return;
    const QTransform& t = painter.deviceTransform();
    const QSize device(int(std::lround(target.width() * std::hypot(t.m11(), t.m12()))),
                       int(std::lround(target.height() * std::hypot(t.m21(), t.m22()))));
    painter.save();
    if (!device.isEmpty() && (device.width() < img.width() || device.height() < img.height())) {
        // Shrinking: average the pixels, then place the result 1:1 on the device.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, SmoothScaled(img, device));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, img);
    }
    painter.restore();
}

std::unique_ptr<Graphic> BitmapGraphic::clone() const
{
    auto copy = std::make_unique<BitmapGraphic>();
    copy->bitmap_ = bitmap_; // shared until either side is edited
    copy->transparent_ = transparent_;
    return copy;
}

void BitmapGraphic::setBitmap(codec::Bitmap bitmap)
{
    bitmap_ = std::make_shared<codec::Bitmap>(std::move(bitmap));
    image_ = QImage();
    changed();
}

void BitmapGraphic::detach()
{
    if (bitmap_.use_count() > 1)
        bitmap_ = std::make_shared<codec::Bitmap>(*bitmap_);
    image_ = QImage();
}

} // namespace imaging
