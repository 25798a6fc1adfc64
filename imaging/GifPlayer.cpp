#include "imaging/GifPlayer.h"

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

// Premultiplied p over the opaque colour c.
inline QRgb over(QRgb p, QRgb c)
{
    const std::uint32_t a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return c | 0xFF000000u;
    const std::uint32_t inv = 255 - a;
    std::uint32_t rb = (c & 0x00FF00FFu) * inv + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = (c & 0x0000FF00u) * inv + 0x00008000u;
    g = ((g + ((g >> 8) & 0x0000FF00u)) >> 8) & 0x0000FF00u;
    return (p + (rb | g)) | 0xFF000000u;
}

// Premultiplied pixels laid on the opaque colour c, in place. A GIF's are either transparent or
// opaque, which a select does; only a row with pixels in between is blended.
void layOnColor(QRgb* row, int n, QRgb c)
{
    bool between = false;
    for (int x = 0; x < n; ++x)
        between |= row[x] != 0 && row[x] < 0xFF000000u;
    if (!between) {
        for (int x = 0; x < n; ++x)
            row[x] = row[x] >= 0xFF000000u ? row[x] : c;
        return;
    }
    for (int x = 0; x < n; ++x)
        row[x] = over(row[x], c);
}

// The source pixel under the centre of each of n made pixels, from m.
std::vector<int> centres(int n, int m)
{
    std::vector<int> out(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        out[std::size_t(i)] = std::min(m - 1, int((std::int64_t(2 * i + 1) * m) / (2 * std::int64_t(n))));
    return out;
}

} // namespace

Sampling Sampling::of(QSize made, QSize canvas)
{
    Sampling out;
    out.xs = centres(made.width(), std::max(1, canvas.width()));
    out.ys = centres(made.height(), std::max(1, canvas.height()));
    for (int x = 0; x < made.width(); ++x) {
        if (x > 0 && out.xs[std::size_t(x)] == out.xs[std::size_t(x - 1)] + 1)
            ++out.runs.back()[2];
        else
            out.runs.push_back({x, out.xs[std::size_t(x)], 1});
    }
    // Runs only pay when they are long: a large enlargement has one a pixel.
    if (out.runs.size() * 4 > std::size_t(std::max(made.width(), 1)))
        out.runs.clear();
    return out;
}

void LayScaled(const QImage& canvas, QRect area, bool onColor, QRgb color, const Sampling& sampling, QImage& out)
{
    const std::vector<int>& xs = sampling.xs;
    const std::vector<int>& ys = sampling.ys;
    area &= canvas.rect();
    if (area.isEmpty() || out.isNull())
        return;
    // The made pixels whose source lies in area: the tables only grow, so these are ranges.
    const int x0 = int(std::lower_bound(xs.begin(), xs.end(), area.left()) - xs.begin());
    const int x1 = int(std::upper_bound(xs.begin(), xs.end(), area.right()) - xs.begin());
    const int y0 = int(std::lower_bound(ys.begin(), ys.end(), area.top()) - ys.begin());
    const int y1 = int(std::upper_bound(ys.begin(), ys.end(), area.bottom()) - ys.begin());
    if (x1 <= x0 || y1 <= y0)
        return;
    // A row of made pixels from a canvas row: runs of consecutive columns, else column by column;
    // then laid on the colour.
    const bool sameWidth = out.width() == canvas.width();
    const auto layRow = [&](const QRgb* src, QRgb* dst) {
        if (sameWidth) {
            std::memcpy(dst + x0, src + x0, std::size_t(x1 - x0) * sizeof(QRgb));
        } else if (!sampling.runs.empty()) {
            for (const auto& [start, from, length] : sampling.runs) {
                const int a = std::max(start, x0), b = std::min(start + length, x1);
                if (a < b)
                    std::memcpy(dst + a, src + from + (a - start), std::size_t(b - a) * sizeof(QRgb));
            }
        } else {
            const int* col = xs.data();
            for (int x = x0; x < x1; ++x)
                dst[x] = src[col[x]];
        }
        if (onColor) // else the canvas is opaque already: its own background and frames
            layOnColor(dst + x0, x1 - x0, color | 0xFF000000u);
    };
    for (int y = y0; y < y1; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (y > y0 && ys[std::size_t(y)] == ys[std::size_t(y - 1)]) { // enlarged: the row above again
            std::memcpy(dst + x0, reinterpret_cast<const QRgb*>(out.constScanLine(y - 1)) + x0,
                        std::size_t(x1 - x0) * sizeof(QRgb));
            continue;
        }
        layRow(reinterpret_cast<const QRgb*>(canvas.constScanLine(ys[std::size_t(y)])), dst);
    }
}

