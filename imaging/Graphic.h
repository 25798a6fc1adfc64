#pragma once
// One graphic that a picture holder can hold: a bitmap, an icon, a metafile or a GIF image.
// Each kind knows its size and draws itself stretched into a rectangle; the holder owns it and
// hears of its changes through onChanged.
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QRgb>

#include <functional>
#include <memory>

namespace imaging {

// Animation: an animated picture of a format other than GIF (WebP, JPEG XL).
enum class GraphicKind { Bitmap, Icon, Metafile, Gif, Animation };

class Graphic {
public:
    virtual ~Graphic() = default;

    virtual GraphicKind kind() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool empty() const { return width() <= 0 || height() <= 0; }
    virtual QList<QRgb> palette() const { return {}; }
    virtual bool transparent() const { return transparent_; }
    virtual void setTransparent(bool on)
    {
        if (on != transparent_) {
            transparent_ = on;
            changed();
        }
    }
    // Stretch-draws the whole graphic into target.
    virtual void draw(QPainter& painter, const QRectF& target) const = 0;
    virtual std::unique_ptr<Graphic> clone() const = 0;

    // Set by the holder; called after any change of what the graphic shows.
    std::function<void()> onChanged;

protected:
    void changed() const
    {
        if (onChanged)
            onChanged();
    }
    bool transparent_ = false;
};

} // namespace imaging
