#include "browser/ThumbnailLoader.h"

#include "browser/ExifThumbnail.h"

#include "codec/Codec.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/Crde96.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace browser {

using platform::ThumbnailSize;

namespace {

// The decode as 32-bit pixels, converted on this thread. Qt converts pictures of this size in
// segments on its global pool and waits for them, which on a busy machine leaves the workers
// idle for whole scheduler slices.
QImage toRgb32(const QImage& image)
{
    if (image.format() != QImage::Format_RGB888)
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* s = image.constScanLine(y);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x, s += 3)
            d[x] = qRgb(s[0], s[1], s[2]);
    }
    return out;
}

} // namespace

TThumbnailLoader::TThumbnailLoader(platform::TThumbnailCache cache, QObject* parent)
    : QObject(parent), cache_(std::move(cache)), maxWorkers_(std::max(1, QThread::idealThreadCount()))
{
    pool_.setMaxThreadCount(maxWorkers_);
}

TThumbnailLoader::~TThumbnailLoader()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    pool_.waitForDone();
}

bool TThumbnailLoader::Thumbnailable(const QString& path)
{
    using namespace imaging;
    switch (KindFromExtension(QFileInfo(path).suffix())) {
    case ikBmp:
    case ikGif:
    case ikJpg:
    case ikPng:
    case ikPcx:
    case ikTif:
    case ikTga:
    case ikPcd: return true;
    default: return false;
    }
}

void TThumbnailLoader::setThreadCount(int count)
{
    std::lock_guard lock(mutex_);
    maxWorkers_ = std::max(1, count);
    pool_.setMaxThreadCount(maxWorkers_);
}

void TThumbnailLoader::setWanted(const QStringList& paths, ThumbnailSize size)
{
    std::lock_guard lock(mutex_);
    waiting_.clear();
    for (const QString& p : paths)
        if (!running_.count(p))
            waiting_.push_back({p, size});
    const int more = std::min<int>(maxWorkers_ - workers_, int(waiting_.size()));
    for (int i = 0; i < more; ++i) {
        ++workers_;
        pool_.start([this] { drain(); });
    }
}

bool TThumbnailLoader::waitForIdle(int ms)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return workers_ == 0 && waiting_.empty(); });
}

void TThumbnailLoader::drain()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || waiting_.empty()) {
                --workers_;
                idle_.notify_all();
                return;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
            running_.insert(job.path);
        }
        bool decoded = false;
        const QImage thumb = Make(cache_, job.path, job.size, &decoded);
        if (decoded)
            ++decodes_;
        {
            std::lock_guard lock(mutex_);
            running_.erase(job.path);
        }
        // Emitted on the loader's thread; dropped when the loader has gone meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, path = job.path, thumb, size = int(job.size)] {
                if (thumb.isNull())
                    emit thumbnailFailed(path);
                else
                    emit thumbnailReady(path, thumb, size);
            },
            Qt::QueuedConnection);
    }
}

QImage TThumbnailLoader::EmbeddedThumbnail(const QString& path)
{
    if (imaging::KindFromExtension(QFileInfo(path).suffix()) != imaging::ikJpg)
        return {};
    const QByteArray bytes = ExifThumbnailOf(path);
    if (bytes.isEmpty())
        return {};
    const QImage small = QImage::fromData(bytes, "JPEG");
    imaging::TImageInfo info;
    if (small.isNull() || !imaging::QueryImageInfo(path, info) || info.Width <= 0 || info.Height <= 0)
        return {};
    // Big enough for the normal size, and the photo's own shape: a camera that pads its
    // thumbnail with bars, or one left over from before an edit, does not serve.
    const int px = platform::ThumbnailPixels(ThumbnailSize::Normal);
    const double shape = double(small.width()) / small.height();
    const double photo = double(info.Width) / info.Height;
    if (std::max(small.width(), small.height()) < px || std::abs(shape - photo) > 0.02 * photo)
        return {};
    return small.convertToFormat(QImage::Format_RGB32);
}

QImage TThumbnailLoader::Make(const platform::TThumbnailCache& cache, const QString& path, ThumbnailSize size,
                              bool* decoded)
{
    const platform::TThumbnailSource src = platform::TThumbnailCache::Source(path);
    if (!src.exists)
        return {};
    QImage thumb = cache.lookup(src, size);
    if (!thumb.isNull())
        return thumb;
    // Another program may have made only the large one: it serves the normal size too.
    if (size == ThumbnailSize::Normal) {
        thumb = cache.lookup(src, ThumbnailSize::Large);
        if (!thumb.isNull())
            return platform::TThumbnailCache::Scaled(thumb, size);
    }
    if (cache.hasFailed(src) || !Thumbnailable(path))
        return {};
    if (decoded)
        *decoded = true;
    if (size == ThumbnailSize::Normal) {
        const QImage embedded = EmbeddedThumbnail(path);
        if (!embedded.isNull()) {
            QImage normal = platform::TThumbnailCache::Scaled(embedded, size);
            cache.store(src, size, normal);
            return normal;
        }
    }
    // A reduced decode that still covers the largest size: JPEG decodes at 1/2 to 1/8 of it.
    codec::ReadContext ctx;
    ctx.fitWidth = ctx.fitHeight = platform::ThumbnailPixels(ThumbnailSize::Large);
    codec::Bitmap bitmap;
    QString error;
    if (!imaging::ReadImage(path, bitmap, false, 0, error, &ctx)) {
        cache.storeFailure(src);
        return {};
    }
    const QImage full = toRgb32(imaging::ImageOfBitmap(bitmap));
    if (full.isNull()) {
        cache.storeFailure(src);
        return {};
    }
    // Both sizes from one decode: the other is wanted as soon as the user zooms.
    QImage large = platform::TThumbnailCache::Scaled(full, ThumbnailSize::Large);
    QImage normal = platform::TThumbnailCache::Scaled(large, ThumbnailSize::Normal);
    // A cache that cannot be written (read-only home) still gives the thumbnail for this run.
    cache.store(src, ThumbnailSize::Large, large);
    cache.store(src, ThumbnailSize::Normal, normal);
    return size == ThumbnailSize::Large ? large : normal;
}

} // namespace browser
