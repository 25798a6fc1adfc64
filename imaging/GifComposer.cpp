#include "imaging/GifComposer.h"

#include "imaging/GifImage.h"

#include <QThreadPool>

#include <algorithm>

namespace imaging {

QRgb GifComposer::backgroundColor(const GifImage& image, QRgb windowColor, bool* keyed)
{
    return image.canvasBackground(windowColor, keyed);
}

void GifComposer::reset()
{
    content_ = nullptr;
    frame_ = -1;
    canvas_ = QImage();
    saved_ = QImage();
    savedRect_ = QRect();
    checkpoints_.clear();
    checkpointBytes_ = 0;
    window_.clear();
    pending_.clear();
}

std::size_t GifComposer::heldBytes() const
{
    std::size_t n = std::size_t(canvas_.sizeInBytes()) + std::size_t(saved_.sizeInBytes());
    n += checkpointBytes_;
    for (const auto& [k, frame] : window_)
        n += frame->byteSize();
    return n;
}

// Drops everything composed; decoded frames stay while the content does.
void GifComposer::restart(const AnimationSource& source)
{
    if (content_ != source.animationId()) {
        window_.clear();
        pending_.clear(); // a running decode ends on its own, its frame unused
    }
    content_ = source.animationId();
    frame_ = -1;
    saved_ = QImage();
    savedRect_ = QRect();
    checkpoints_.clear();
    checkpointBytes_ = 0;
    const QSize screen = source.screenSize();
    const std::size_t canvasBytes = std::size_t(screen.width()) * std::size_t(screen.height()) + 1024;
    const std::size_t perBudget = std::max<std::size_t>(1, kCheckpointBudget / std::max<std::size_t>(canvasBytes, 1));
    spacing_ = std::max<int>(kCheckpointEvery, int((std::size_t(source.frameCount()) + perBudget - 1) / perBudget));
}

const QImage& GifComposer::compose(const AnimationSource& source, int n, const Options& options)
{
    framesDrawn_ = 0;
    framesDecoded_ = 0;
    const int count = source.frameCount();
    if (count == 0) {
        reset();
        return canvas_;
    }
    const int target = std::clamp(n, 0, count - 1);
    bool keyed = false;
    const QRgb bg = source.canvasBackground(options.windowColor, &keyed);
    const bool leftOut = source.blendsAlpha() || (keyed && options.gifTransparent);
    const QRgb fill = !leftOut ? bg : source.blendsAlpha() ? 0u : options.under;
    if (content_ != source.animationId() || fill != fill_ || leftOut != leftOut_ ||
        options.gifTransparent != gifTransparent_ || canvas_.isNull())
        restart(source);
    background_ = bg;
    fill_ = fill;
    leftOut_ = leftOut;
    gifTransparent_ = options.gifTransparent;
    if (frame_ == target)
        return canvas_;

    // Where to start, the latest of: a checkpoint, which holds the canvas just before its frame;
    // the shown frame, which can be disposed of and played on from; a frame that starts afresh
    // (the screen erased before it, or covered by it).
    const QRect screen(QPoint(0, 0), source.screenSize());
    auto cp = checkpoints_.upper_bound(target);
    const int checkpoint = cp == checkpoints_.begin() ? -1 : std::prev(cp)->first;
    const int playOn = frame_ >= 0 && frame_ < target ? frame_ + 1 : -1;
    int erased = 0;
    for (int k = target; k > std::max(checkpoint, playOn) && k > 0; --k) {
        if (startsAfresh(source, k)) {
            erased = k;
            break;
        }
    }
    const int from = std::max({erased, checkpoint, playOn});
    if (from == playOn) {
        disposeCurrent(source);
    } else if (from == checkpoint) {
        restore(checkpoints_[checkpoint]);
    } else {
        if (canvas_.size() != screen.size() || canvas_.format() != QImage::Format_ARGB32_Premultiplied)
            canvas_ = QImage(screen.size(), QImage::Format_ARGB32_Premultiplied);
        if (canvas_.isNull()) { // out of memory: nothing to show rather than a crash
            reset();
            return canvas_;
        }
        canvas_.fill(fill_);
    }
    walk(source, from, target);
    frame_ = target;
    trimWindow(count);
    return canvas_;
}

// From the canvas as it is just before frame `from`, composes frame target.
void GifComposer::walk(const AnimationSource& source, int from, int target)
{
    for (int k = from; k <= target; ++k) {
        // Nothing ever starts from the canvas under a frame that starts afresh (and under a
        // covering frame the canvas may be only the fill, not what the frames before made).
        if (k > 0 && k % spacing_ == 0 && !checkpoints_.count(k) && !startsAfresh(source, k))
            addCheckpoint(k);
        if (k == target)
            break;
        // A frame that is disposed of before the next needs no decoding: restore to previous
        // leaves no trace, restore to background leaves its rectangle in the background colour.
        switch (source.frameDisposal(k)) {
        case FrameDisposal::Unspecified:
        case FrameDisposal::Keep:
            frameAt(source, k)->drawOnto(canvas_, gifTransparent_);
            ++framesDrawn_;
            break;
        case FrameDisposal::RestoreBackground: fillRect(source.frameRect(k)); break;
        case FrameDisposal::RestorePrevious: break;
        }
    }
    drawFrame(source, target);
}

// True when frame k and those after it never show what was on the canvas before k: the frame
// before erased the whole screen, or frame k covers it with opaque pixels and does not restore
// what was under it.
bool GifComposer::startsAfresh(const AnimationSource& source, int k) const
{
    const QRect screen(QPoint(0, 0), source.screenSize());
    if (k > 0 && source.frameDisposal(k - 1) == FrameDisposal::RestoreBackground &&
        source.frameRect(k - 1).contains(screen))
        return true;
    return source.frameDisposal(k) != FrameDisposal::RestorePrevious && source.frameRect(k).contains(screen) &&
           source.frameCoversOpaque(k, gifTransparent_);
}

GifComposer::Checkpoint GifComposer::keep(const QImage& canvas)
{
    Checkpoint out;
    const int w = canvas.width(), h = canvas.height();
    out.indices.resize(std::size_t(w) * h);
    // Colours to indices through a small open hash; a run of one colour costs one compare.
    std::uint32_t keys[512];
    std::int16_t indexOf[512];
    std::fill_n(indexOf, 512, std::int16_t(-1));
    QRgb last = 0;
    int lastIndex = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        std::uint8_t* dst = out.indices.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const QRgb c = row[x];
            if (c != last || lastIndex < 0) {
                unsigned h2 = (c * 2654435761u) >> 23;
                while (indexOf[h2] >= 0 && keys[h2] != c)
                    h2 = (h2 + 1) & 511;
                if (indexOf[h2] < 0) {
                    if (out.colours.size() == 256) {
                        out.indices.clear();
                        out.indices.shrink_to_fit();
                        out.colours.clear();
                        out.pixels = canvas.copy();
                        return out;
                    }
                    keys[h2] = c;
                    indexOf[h2] = std::int16_t(out.colours.size());
                    out.colours.push_back(c);
                }
                last = c;
                lastIndex = indexOf[h2];
            }
            dst[x] = std::uint8_t(lastIndex);
        }
    }
    return out;
}

