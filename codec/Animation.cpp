#include "codec/Animation.h"

#include "codec/Colour.h"

#include "codec/Guard.h"

#include <cstdio>

#include <cstring>

namespace codec {

namespace detail {

void premultiplyRgba(const std::uint8_t* rgba, std::size_t pixels, std::uint32_t* out)
{
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        // x * a / 255, rounded, without a division.
        auto mul = [a](unsigned c) {
            const unsigned t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        out[i] = (a << 24) | (mul(rgba[0]) << 16) | (mul(rgba[1]) << 8) | mul(rgba[2]);
    }
}

} // namespace detail

bool FrameSequence::decodeFrame(int i, std::vector<std::uint32_t>& out)
{
    std::lock_guard lock(mutex_);
    if (i < 0 || i >= int(frames_.size()))
        return false;
    ++decoded_;
    return detail::guarded([&] { return decode(i, out) ? kOk : kBadData; }) == kOk;
}

bool isAnimationFile(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<std::uint8_t> head(64 * 1024);
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    // An extended WebP names its animation in the flags of its first chunk.
    if (head.size() >= 21 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0)
        return std::memcmp(head.data() + 12, "VP8X", 4) == 0 && (head[20] & 0x02) != 0;
    return detail::isAnimatedJxl(head.data(), head.size());
}

void FrameSequence::setColours(const ReadContext* ctx)
{
    colours_.colourManaged = !ctx || ctx->colourManaged;
    colours_.screenProfile = ctx ? ctx->screenProfile : nullptr;
}

void FrameSequence::toOutputColours(const std::vector<std::uint8_t>& icc, std::uint8_t* rgba, int width,
                                    int height) const
{
    if (icc.empty() || !colours_.colourManaged)
        return;
    PixelColours ignored;
    detail::toScreen(&colours_, icc.data(), icc.size(), rgba, width, height, std::size_t(width) * 4, true, ignored);
}

std::unique_ptr<FrameSequence> openAnimation(std::vector<std::uint8_t> bytes, Status& status, const ReadContext* ctx)
{
    status = kNotRecognized;
    std::unique_ptr<FrameSequence> out;
    const bool webp = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                      std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
    status = detail::guarded([&] {
        Status s = kNotRecognized;
        out = webp ? detail::openWebpAnimation(bytes, s) : detail::openJxlAnimation(bytes, s);
        return s;
    });
    if (status != kOk)
        out.reset();
    else
        out->setColours(ctx);
    return out;
}

} // namespace codec
