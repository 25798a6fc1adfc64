// TIFF facts and reader, first and second page: any bytes give a picture or a status, without a
// crash, a leak or a hang.
#include "codec/Formats.h"
#include "fuzz/gif_jpeg_png_tiff_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = fuzzinput::asFile(data, size);
    if (!path)
        return 0;
    int width = 0, height = 0, compression = 0, pages = 0, bits = 0;
    codec::getinfo(path, width, height, compression, pages, bits);
    codec::FileInfo info;
    codec::detail::probeTiff(path, info);
    codec::ReadContext ctx;
    ctx.background = 0xFF204060;
    codec::Bitmap bmp;
    codec::readtiffile(path, fuzzinput::depthOf(data, size), (size & 2) != 0, (size & 4) ? 1 : 0, bmp, &ctx);
    return 0;
}
