// libFuzzer target: the camera RAW preview probe and decoder on arbitrary bytes in memory.
#include "codec/Container.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    codec::FileInfo info;
    codec::detail::describeRaw(data, size, info);
    codec::Bitmap bmp;
    codec::ReadContext ctx;
    ctx.fitWidth = size & 1 ? 16 : 0; // the reduced decode too, where the reader has one
    ctx.fitHeight = ctx.fitWidth;
    if (codec::detail::decodeRaw(data, size, bmp, &ctx) == codec::kOk)
        exerciseDecoded(bmp);
    return 0;
}
