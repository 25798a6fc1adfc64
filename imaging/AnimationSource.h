#pragma once
// What the animation composer needs of a multi-frame image: the facts of every frame at once,
// known from a scan of the file, and the pixels of one frame on request. GIF is the first such
// source; formats with their own frame rules answer the same questions.
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace imaging {

enum class FrameDisposal : std::uint8_t { Unspecified = 0, Keep = 1, RestoreBackground = 2, RestorePrevious = 3 };

// One frame's pixels, decoded.
class DecodedFrame {
public:
    virtual ~DecodedFrame() = default;
    // Draws the frame onto an ARGB32 (premultiplied) canvas at its rectangle, clipped to the
    // canvas; with leaveOutTransparent its transparent pixels are not drawn.
    virtual void drawOnto(QImage& canvas, bool leaveOutTransparent) const = 0;
    virtual std::size_t byteSize() const = 0;
};

class AnimationSource {
public:
    virtual ~AnimationSource() = default;
    // Identifies the content; copies that share it share it.
    virtual const void* animationId() const = 0;
    virtual QSize screenSize() const = 0;
    virtual int frameCount() const = 0;
    virtual QRect frameRect(int i) const = 0;
    virtual FrameDisposal frameDisposal(int i) const = 0;
    // The colour the canvas starts with and a restore-to-background fills with; keyed when it
    // stands for "transparent" and may be left out.
    virtual QRgb canvasBackground(QRgb windowColor, bool* keyed) const = 0;
    // Never null: a frame that cannot be read draws what could be read of it, or nothing.
    virtual std::shared_ptr<const DecodedFrame> decodeFrame(int i) const = 0;
    // True when nothing under frame i's rectangle shows once it is drawn (its pixels are opaque,
    // or it replaces what is there); leaveOutTransparent as drawOnto takes it.
    virtual bool frameCoversOpaque(int, bool) const { return false; }
    // For a source whose frames take long to decode: a call that decodes frame i on any thread
    // and holds what it needs, so it may outlive the source. Empty: decode on the caller's thread.
    virtual std::function<std::shared_ptr<const DecodedFrame>()> decodeTask(int) const { return {}; }
    // A copy that another thread may read while this one goes on: it shares the immutable
    // content and has this one's current frame and switches. Null when there is none.
    virtual std::shared_ptr<const AnimationSource> frozen() const { return nullptr; }
    // How long frame i shows, in milliseconds as the file gives it (0 possible).
    virtual int frameDelayMs(int i) const = 0;
    // Times the animation plays before it rests on its last frame; 0 for ever.
    virtual int loopCount() const { return 0; }
    // Frames with an alpha channel of their own, blended over the canvas: the canvas then starts
    // transparent and the whole is laid on the background afterwards.
    virtual bool blendsAlpha() const { return false; }
    // The image's own current frame, which frame stepping moves and saving uses; -1 for none.
    virtual int currentFrame() const = 0;
    virtual void setCurrentFrame(int index) = 0;
};

} // namespace imaging
