// JPEG XL on libjxl: a still picture, or the first frame of an animation (frames composed as the
// file says), at 8 bits per channel in sRGB, with alpha composed on the background. A file that ends
// early gives what the decoder can flush of it (flagged truncated); a cancel is seen between the
// decoder's steps. libjxl 0.7 has no reduced decode, so the fit box is ignored.
#include "codec/Animation.h"
#include "codec/Colour.h"
#include "codec/Container.h"
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace codec {
namespace {

struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDeleter {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

bool isJxl(const std::uint8_t* data, std::size_t size)
{
    // A bare codestream opens with FF 0A, the container with its 12-byte box; other files are
    // told apart without loading libjxl.
    static constexpr std::uint8_t kContainer[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 13, 10, 0x87, 10};
    if (size >= 12 && !(data[0] == 0xFF && data[1] == 0x0A) && std::memcmp(data, kContainer, 12) != 0)
        return false;
    const JxlSignature s = JxlSignatureCheck(data, size);
    return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

std::unique_ptr<JxlDecoder, DecoderDeleter> makeDecoder(int events, const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<JxlDecoder, DecoderDeleter> d(JxlDecoderCreate(nullptr));
    if (!d || JxlDecoderSubscribeEvents(d.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d.get(), data, size) != JXL_DEC_SUCCESS)
        return nullptr;
    JxlDecoderCloseInput(d.get());
    return d;
}

bool sizeFits(const JxlBasicInfo& b)
{
    return b.xsize > 0 && b.ysize > 0 && b.xsize <= kMaxDimension && b.ysize <= kMaxDimension &&
           Bitmap::sizeAllowed(static_cast<int>(b.xsize), static_cast<int>(b.ysize), 24);
}

} // namespace

namespace detail {

Status describeJxl(const std::uint8_t* data, std::size_t size, FileInfo& info)
{
    if (!isJxl(data, size))
        return kNotRecognized;
    auto d = makeDecoder(JXL_DEC_BASIC_INFO | JXL_DEC_FRAME, data, size);
    if (!d)
        return kOutOfMemory;
    JxlBasicInfo basic{};
    bool haveInfo = false;
    int frames = 0;
    for (;;) {
        const JxlDecoderStatus s = JxlDecoderProcessInput(d.get());
        if (s == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(d.get(), &basic) != JXL_DEC_SUCCESS)
                return kBadHeader;
            haveInfo = true;
            if (!basic.have_animation)
                break;
        } else if (s == JXL_DEC_FRAME) {
            ++frames;
        } else if (s == JXL_DEC_SUCCESS) {
            break;
        } else if (haveInfo) {
            break; // the frames we could count before the file ended or broke
        } else {
            return s == JXL_DEC_NEED_MORE_INPUT ? kTruncated : kBadHeader;
        }
    }
    if (basic.xsize == 0 || basic.ysize == 0 || basic.xsize > kMaxDimension || basic.ysize > kMaxDimension)
        return kBadHeader;
    // The picture as it stands: orientations 5 to 8 swap the sides.
    const bool turned = basic.orientation >= JXL_ORIENT_TRANSPOSE;
    info.name = "JPEG XL";
    info.width = static_cast<int>(turned ? basic.ysize : basic.xsize);
    info.height = static_cast<int>(turned ? basic.xsize : basic.ysize);
    // Gray without alpha reads as 8-bit gray, as a gray PNG does.
    const bool gray = basic.num_color_channels == 1 && basic.alpha_bits == 0;
    info.bits = gray ? 8 : 24;
    info.colors = gray ? 256 : 16777216;
    info.description = std::to_string(basic.bits_per_sample) + "-bit";
    if (basic.num_color_channels == 1)
        info.description += ", gray";
    if (basic.alpha_bits > 0)
        info.description += ", alpha";
    if (basic.have_animation)
        info.description += ", " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    return kOk;
}

// Lossy (XYB) pictures are turned into sRGB by libjxl itself; others carry their own colours,
// which we turn into sRGB by their profile unless they are sRGB. Empty: nothing to turn.
std::vector<std::uint8_t> colourProfile(JxlDecoder* d, const JxlBasicInfo& basic)
{
    JxlColorEncoding srgb{};
    srgb.color_space = basic.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    if (!basic.uses_original_profile)
        JxlDecoderSetPreferredColorProfile(d, &srgb);
    JxlColorEncoding have;
    const bool isSrgb =
        JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &have) == JXL_DEC_SUCCESS &&
        have.color_space == JXL_COLOR_SPACE_RGB && have.white_point == JXL_WHITE_POINT_D65 &&
        have.primaries == JXL_PRIMARIES_SRGB && have.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
    std::vector<std::uint8_t> icc;
    std::size_t iccSize = 0;
    if (!isSrgb &&
        JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) == JXL_DEC_SUCCESS &&
        iccSize > 0 && iccSize <= (64u << 20)) {
        icc.resize(iccSize);
        if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), iccSize) !=
            JXL_DEC_SUCCESS)
            icc.clear();
    }
    return icc;
}