GifPlayer::GifPlayer(std::unique_ptr<GifComposer> composer) : composer_(std::move(composer))
{
    if (!composer_)
        composer_ = std::make_unique<GifComposer>();
    thread_ = std::thread([this] { run(); });
}

GifPlayer::~GifPlayer() { finish(); }

QSize GifPlayer::madeSize(QSize screen, QSize shown)
{
    if (shown.isEmpty() || std::int64_t(shown.width()) * shown.height() > kMaxShownPixels)
        return screen;
    return shown;
}

void GifPlayer::cancel()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        wish_ = nullptr;
    }
    wake_.notify_all();
    made_.notify_all();
}

std::unique_ptr<GifComposer> GifPlayer::finish()
{
    cancel();
    if (thread_.joinable())
        thread_.join();
    queue_.clear();
    pool_.clear();
    poolMade_.clear();
    setup_ = {};
    return std::move(composer_);
}

bool GifPlayer::onItsWay(int n) const
{
    if (n == taken_ || n == making_ || (queue_.size() < std::size_t(kAhead) && n == next_))
        return true;
    return std::any_of(queue_.begin(), queue_.end(), [n](const auto& f) { return f->index == n; });
}

void GifPlayer::play(Setup setup, int from)
{
    {
        const std::lock_guard lock(mutex_);
        if (stop_)
            return;
        if (setup == setup_ && serial_ > 0 && onItsWay(from))
            return;
        setup_ = std::move(setup);
        restartAt(from);
    }
    wake_.notify_all();
}

void GifPlayer::restartAt(int n)
{
    ++serial_;
    queue_.clear();
    next_ = n;
    taken_ = -1;
    making_ = -1; // what the worker makes now is dropped
}

std::uint64_t GifPlayer::setupSerial() const
{
    const std::lock_guard lock(mutex_);
    return serial_;
}

bool GifPlayer::ready(int n) const
{
    const std::lock_guard lock(mutex_);
    return std::any_of(queue_.begin(), queue_.end(), [n](const auto& f) { return f->index == n; });
}

std::shared_ptr<const GifPlayer::Frame> GifPlayer::take(int n)
{
    std::shared_ptr<const Frame> out;
    {
        const std::lock_guard lock(mutex_);
        const auto it = std::find_if(queue_.begin(), queue_.end(), [n](const auto& f) { return f->index == n; });
        if (it == queue_.end())
            return nullptr;
        out = *it;
        queue_.erase(queue_.begin(), it + 1);
        taken_ = n;
    }
    wake_.notify_all(); // room for the next
    return out;
}

std::shared_ptr<const GifPlayer::Frame> GifPlayer::wait(int n)
{
    std::unique_lock lock(mutex_);
    if (!setup_.source)
        return nullptr;
    if (!onItsWay(n) || n == taken_) {
        restartAt(n);
        wake_.notify_all();
    }
    made_.wait(lock, [&] {
        return stop_ || std::any_of(queue_.begin(), queue_.end(), [n](const auto& f) { return f->index == n; });
    });
    if (stop_)
        return nullptr;
    lock.unlock();
    return take(n);
}

void GifPlayer::whenReady(int n, std::function<void()> ready)
{
    std::unique_lock lock(mutex_);
    if (std::any_of(queue_.begin(), queue_.end(), [n](const auto& f) { return f->index == n; })) {
        lock.unlock();
        ready();
        return;
    }
    wishFor_ = n;
    wish_ = std::move(ready);
    if (!onItsWay(n) || n == taken_) { // something else waits in the queue: n is made now
        restartAt(n);
        lock.unlock();
        wake_.notify_all();
    }
}

void GifPlayer::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (setup_.source && queue_.size() < std::size_t(kAhead)); });
        if (stop_) {
            done_ = true;
            return;
        }
        const Setup setup = setup_;
        const std::uint64_t serial = serial_;
        const int k = next_;
        making_ = k;
        lock.unlock();
        std::shared_ptr<Frame> frame;
        try {
            frame = make(setup, k, serial);
        } catch (...) { // out of memory: the frame is shown in the panel's colour
            frame = std::make_shared<Frame>();
            frame->index = k;
            frame->setup = serial;
        }
        // Frames that decode slowly are decoded on the pool meanwhile; others when composed.
        if (setup.source->frameCount() > 1)
            composer_->decodeAhead(*setup.source, true);
        lock.lock();
        making_ = -1;
        if (serial != serial_)
            continue; // asked for something else meanwhile
        queue_.push_back(frame);
        const int count = std::max(1, setup.source->frameCount());
        next_ = (k + 1) % count;
        std::function<void()> wish;
        if (wish_ && wishFor_ == k)
            wish = std::move(wish_), wish_ = nullptr;
        made_.notify_all();
        if (wish) {
            lock.unlock();
            wish();
            lock.lock();
        }
    }
}

