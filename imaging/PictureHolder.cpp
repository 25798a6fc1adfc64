#include "imaging/PictureHolder.h"

#include "imaging/BitmapGraphic.h"

#include <atomic>

namespace imaging {

namespace {
std::uint64_t NextGeneration()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
} // namespace

PictureHolder::PictureHolder(QObject* parent) : QObject(parent), generation_(NextGeneration()) {}

PictureHolder::~PictureHolder()
{
    if (graphic_)
        graphic_->onChanged = nullptr;
}

PictureHolder& PictureHolder::operator=(const PictureHolder& source)
{
    assign(source);
    return *this;
}

void PictureHolder::assign(const PictureHolder& source)
{
    if (&source == this)
        return;
    setGraphic(source.graphic_ ? source.graphic_->clone() : nullptr);
}

void PictureHolder::setGraphic(std::unique_ptr<Graphic> graphic)
{
    if (graphic_)
        graphic_->onChanged = nullptr;
    graphic_ = std::move(graphic);
    if (graphic_)
        graphic_->onChanged = [this] { notify(); };
    notify();
}

void PictureHolder::clear() { setGraphic(nullptr); }

BitmapGraphic* PictureHolder::bitmap() const { return dynamic_cast<BitmapGraphic*>(graphic_.get()); }

int PictureHolder::width() const { return graphic_ ? graphic_->width() : 0; }

int PictureHolder::height() const { return graphic_ ? graphic_->height() : 0; }

bool PictureHolder::empty() const { return !graphic_ || graphic_->empty(); }

QList<QRgb> PictureHolder::palette() const { return graphic_ ? graphic_->palette() : QList<QRgb>{}; }

bool PictureHolder::transparent() const { return graphic_ && graphic_->transparent(); }

void PictureHolder::setTransparent(bool on)
{
    if (graphic_)
        graphic_->setTransparent(on);
}

void PictureHolder::draw(QPainter& painter, const QRectF& target) const
{
    if (graphic_ && !graphic_->empty())
        graphic_->draw(painter, target);
}

void PictureHolder::notify()
{
    generation_ = NextGeneration();
    emit changed();
}

} // namespace imaging
