// libFuzzer target: the AVIF probe and decoder on arbitrary bytes in memory.
#include "codec/Container.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    codec::FileInfo info;
    // Pictures beyond 16 megapixels only cost time here: under the instrumentation the colour
    // conversion of a 49-megapixel BT.2020 picture takes longer than the fuzzer's timeout.
    if (codec::detail::describeAvif(data, size, info) == codec::kOk &&
        static_cast<long long>(info.width) * info.height > (16LL << 20))
        return 0;
    codec::Bitmap bmp;
    codec::ReadContext ctx;
    ctx.fitWidth = size & 1 ? 16 : 0; // the reduced decode too, where the reader has one
    ctx.fitHeight = ctx.fitWidth;
    if (codec::detail::decodeAvif(data, size, bmp, &ctx) == codec::kOk)
        exerciseDecoded(bmp);
    return 0;
}
