// PCD probe and reader: any bytes give a picture or a status, without a crash, a leak or a hang.
#include "codec/Formats.h"
#include "fuzz/gif_jpeg_png_tiff_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzinput::probeAndRead(data, size, codec::detail::probePcd, codec::readpcdfile);
}