std::shared_ptr<GifPlayer::Frame> GifPlayer::make(const Setup& setup, int k, std::uint64_t serial)
{
    const AnimationSource& source = *setup.source;
    const QSize screen = source.screenSize();
    const QSize size = setup.size.isEmpty() ? screen : setup.size;
    if (poolSerial_ != serial || madeSize_ != size) {
        pool_.clear();
        poolMade_.clear();
        changes_.clear();
        poolSerial_ = serial;
        madeSize_ = size;
        sampling_ = Sampling::of(size, screen);
    }
    GifComposer::Options options;
    options.gifTransparent = setup.gifTransparent;
    options.windowColor = setup.windowColor;
    options.under = setup.color | 0xFF000000u; // a GIF's canvas is then opaque as it is composed
    const bool onColor = source.blendsAlpha();
    // Shown at its own size on an opaque canvas, the frame is the canvas itself: the composer
    // goes on with a buffer nobody holds, brought up to date where it is stale.
    const bool direct = size == screen && !onColor;
    const int before = composer_->composedFrame();
    const bool chained = !changes_.empty() && lastComposed_ == before && before >= 0;

    // A frame nobody holds any more is drawn into again: only what changed since it was made.
    std::shared_ptr<Frame> frame;
    QRect area(QPoint(0, 0), screen);
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (pool_[i].use_count() != 1)
            continue;
        frame = pool_[i];
        const std::uint64_t had = poolMade_[i];
        if (!changes_.empty() && had + 1 >= changes_.front().first) {
            area = QRect();
            for (const auto& [seq, rect] : changes_)
                if (seq > had)
                    area |= rect;
        }
        poolMade_[i] = seq_ + 1;
        // One is enough: any other nobody holds goes (a frame ahead is made while one shows).
        for (std::size_t j = pool_.size(); j-- > i + 1;) {
            if (pool_[j].use_count() == 1) {
                pool_.erase(pool_.begin() + std::ptrdiff_t(j));
                poolMade_.erase(poolMade_.begin() + std::ptrdiff_t(j));
            }
        }
        break;
    }
    if (!frame) {
        frame = std::make_shared<Frame>();
        if (!direct)
            frame->image = QImage(size, QImage::Format_RGB32);
        if (pool_.size() >= std::size_t(kAhead) + 3) { // someone keeps old frames: let them go with them
            pool_.erase(pool_.begin());
            poolMade_.erase(poolMade_.begin());
        }
        pool_.push_back(frame);
        poolMade_.push_back(seq_ + 1);
    }
    frame->index = k;
    frame->setup = serial;

    if (direct) {
        const QImage& current = composer_->canvas();
        QImage spare = std::move(frame->image);
        if (!current.isNull() && current.size() == screen && current.format() == QImage::Format_ARGB32_Premultiplied) {
            if (spare.size() != screen || spare.format() != current.format()) {
                spare = QImage(screen, current.format());
                area = current.rect();
            }
            // Playing on to a frame that starts afresh never reads the canvas as it was.
            if (chained && k == before + 1 && composer_->startsAfresh(source, k))
                area = QRect();
            area &= current.rect();
            for (int y = area.top(); !spare.isNull() && y <= area.bottom(); ++y)
                std::memcpy(reinterpret_cast<QRgb*>(spare.scanLine(y)) + area.left(),
                            reinterpret_cast<const QRgb*>(current.constScanLine(y)) + area.left(),
                            std::size_t(area.width()) * sizeof(QRgb));
            if (!spare.isNull())
                composer_->useCanvas(std::move(spare));
        }
    }
    const QImage& canvas = composer_->compose(source, k, options);
    lastComposed_ = composer_->composedFrame();
    // What changed on the canvas since the composition before: after a step on, the frame's
    // rectangle and the one the frame before cleared; anything else, all of it.
    QRect changed = canvas.rect();
    if (chained && before == k) {
        changed = QRect();
    } else if (chained && before == k - 1 && composer_->framesDrawn() == 1) {
        changed = source.frameRect(k);
        const FrameDisposal cleared = source.frameDisposal(before);
        if (cleared == FrameDisposal::RestoreBackground || cleared == FrameDisposal::RestorePrevious)
            changed |= source.frameRect(before);
        changed &= canvas.rect();
    }
    ++seq_;
    changes_.emplace_back(seq_, changed);
    while (changes_.size() > 16)
        changes_.pop_front();

    if (direct) {
        frame->image = canvas; // shared with the composer until the next frame gives it another
        return frame;
    }
    if (canvas.isNull() || frame->image.isNull()) { // out of memory: nothing to show but the colour
        frame->image.fill(setup.color);
        return frame;
    }
    area |= changed; // and what this composition changed
    LayScaled(canvas, area, onColor, setup.color, sampling_, frame->image);
    return frame;
}

} // namespace imaging
