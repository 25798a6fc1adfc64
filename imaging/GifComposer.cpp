#include "imaging/GifComposer.h"

#include "imaging/GifImage.h"

#include <algorithm>

namespace imaging {

QRgb GifComposer::backgroundColor(const GifImage& image, QRgb windowColor, bool* keyed)
{
    if (keyed)
        *keyed = false;
    const int own = image.frameIndex();
    if (own >= 0) {
        if (auto key = image.frame(own).transparentColor()) {
            if (keyed)
                *keyed = true;
            return *key | 0xFF000000u;
        }
    }
    if (image.transparent() && image.backgroundColor())
        return *image.backgroundColor() | 0xFF000000u;
    return windowColor | 0xFF000000u;
}

void GifComposer::reset()
{
    content_ = nullptr;
    frame_ = -1;
    canvas_ = QImage();
    saved_ = QImage();
    savedRect_ = QRect();
}

const QImage& GifComposer::compose(const GifImage& image, int n, const Options& options)
{
    framesDrawn_ = 0;
    if (image.frameCount() == 0) {
        reset();
        return canvas_;
    }
    const int target = std::clamp(n, 0, image.frameCount() - 1);
    bool keyed = false;
    const QRgb bg = backgroundColor(image, options.windowColor, &keyed);
    const bool leftOut = keyed && options.gifTransparent;
    const QRgb fill = leftOut ? 0u : bg;
    if (content_ != image.contentId() || fill != fill_ || leftOut != leftOut_
        || options.gifTransparent != gifTransparent_ || canvas_.isNull())
        frame_ = -1;
    content_ = image.contentId();
    background_ = bg;
    fill_ = fill;
    leftOut_ = leftOut;
    gifTransparent_ = options.gifTransparent;
    if (frame_ == target)
        return canvas_;
    if (frame_ >= 0 && target == frame_ + 1)
        stepTo(image, target);
    else
        rebuild(image, target);
    frame_ = target;
    return canvas_;
}

void GifComposer::rebuild(const GifImage& image, int target)
{
    const QRect screen(0, 0, image.screenWidth(), image.screenHeight());
    if (canvas_.size() != screen.size() || canvas_.format() != QImage::Format_ARGB32_Premultiplied)
        canvas_ = QImage(screen.size(), QImage::Format_ARGB32_Premultiplied);
    canvas_.fill(fill_);
    // Everything before a full-screen frame that restores to background is gone once it is.
    int start = 0;
    for (int k = target - 1; k >= 1; --k) {
        const GifFrame& f = image.frame(k);
        if (f.disposal() == GifDisposal::RestoreBackground && f.rect() == screen) {
            start = k;
            break;
        }
    }
    for (int k = start; k < target; ++k) {
        const GifFrame& f = image.frame(k);
        switch (f.disposal()) {
        case GifDisposal::Unspecified:
        case GifDisposal::Keep:
            f.drawOnto(canvas_, gifTransparent_);
            ++framesDrawn_;
            break;
        case GifDisposal::RestoreBackground:
            if (k > start)
                fillRect(f.rect());
            break;
        case GifDisposal::RestorePrevious:
            break;
        }
    }
    drawFrame(image, target);
}

void GifComposer::stepTo(const GifImage& image, int target)
{
    const GifFrame& previous = image.frame(frame_);
    if (previous.disposal() == GifDisposal::RestoreBackground) {
        fillRect(previous.rect());
    } else if (previous.disposal() == GifDisposal::RestorePrevious && !saved_.isNull()) {
        for (int y = 0; y < savedRect_.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(saved_.constScanLine(y)), savedRect_.width(),
                        reinterpret_cast<QRgb*>(canvas_.scanLine(savedRect_.top() + y)) + savedRect_.left());
    }
    drawFrame(image, target);
}

// Draws frame k over the canvas, first keeping what it covers when it restores to previous.
void GifComposer::drawFrame(const GifImage& image, int k)
{
    const GifFrame& f = image.frame(k);
    saved_ = QImage();
    savedRect_ = QRect();
    if (f.disposal() == GifDisposal::RestorePrevious) {
        savedRect_ = f.rect() & canvas_.rect();
        if (!savedRect_.isEmpty())
            saved_ = canvas_.copy(savedRect_);
    }
    f.drawOnto(canvas_, gifTransparent_);
    ++framesDrawn_;
}

void GifComposer::fillRect(const QRect& rect)
{
    const QRect clip = rect & canvas_.rect();
    for (int y = clip.top(); y <= clip.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(canvas_.scanLine(y)) + clip.left(), clip.width(), fill_);
}

} // namespace imaging
