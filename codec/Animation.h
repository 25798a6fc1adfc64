#pragma once
// Animated WebP and JPEG XL frame by frame: the facts of every frame come from a scan of the
// file, the pixels of one frame on request, so a viewer holds a few frames and never all of them.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace codec {

struct AnimationFrame {
    int x = 0, y = 0, width = 0, height = 0; // the frame's rectangle on the canvas
    int delayMs = 0;
    bool blend = true;                // alpha-blended over the canvas; else it replaces its rectangle
    bool disposeToBackground = false; // its rectangle turns transparent before the next frame
    bool alpha = true;                // some of its pixels may be less than opaque
};

class FrameSequence {
public:
    virtual ~FrameSequence() = default;
    int width() const { return width_; }
    int height() const { return height_; }
    // How many times the animation plays; 0 for ever.
    int loopCount() const { return loops_; }
    const std::vector<AnimationFrame>& frames() const { return frames_; }
    // The file ended inside a frame: the frames before it are listed, that one is not.
    bool truncated() const { return truncated_; }
    // Frame i's pixels over its rectangle, premultiplied 0xAARRGGBB in sRGB; false when they
    // cannot be decoded. Safe to call from more than one thread.
    bool decodeFrame(int i, std::vector<std::uint32_t>& out);
    // Frames decoded so far, for the figures of what a load or a pass costs.
    int framesDecoded() const { return decoded_; }
    // The colours frames come in: the context's screen (sRGB without a context), or the file's
    // own when colour management is off.
    void setColours(const ReadContext* ctx);

protected:
    virtual bool decode(int i, std::vector<std::uint32_t>& out) = 0;
    // 8-bit RGBA rows in the profile icc into the colours setColours chose, in place.
    void toOutputColours(const std::vector<std::uint8_t>& icc, std::uint8_t* rgba, int width, int height) const;
    bool colourManaged() const { return colours_.colourManaged; }
    std::vector<std::uint8_t> data_;
    int width_ = 0, height_ = 0, loops_ = 0;
    std::vector<AnimationFrame> frames_;
    bool truncated_ = false;

private:
    std::mutex mutex_;
    int decoded_ = 0;
    ReadContext colours_; // only its colour fields are used
};

// A WebP or JPEG XL animation of at least one frame; null with kNotRecognized for any other
// file, a still picture included, and with another status when the animation cannot be read.
// Frames come in ctx's colours (see setColours).
std::unique_ptr<FrameSequence> openAnimation(std::vector<std::uint8_t> bytes, Status& status,
                                             const ReadContext* ctx = nullptr);

// True when the file at path (by its bytes) is an animated WebP or JPEG XL; reads its start only.
bool isAnimationFile(const char* path);

namespace detail {
bool isAnimatedJxl(const std::uint8_t* data, std::size_t size);
// 8-bit R, G, B, A to premultiplied 0xAARRGGBB.
void premultiplyRgba(const std::uint8_t* rgba, std::size_t pixels, std::uint32_t* out);
std::unique_ptr<FrameSequence> openWebpAnimation(std::vector<std::uint8_t>& bytes, Status& status);
std::unique_ptr<FrameSequence> openJxlAnimation(std::vector<std::uint8_t>& bytes, Status& status);
} // namespace detail

} // namespace codec
