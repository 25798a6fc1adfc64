#pragma once
// The graphic over a codec bitmap. Its pixels are shown through a QImage that wraps the bitmap's
// memory where Qt has the format (1, 8 and 24 bits), so a large picture is never copied to be
// drawn. Copies share the pixels until one of them is edited.
//
// A reader may have decoded a reduced size (fullWidth/fullHeight set): the graphic then reports
// the full size, so that every geometry treats it as the whole picture, and draws from the
// reduced pixels.
#include "codec/Bitmap.h"
#include "imaging/Graphic.h"

#include <QImage>

#include <memory>

namespace imaging {

class BitmapGraphic : public Graphic {
public:
    BitmapGraphic();
    explicit BitmapGraphic(codec::Bitmap bitmap);
    // A 24-bit bitmap with the pixels of image (alpha dropped).
    static std::unique_ptr<BitmapGraphic> fromImage(const QImage& image);

    GraphicKind kind() const override { return GraphicKind::Bitmap; }
    int width() const override;
    int height() const override;
    bool empty() const override;
    QList<QRgb> palette() const override;
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    const codec::Bitmap& bitmap() const { return *bitmap_; }
    void setBitmap(codec::Bitmap bitmap);
    // Edits the bitmap in place (a turn, a flip); the change is announced afterwards.
    template <class F> void edit(F&& change)
    {
        detach();
        change(*bitmap_);
        image_ = QImage();
        changed();
    }

    // The size of the pixels held; smaller than width() x height() when the reader reduced it.
    QSize pixelSize() const;
    bool reduced() const { return pixelSize() != QSize(width(), height()); }

    // The pixels as a QImage that shares the bitmap's memory (4 bits: expanded once to 8).
    // Valid until the bitmap changes; its cacheKey() is stable until then.
    const QImage& image() const;

private:
    void detach();

    std::shared_ptr<codec::Bitmap> bitmap_;
    mutable QImage image_;
};

// An image wrapping or converting bitmap; null for an empty or malformed bitmap.
QImage ImageOfBitmap(const codec::Bitmap& bitmap);

} // namespace imaging
