#include "imaging/RegionView.h"

#include "codec/Region.h"
#include "imaging/Crde96.h"
#include "imaging/ImgPanel.h"

#include <QFile>

#include <cstring>

namespace imaging {

namespace {

// The most a part may hold (48 MB at 24 bits): a view zoomed out far enough to show more
// stays with the reduced picture, which is as sharp as the screen then.
constexpr qint64 kMostPixels = 4096 * 4096;

qint64 pixels(QRect r) { return qint64(r.width()) * r.height(); }

// Around the part shown, half a view each way where that stays within the bound, so that
// scrolling a little needs no read.
QRect withMargin(QRect area, int width, int height)
{
    const int mx = area.width() / 2, my = area.height() / 2;
    const QRect wide = area.adjusted(-mx, -my, mx, my) & QRect(0, 0, width, height);
    return pixels(wide) <= kMostPixels ? wide : area;
}

QImage toImage(const codec::Bitmap& bmp)
{
    QImage image(bmp.width, bmp.height, QImage::Format_RGB888);
    for (int y = 0; y < bmp.height; ++y)
        std::memcpy(image.scanLine(y), bmp.row(y), static_cast<std::size_t>(bmp.width) * 3);
    return image;
}

} // namespace

TRegionLoader::TRegionLoader(TCustomSpecImagePanel* panel, std::function<Source()> source, QObject* parent)
    : QObject(parent), panel_(panel), source_(std::move(source))
{
    connect(panel_, &TCustomSpecImagePanel::DetailNeeded, this, &TRegionLoader::Request, Qt::QueuedConnection);
}

TRegionLoader::~TRegionLoader()
{
    if (cancel_)
        cancel_->store(true);
    if (running_.valid())
        running_.wait();
}

void TRegionLoader::Request(QRect area)
{
    const BitmapGraphic* shown = panel_->Picture().bitmap();
    if (!shown || !shown->reduced() || area.isEmpty() || !codec::needsRegionReads(shown->width(), shown->height()))
        return;
    if (panel_->DetailArea().contains(area) || pixels(area) > kMostPixels)
        return;
    const Source source = source_ ? source_() : Source{};
    if (source.path.isEmpty())
        return;
    pending_ = Job{source, withMargin(area, shown->width(), shown->height()), panel_->Picture().generation(),
                   panel_->Color().rgb() | 0xFF000000u};
    // The read under way is for a part no longer shown: it stops at its next row.
    if (running_.valid()) {
        if (!cancel_->load() && current_.generation == pending_->generation && current_.area.contains(area))
            pending_.reset(); // it will cover this part too
        else if (cancel_)
            cancel_->store(true);
        return;
    }
    StartNext();
}

void TRegionLoader::StartNext()
{
    if (!pending_)
        return;
    current_ = *pending_;
    pending_.reset();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const Job job = current_;
    const std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    running_ = std::async(std::launch::async, [this, job, cancel] {
        codec::Area area{job.area.x(), job.area.y(), job.area.width(), job.area.height()};
        codec::Bitmap part;
        codec::ReadContext ctx;
        ctx.background = job.background;
        ApplyDisplayColours(ctx); // the parts in the colours of the reduced view around them
        const QByteArray path = QFile::encodeName(job.source.path);
        Result result;
        result.status = codec::readregion(path.constData(), job.source.page, area, part, &ctx, cancel.get());
        if (result.status == codec::kOk) {
            result.image = toImage(part);
            result.area = QRect(area.x, area.y, area.width, area.height);
        }
        // Queued: the destructor's wait comes first, so the call never reaches a dead object.
        QMetaObject::invokeMethod(this, &TRegionLoader::Finished, Qt::QueuedConnection);
        return result;
    });
}

void TRegionLoader::Finished()
{
    if (!running_.valid())
        return;
    // The read posted this call just before it returned its result: the future may not be ready
    // yet, and this call is the only one the read makes. Left here, the loader stayed busy for good
    // and no part was read again (the view at 100 % kept its blurred stand-in).
    const Result result = running_.get();
    const bool stopped = cancel_ && cancel_->load();
    if (!stopped && current_.generation == panel_->Picture().generation()) {
        if (result.status == codec::kOk)
            panel_->SetDetail(result.image, result.area);
        emit Read(result.area, result.status);
    }
    StartNext();
}

} // namespace imaging