// The picture the decoder writes into: the bitmap's own rows, or an RGBA buffer to compose
// from when there is alpha; sized after the file's orientation is applied.
Status setOutBuffer(JxlDecoder* d, const JxlBasicInfo& basic, const JxlPixelFormat& format, bool alpha, Bitmap& pic,
                    PixelBuffer& rgba)
{
    std::size_t need = 0;
    if (JxlDecoderImageOutBufferSize(d, &format, &need) != JXL_DEC_SUCCESS)
        return kBadData;
    const bool turned = basic.orientation >= JXL_ORIENT_TRANSPOSE;
    const int w = static_cast<int>(turned ? basic.ysize : basic.xsize);
    const int h = static_cast<int>(turned ? basic.xsize : basic.ysize);
    if (!pic.allocate(w, h, 24))
        return kTooLarge;
    void* buffer = nullptr;
    std::size_t bytes = 0;
    if (alpha) {
        rgba.assign(std::size_t(w) * h * 4, 0);
        buffer = rgba.data();
        bytes = rgba.size();
    } else {
        buffer = pic.pixels.data();
        bytes = pic.pixels.size();
    }
    if (need > bytes || JxlDecoderSetImageOutBuffer(d, &format, buffer, bytes) != JXL_DEC_SUCCESS)
        return kBadData;
    return kOk;
}

Status decodeJxl(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    if (!isJxl(data, size))
        return kNotRecognized;
    auto d = makeDecoder(JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, data, size);
    if (!d)
        return kOutOfMemory;
    const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::unique_ptr<void, RunnerDeleter> runner(JxlThreadParallelRunnerCreate(nullptr, threads));
    if (runner)
        JxlDecoderSetParallelRunner(d.get(), JxlThreadParallelRunner, runner.get());
    JxlBasicInfo basic{};
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    PixelBuffer rgba;
    std::vector<std::uint8_t> icc; // the pixels' profile, when they are not sRGB already
    Bitmap pic;
    bool alpha = false, bufferSet = false, done = false, truncated = false;
    // A cancel is seen between the decoder's events; the frame itself decodes in one call. (The
    // input handed over in parts would give points between, and rows to count, but each part
    // costs the decode 2 to 5 %; and libjxl's thread pool must not refuse work. The rows are
    // counted once the picture is complete.)
    while (!done) {
        if (readCancelled(ctx))
            return kCancelled;
        const JxlDecoderStatus s = JxlDecoderProcessInput(d.get());
        switch (s) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(d.get(), &basic) != JXL_DEC_SUCCESS)
                return kBadHeader;
            if (!sizeFits(basic))
                return kTooLarge;
            alpha = basic.alpha_bits > 0;
            format.num_channels = alpha ? 4 : 3;
            // Without alpha the rows go straight into the bitmap, whose rows are 4-byte aligned.
            format.align = alpha ? 0 : 4;
            break;
        case JXL_DEC_COLOR_ENCODING: icc = colourProfile(d.get(), basic); break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            if (const Status st = setOutBuffer(d.get(), basic, format, alpha, pic, rgba); st != kOk)
                return st;
            bufferSet = true;
            break;
        case JXL_DEC_FULL_IMAGE: done = true; break; // the first frame is all we show
        case JXL_DEC_SUCCESS:
            if (!bufferSet)
                return kBadData;
            done = true;
            break;
        case JXL_DEC_NEED_MORE_INPUT:
        case JXL_DEC_ERROR:
            // A file that ends early: what the decoder holds so far, if it holds anything.
            if (!bufferSet)
                return s == JXL_DEC_NEED_MORE_INPUT ? kTruncated : kBadData;
            if (JxlDecoderFlushImage(d.get()) != JXL_DEC_SUCCESS)
                return s == JXL_DEC_NEED_MORE_INPUT ? kTruncated : kBadData;
            truncated = done = true;
            break;
        default: break; // events we did not ask for
        }
    }
    // Cancelled while the frame decoded: the picture is no longer wanted.
    if (readCancelled(ctx))
        return kCancelled;
    readRows(ctx, pic.height, pic.height);
    if (!icc.empty()) {
        if (alpha)
            toScreen(ctx, icc.data(), icc.size(), rgba.data(), pic.width, pic.height, std::size_t(pic.width) * 4, true,
                     pic.colours);
        else
            toScreen(ctx, icc.data(), icc.size(), pic.pixels.data(), pic.width, pic.height, std::size_t(pic.stride),
                     false, pic.colours);
    }
    if (alpha)
        for (int y = 0; y < pic.height; ++y)
            composeRgba(rgba.data() + std::size_t(y) * pic.width * 4, pic.row(y), pic.width, backgroundOf(ctx));
    pic.truncated = truncated;
    if (!alpha && basic.num_color_channels == 1)
        return grayFromRgb(pic, out);
    out = std::move(pic);
    return kOk;
}

