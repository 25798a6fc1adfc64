#include "codec/Animation.h"

#include "codec/Guard.h"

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
    return detail::guarded([&] { return decode(i, out) ? kOk : kBadData; }) == kOk;
}

std::unique_ptr<FrameSequence> openAnimation(std::vector<std::uint8_t> bytes, Status& status)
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
    return out;
}

} // namespace codec