void GifComposer::restore(const Checkpoint& checkpoint)
{
    if (!checkpoint.pixels.isNull()) {
        canvas_ = checkpoint.pixels.copy();
        return;
    }
    const int w = canvas_.width(), h = canvas_.height();
    const QRgb* lut = checkpoint.colours.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = checkpoint.indices.data() + std::size_t(y) * w;
        auto* dst = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = lut[src[x]];
    }
}

// Keeps the canvas before frame k; past the budget the checkpoints thin out to every other one.
void GifComposer::addCheckpoint(int k)
{
    Checkpoint checkpoint = keep(canvas_);
    while (checkpointBytes_ + checkpoint.bytes() > kCheckpointBudget && !checkpoints_.empty()) {
        spacing_ *= 2;
        for (auto it = checkpoints_.begin(); it != checkpoints_.end();) {
            if (it->first % spacing_ != 0) {
                checkpointBytes_ -= it->second.bytes();
                it = checkpoints_.erase(it);
            } else {
                ++it;
            }
        }
        if (k % spacing_ != 0)
            return;
    }
    checkpointBytes_ += checkpoint.bytes();
    checkpoints_.emplace(k, std::move(checkpoint));
}

void GifComposer::disposeCurrent(const AnimationSource& source)
{
    const FrameDisposal d = source.frameDisposal(frame_);
    if (d == FrameDisposal::RestoreBackground) {
        fillRect(source.frameRect(frame_));
    } else if (d == FrameDisposal::RestorePrevious && !saved_.isNull()) {
        for (int y = 0; y < savedRect_.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(saved_.constScanLine(y)), savedRect_.width(),
                        reinterpret_cast<QRgb*>(canvas_.scanLine(savedRect_.top() + y)) + savedRect_.left());
    }
}