namespace {

// The frames as the decoder composes them (coalesced), so each is the whole canvas and replaces
// what was there. One decoder is kept: playing on decodes just the next frame, and any other
// frame is reached by a rewind and the decoder's own skip, which decodes only what it refers to.
class JxlSequence : public FrameSequence {
public:
    Status open(std::vector<std::uint8_t>& bytes)
    {
        data_ = std::move(bytes);
        auto d = makeDecoder(JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME, data_.data(), data_.size());
        if (!d)
            return kOutOfMemory;
        bool haveInfo = false;
        for (;;) {
            const JxlDecoderStatus s = JxlDecoderProcessInput(d.get());
            if (s == JXL_DEC_BASIC_INFO) {
                if (JxlDecoderGetBasicInfo(d.get(), &basic_) != JXL_DEC_SUCCESS)
                    return kBadHeader;
                if (!basic_.have_animation)
                    return kNotRecognized;
                if (!sizeFits(basic_))
                    return kTooLarge;
                haveInfo = true;
                const bool turned = basic_.orientation >= JXL_ORIENT_TRANSPOSE;
                width_ = static_cast<int>(turned ? basic_.ysize : basic_.xsize);
                height_ = static_cast<int>(turned ? basic_.xsize : basic_.ysize);
                loops_ = static_cast<int>(std::min<std::uint32_t>(basic_.animation.num_loops, 1u << 30));
            } else if (s == JXL_DEC_COLOR_ENCODING) {
                icc_ = colourProfile(d.get(), basic_);
            } else if (s == JXL_DEC_FRAME) {
                JxlFrameHeader header{};
                if (JxlDecoderGetFrameHeader(d.get(), &header) != JXL_DEC_SUCCESS)
                    break;
                AnimationFrame f;
                f.width = width_;
                f.height = height_;
                f.delayMs = delayMs(header.duration);
                f.blend = false; // each replaces the whole canvas, so nothing needs disposing of
                f.alpha = basic_.alpha_bits > 0;
                frames_.push_back(f);
            } else if (s == JXL_DEC_SUCCESS) {
                break;
            } else if (!haveInfo) {
                return s == JXL_DEC_NEED_MORE_INPUT ? kTruncated : kBadHeader;
            } else {
                truncated_ = true; // cut off or broken after the frames listed so far
                break;
            }
        }
        // The scan reads frame headers only and reaches the end without the last frame's data,
        // so that frame stays only if it decodes whole.
        std::vector<std::uint32_t> pixels;
        if (frames_.size() > 1 && !decodeFrame(int(frames_.size()) - 1, pixels)) {
            frames_.pop_back();
            truncated_ = true;
        }
        decoder_.reset(); // the next frame wanted is the first
        if (frames_.empty())
            return truncated_ ? kTruncated : kBadData;
        return kOk;
    }

protected:
    bool decode(int i, std::vector<std::uint32_t>& out) override
    {
        if (!decoder_ || i != next_) {
            if (!restart(i))
                return false;
        }
        JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        for (;;) {
            const JxlDecoderStatus s = JxlDecoderProcessInput(decoder_.get());
            if (s == JXL_DEC_COLOR_ENCODING) {
                colourProfile(decoder_.get(), basic_); // the same target colours as the scan chose
            } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                std::size_t need = 0;
                if (JxlDecoderImageOutBufferSize(decoder_.get(), &format, &need) != JXL_DEC_SUCCESS ||
                    need != std::size_t(width_) * height_ * 4)
                    break;
                rgba_.resize(need);
                if (JxlDecoderSetImageOutBuffer(decoder_.get(), &format, rgba_.data(), need) != JXL_DEC_SUCCESS)
                    break;
            } else if (s == JXL_DEC_FULL_IMAGE) {
                if (rgba_.size() != std::size_t(width_) * height_ * 4)
                    break;
                toOutputColours(icc_, rgba_.data(), width_, height_);
                out.resize(std::size_t(width_) * height_);
                premultiplyRgba(rgba_.data(), out.size(), out.data());
                next_ = i + 1;
                return true;
            } else if (s != JXL_DEC_BASIC_INFO && s != JXL_DEC_FRAME) {
                break; // the end, a cut or an error: this frame cannot be had
            }
        }
        decoder_.reset();
        return false;
    }

private:
    int delayMs(std::uint32_t ticks) const
    {
        const std::uint64_t num = basic_.animation.tps_numerator, den = basic_.animation.tps_denominator;
        if (num == 0)
            return 0;
        return static_cast<int>(std::min<std::uint64_t>((ticks * 1000ull * den + num / 2) / num, 1u << 30));
    }

