#pragma once
// What a picture panel shows: at most one graphic (bitmap, icon, metafile or GIF image), owned
// here. Every change of the graphic, or inside it, is announced by changed(); the panel's
// PictureChanged hears it. Assigning one holder to another copies the graphic.
#include "imaging/Graphic.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace imaging {

class BitmapGraphic;

class PictureHolder : public QObject {
    Q_OBJECT
public:
    explicit PictureHolder(QObject* parent = nullptr);
    ~PictureHolder() override;
    PictureHolder(const PictureHolder&) = delete;
    PictureHolder& operator=(const PictureHolder& source);

    // Copies source's graphic (or empties this holder when source holds none).
    void assign(const PictureHolder& source);
    // Takes the graphic; null empties the holder.
    void setGraphic(std::unique_ptr<Graphic> graphic);
    void clear();

    Graphic* graphic() const { return graphic_.get(); }
    BitmapGraphic* bitmap() const; // the graphic when it is a bitmap, else null
    bool hasGraphic() const { return graphic_ != nullptr; }

    int width() const;
    int height() const;
    bool empty() const;
    QList<QRgb> palette() const;
    bool transparent() const;
    void setTransparent(bool on);
    void draw(QPainter& painter, const QRectF& target) const;

    // A number that differs after every change of the graphic, unique across holders, so that
    // caches of what the graphic looks like can tell when they are stale.
    std::uint64_t generation() const { return generation_; }

signals:
    void changed();

private:
    void notify();

    std::unique_ptr<Graphic> graphic_;
    std::uint64_t generation_ = 0;
};

} // namespace imaging
