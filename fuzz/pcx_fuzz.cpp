// libFuzzer target: the Pcx decoder on arbitrary bytes in memory.
#include "codec/Decoders.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    codec::Bitmap bmp;
    if (codec::detail::decodePcx(data, size, bmp, nullptr) == codec::kOk)
        exerciseDecoded(bmp);
    return 0;
}