    // A new decoder at the start of the file that skips the frames before frame i (a rewound
    // one forgets what it was asked to report).
    bool restart(int i)
    {
        decoder_ = makeDecoder(JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, data_.data(), data_.size());
        if (!decoder_)
            return false;
        if (!runner_) {
            const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
            runner_.reset(JxlThreadParallelRunnerCreate(nullptr, threads));
        }
        if (runner_)
            JxlDecoderSetParallelRunner(decoder_.get(), JxlThreadParallelRunner, runner_.get());
        if (i > 0)
            JxlDecoderSkipFrames(decoder_.get(), std::size_t(i));
        next_ = i;
        return true;
    }

    JxlBasicInfo basic_{};
    std::vector<std::uint8_t> icc_;
    std::unique_ptr<void, RunnerDeleter> runner_; // outlives decoder_, declared first
    std::unique_ptr<JxlDecoder, DecoderDeleter> decoder_;
    std::vector<std::uint8_t> rgba_;
    int next_ = 0; // the frame decoder_ gives next
};

} // namespace

bool isAnimatedJxl(const std::uint8_t* data, std::size_t size)
{
    if (!isJxl(data, size))
        return false;
    auto d = makeDecoder(JXL_DEC_BASIC_INFO, data, size);
    JxlBasicInfo basic{};
    return d && JxlDecoderProcessInput(d.get()) == JXL_DEC_BASIC_INFO &&
           JxlDecoderGetBasicInfo(d.get(), &basic) == JXL_DEC_SUCCESS && basic.have_animation;
}

std::unique_ptr<FrameSequence> openJxlAnimation(std::vector<std::uint8_t>& bytes, Status& status)
{
    if (!isJxl(bytes.data(), bytes.size())) {
        status = kNotRecognized;
        return nullptr;
    }
    auto seq = std::make_unique<JxlSequence>();
    status = seq->open(bytes);
    return status == kOk ? std::move(seq) : nullptr;
}

Status probeJxl(const char* path, FileInfo& info) { return describeFile(describeJxl, path, info); }

} // namespace detail

Status readjxlfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeJxl, path, bits, dither, out, ctx);
}

} // namespace codec
