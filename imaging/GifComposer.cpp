#include "imaging/GifComposer.h"

#include "imaging/GifImage.h"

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
    window_.clear();
}

std::size_t GifComposer::heldBytes() const
{
    std::size_t n = std::size_t(canvas_.sizeInBytes()) + std::size_t(saved_.sizeInBytes());
    for (const auto& [k, image] : checkpoints_)
        n += std::size_t(image.sizeInBytes());
    for (const auto& [k, frame] : window_)
        n += frame->byteSize();
    return n;
}

// Drops everything composed; decoded frames stay while the content does.
void GifComposer::restart(const AnimationSource& source)
{
    if (content_ != source.animationId())
        window_.clear();
    content_ = source.animationId();
    frame_ = -1;
    saved_ = QImage();
    savedRect_ = QRect();
    checkpoints_.clear();
    const QSize screen = source.screenSize();
    const std::size_t canvasBytes = std::size_t(screen.width()) * std::size_t(screen.height()) * 4;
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
    const QRgb fill = leftOut ? 0u : bg;
    if (content_ != source.animationId() || fill != fill_ || leftOut != leftOut_ ||
        options.gifTransparent != gifTransparent_ || canvas_.isNull())
        restart(source);
    background_ = bg;
    fill_ = fill;
    leftOut_ = leftOut;
    gifTransparent_ = options.gifTransparent;
    if (frame_ == target)
        return canvas_;

    // Where to start: everything before a full-screen frame that restores to background is gone
    // once it is; a checkpoint holds the canvas just before its frame; the shown frame can be
    // disposed of and played on from.
    const QRect screen(QPoint(0, 0), source.screenSize());
    int erased = 0;
    bool covered = false; // erased is a frame that hides the canvas under it
    for (int k = target; k >= 0; --k) {
        if (k < target && source.frameDisposal(k) == FrameDisposal::RestoreBackground &&
            source.frameRect(k).contains(screen)) {
            erased = k + 1;
            break;
        }
        // So is everything under a frame that covers the screen with opaque pixels only, unless
        // it restores what was under it.
        if (source.frameDisposal(k) != FrameDisposal::RestorePrevious && source.frameRect(k).contains(screen) &&
            source.frameCoversOpaque(k, gifTransparent_)) {
            erased = k;
            covered = true;
            break;
        }
    }
    auto cp = checkpoints_.upper_bound(target);
    const int checkpoint = cp == checkpoints_.begin() ? -1 : std::prev(cp)->first;
    const int playOn = frame_ >= 0 && frame_ < target ? frame_ + 1 : -1;
    const int from = std::max({erased, checkpoint, playOn});
    if (from == playOn) {
        disposeCurrent(source);
    } else if (from == checkpoint) {
        canvas_ = checkpoints_[checkpoint].copy();
    } else {
        if (canvas_.size() != screen.size() || canvas_.format() != QImage::Format_ARGB32_Premultiplied)
            canvas_ = QImage(screen.size(), QImage::Format_ARGB32_Premultiplied);
        canvas_.fill(fill_);
    }
    walk(source, from, target, covered && from == erased && from != checkpoint && from != playOn);
    frame_ = target;
    trimWindow(count);
    return canvas_;
}

// From the canvas as it is just before frame `from`, composes frame target.
void GifComposer::walk(const AnimationSource& source, int from, int target, bool fromCovered)
{
    for (int k = from; k <= target; ++k) {
        // Under a covering frame the canvas is only the fill, not what the frames before made.
        if (k > 0 && k % spacing_ == 0 && !checkpoints_.count(k) && !(fromCovered && k == from))
            checkpoints_.emplace(k, canvas_.copy());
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
    ++framesDecoded_;
    return source.decodeFrame(k);
}

int GifComposer::decodeAhead(const AnimationSource& source)
{
    const int count = source.frameCount();
    if (content_ != source.animationId() || frame_ < 0 || count < 2)
        return 0;
    int decoded = 0;
    for (int i = 1; i <= std::min(kFramesAhead, count - 1); ++i) {
        const int k = (frame_ + i) % count;
        if (!window_.count(k)) {
            window_.emplace(k, source.decodeFrame(k));
            ++decoded;
        }
    }
    return decoded;
}

// Keeps only the frames just after the composed one.
void GifComposer::trimWindow(int count)
{
    for (auto it = window_.begin(); it != window_.end();) {
        const int ahead = (it->first - frame_ + count) % count;
        if (ahead >= 1 && ahead <= kFramesAhead)
            ++it;
        else
            it = window_.erase(it);
    }
}

void GifComposer::fillRect(const QRect& rect)
{
    const QRect clip = rect & canvas_.rect();
    for (int y = clip.top(); y <= clip.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(canvas_.scanLine(y)) + clip.left(), clip.width(), fill_);
}

} // namespace imaging
