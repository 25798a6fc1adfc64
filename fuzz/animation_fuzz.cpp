// libFuzzer target: the animated WebP and JPEG XL scan and frame decoder on arbitrary bytes.
#include "codec/Animation.h"
#include "fuzz/FuzzCommon.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    codec::Status status = codec::kOk;
    const auto sequence = codec::openAnimation(std::vector<std::uint8_t>(data, data + size), status);
    if (!sequence)
        return 0;
    // The first frames, in order as they play, then the last one out of order.
    const auto& frames = sequence->frames();
    const int count = static_cast<int>(frames.size());
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < count && i < 3; ++i)
        if (sequence->decodeFrame(i, pixels) &&
            pixels.size() != std::size_t(frames[std::size_t(i)].width) * std::size_t(frames[std::size_t(i)].height))
            __builtin_trap(); // a frame's pixels must fill its rectangle
    if (count > 3)
        sequence->decodeFrame(count - 1, pixels);
    return 0;
}