// Draws frame k over the canvas, first keeping what it covers when it restores to previous.
void GifComposer::drawFrame(const AnimationSource& source, int k)
{
    saved_ = QImage();
    savedRect_ = QRect();
    if (source.frameDisposal(k) == FrameDisposal::RestorePrevious) {
        savedRect_ = source.frameRect(k) & canvas_.rect();
        if (!savedRect_.isEmpty())
            saved_ = canvas_.copy(savedRect_);
    }
    frameAt(source, k)->drawOnto(canvas_, gifTransparent_);
    ++framesDrawn_;
}

std::shared_ptr<const DecodedFrame> GifComposer::frameAt(const AnimationSource& source, int k)
{
    if (auto it = window_.find(k); it != window_.end())
        return it->second;
    if (auto it = pending_.find(k); it != pending_.end()) {
        auto frame = it->second.get(); // waits when the decode is still running
        pending_.erase(it);
        if (frame) {
            window_.emplace(k, frame);
            return frame;
        }
    }
    ++framesDecoded_;
    return source.decodeFrame(k);
}

int GifComposer::decodeAhead(const AnimationSource& source, bool offThreadOnly)
{
    const int count = source.frameCount();
    if (content_ != source.animationId() || frame_ < 0 || count < 2)
        return 0;
    int decoded = 0;
    for (int i = 1; i <= std::min(kFramesAhead, count - 1); ++i) {
        const int k = (frame_ + i) % count;
        if (window_.count(k) || pending_.count(k))
            continue;
        if (auto task = source.decodeTask(k)) {
            auto promise = std::make_shared<std::promise<std::shared_ptr<const DecodedFrame>>>();
            pending_.emplace(k, promise->get_future().share());
            ahead_->push(std::move(task), std::move(promise));
        } else if (offThreadOnly) {
            continue;
        } else {
            window_.emplace(k, source.decodeFrame(k));
        }
        ++decoded;
    }
    return decoded;
}

// One worker at a time decodes the queued frames in the order asked: a decoder that plays on
// (JPEG XL's) then never has to start over from the file's start for a frame out of order.
void GifComposer::AheadQueue::push(Task task, std::shared_ptr<std::promise<std::shared_ptr<const DecodedFrame>>> done)
{
    std::lock_guard lock(mutex);
    jobs.emplace_back(std::move(task), std::move(done));
    if (running)
        return;
    running = true;
    QThreadPool::globalInstance()->start([self = shared_from_this()] {
        for (;;) {
            std::pair<Task, std::shared_ptr<std::promise<std::shared_ptr<const DecodedFrame>>>> job;
            {
                std::lock_guard lock(self->mutex);
                if (self->jobs.empty()) {
                    self->running = false;
                    return;
                }
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
            }
            std::shared_ptr<const DecodedFrame> frame;
            try {
                frame = job.first();
            } catch (...) { // out of memory: the frame is decoded again when it is needed
            }
            job.second->set_value(std::move(frame));
        }
    });
}

// Keeps only the frames just after the composed one.
void GifComposer::trimWindow(int count)
{
    auto ahead = [&](int k) {
        const int by = (k - frame_ + count) % count;
        return by >= 1 && by <= kFramesAhead;
    };
    std::erase_if(window_, [&](const auto& entry) { return !ahead(entry.first); });
    std::erase_if(pending_, [&](const auto& entry) { return !ahead(entry.first); });
}

void GifComposer::fillRect(const QRect& rect)
{
    const QRect clip = rect & canvas_.rect();
    for (int y = clip.top(); y <= clip.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(canvas_.scanLine(y)) + clip.left(), clip.width(), fill_);
}

} // namespace imaging
