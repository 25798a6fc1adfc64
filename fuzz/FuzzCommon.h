#pragma once
// Shared by the fuzz targets: after a successful decode, run the picture through what every
// loaded picture meets next (depth reduction with and without dithering, turning), while it is
// small enough to keep the fuzzer fast.
#include "codec/Codec.h"

inline void exerciseDecoded(const codec::Bitmap& bmp)
{
    if (bmp.empty() || static_cast<long long>(bmp.width) * bmp.height > 4096)
        return;
    codec::Bitmap reduced;
    codec::ConvertDepth(bmp, 4, true, reduced);
    codec::ConvertDepth(bmp, 1, false, reduced);
    codec::ConvertDepth(bmp, 24, false, reduced);
    codec::Bitmap turned = bmp;
    codec::RotateDdb90(0, turned);
    codec::FlipDdb(8, turned);
}
