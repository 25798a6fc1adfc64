// Timing helper for codec_bench.sh: decodes a file to raw R,G,B bytes, or encodes raw bytes
// into a format, through the codec library alone, the way `convert` is timed beside it.
#include "codec/Codec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace codec;

static int fail(const char* what, Status s)
{
    std::fprintf(stderr, "%s: %s\n", what, StatusText(s));
    return 1;
}

int main(int argc, char** argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "decode")) {
        // decode FILE OUT.rgb
        Bitmap bmp;
        const std::string name = argv[2];
        const std::string ext = name.substr(name.size() - 3);
        const Status s = ext == "bmp"   ? readbmpfile(argv[2], 0, false, bmp, nullptr)
                         : ext == "pcx" ? readpcxfile(argv[2], 0, false, bmp, nullptr)
                                        : readtgafile(argv[2], 0, false, bmp, nullptr);
        if (s != kOk)
            return fail(argv[2], s);
        if (bmp.bits != 24 && ConvertDepth(bmp, 24, false, bmp) != kOk)
            return 1;
        std::FILE* out = std::fopen(argv[3], "wb");
        if (!out)
            return 1;
        for (int y = 0; y < bmp.height; ++y)
            std::fwrite(bmp.row(y), 1, static_cast<std::size_t>(bmp.width) * 3, out);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (argc == 6 && !std::strcmp(argv[1], "encode")) {
        // encode IN.rgb WIDTH HEIGHT OUT.{bmp,pcx,tga}
        Bitmap bmp;
        if (!bmp.allocate(std::atoi(argv[3]), std::atoi(argv[4]), 24))
            return 1;
        std::FILE* in = std::fopen(argv[2], "rb");
        if (!in)
            return 1;
        for (int y = 0; y < bmp.height; ++y)
            if (std::fread(bmp.row(y), 1, static_cast<std::size_t>(bmp.width) * 3, in) !=
                static_cast<std::size_t>(bmp.width) * 3)
                return 1;
        std::fclose(in);
        const std::string name = argv[5];
        const std::string ext = name.substr(name.size() - 3);
        const Status s = ext == "bmp"   ? writebmpfile(argv[5], 24, false, bmp)
                         : ext == "pcx" ? writepcxfile(argv[5], 24, false, bmp)
                                        : writetgafile(argv[5], 24, false, bmp);
        return s == kOk ? 0 : fail(argv[5], s);
    }
    std::fprintf(stderr, "usage: codec_bench decode FILE OUT.rgb | encode IN.rgb W H OUT\n");
    return 2;
}
