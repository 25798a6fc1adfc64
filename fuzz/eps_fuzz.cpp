// EPS probe and reader: any bytes give a picture or a status, without a crash, a leak or a hang.
#include "codec/EpsRender.h"
#include "codec/Formats.h"
#include "fuzz/gif_jpeg_png_tiff_input.h"

// A hang shows as a timeout status within the fuzzer's own limit.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    codec::detail::setEpsTimeLimitMs(3000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzinput::probeAndRead(data, size, codec::detail::probeEps, codec::readepsfile);
}
