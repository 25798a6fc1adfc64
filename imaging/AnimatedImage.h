#pragma once
// An animated WebP or JPEG XL picture as the animated panel plays it. Loading lists every
// frame's facts and decodes frame 0 only; other frames are decoded when the composer asks, so
// the animation shows at once and is never held whole in memory. Frames carry real alpha and
// blend over the canvas, which starts transparent; the panel lays the result on its colour as
// the still readers lay a picture's alpha on the background.
#include "codec/Animation.h"
#include "codec/Bitmap.h"
#include "imaging/AnimationSource.h"
#include "imaging/Graphic.h"

#include <QString>

#include <memory>
#include <vector>

namespace imaging {

class GifComposer;

// The canvas is composed in 32-bit pixels, several times over (shown, checkpoints, frames
// ahead): capped as a GIF's logical screen is.
inline constexpr std::int64_t kAnimationMaxCanvasPixels = 32LL * 1024 * 1024;

// One decoded frame: premultiplied pixels over its rectangle.
class SequenceFrame : public DecodedFrame {
public:
    SequenceFrame(QRect rect, bool blend, std::vector<std::uint32_t> pixels)
        : rect_(rect), blend_(blend), pixels_(std::move(pixels))
    {
    }
    // Blended frames are laid over the canvas, others replace their rectangle; the flag is
    // GIF's colour key and means nothing here. A frame that failed to decode draws nothing.
    void drawOnto(QImage& canvas, bool leaveOutTransparent) const override;
    std::size_t byteSize() const override { return pixels_.size() * sizeof(std::uint32_t); }
    bool decoded() const { return !pixels_.empty(); }

private:
    QRect rect_;
    bool blend_;
    std::vector<std::uint32_t> pixels_;
};

class AnimatedImage : public Graphic, public AnimationSource {
public:
    // A WebP or JPEG XL file that holds an animation; null otherwise, with error set when the
    // file is an animation that cannot be shown and left empty when it is simply not one (a
    // still picture goes to the plain reader).
    static std::unique_ptr<AnimatedImage> load(const QString& path, QString* error = nullptr);
    ~AnimatedImage() override;

    GraphicKind kind() const override { return GraphicKind::Animation; }
    int width() const override { return content_->sequence->width(); }
    int height() const override { return content_->sequence->height(); }
    // Draws the image's own current frame, composed, over what is below.
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;
    bool truncated() const { return content_->sequence->truncated(); }
    // Frames decoded from the file so far, by this image and its copies.
    int framesDecoded() const { return content_->sequence->framesDecoded(); }

    // The image's own current frame composed and laid on background, as a 24-bit bitmap: what
    // a save or a conversion writes.
    codec::Bitmap currentFrameBitmap(QRgb background) const;

    const void* animationId() const override { return content_.get(); }
    QSize screenSize() const override { return {width(), height()}; }
    int frameCount() const override { return int(content_->sequence->frames().size()); }
    QRect frameRect(int i) const override;
    FrameDisposal frameDisposal(int i) const override;
    QRgb canvasBackground(QRgb windowColor, bool* keyed) const override;
    std::shared_ptr<const DecodedFrame> decodeFrame(int i) const override;
    // WebP and above all JPEG XL frames take milliseconds to tens of them: decoded ahead off the
    // window's thread.
    std::function<std::shared_ptr<const DecodedFrame>()> decodeTask(int i) const override;
    int frameDelayMs(int i) const override { return content_->sequence->frames()[std::size_t(i)].delayMs; }
    // A frame that replaces its rectangle, or blends one without alpha, hides what was under it.
    bool frameCoversOpaque(int i, bool) const override
    {
        const codec::AnimationFrame& f = content_->sequence->frames()[std::size_t(i)];
        return !f.blend || !f.alpha;
    }
    int loopCount() const override { return content_->sequence->loopCount(); }
    bool blendsAlpha() const override { return true; }
    int currentFrame() const override { return frameIndex_; }
    void setCurrentFrame(int index) override;
    std::shared_ptr<const AnimationSource> frozen() const override;

private:
    struct Content {
        std::shared_ptr<codec::FrameSequence> sequence;
        std::shared_ptr<const SequenceFrame> first;
    };
    explicit AnimatedImage(std::shared_ptr<const Content> content);
    static std::shared_ptr<const DecodedFrame> decodeOf(const Content& content, int i);

    std::shared_ptr<const Content> content_; // shared by clones
    int frameIndex_ = 0;
    std::unique_ptr<GifComposer> ownComposer_; // cache for draw(), behind a const API
};

} // namespace imaging
