#pragma once
// Inside the codec: the BMP, PCX and TGA decoders over bytes in memory, so that a fuzzer can
// drive them without files, and the step every reader ends with.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>

namespace codec::detail {

Status decodeBmp(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodePcx(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodeTga(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);

// A reader's requested depth: 1, 4 or 8 below the decoded depth converts; anything else (0, a
// depth above the picture's, or one the bitmap cannot hold) keeps the picture as decoded.
inline Status applyRequestedDepth(int bits, bool dither, Bitmap& bmp)
{
    if ((bits == 1 || bits == 4 || bits == 8) && bits < bmp.bits)
        return ConvertDepth(bmp, bits, dither, bmp);
    return kOk;
}

using Decoder = Status (*)(const std::uint8_t*, std::size_t, Bitmap&, const ReadContext*);

// A reader: maps the file, decodes it, converts to the requested depth; `out` changes only on
// success.
Status readWith(Decoder decode, const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);

// The picture at the depth a writer writes: the source itself when it has that depth, else its
// conversion held in `scratch`. Null (with the status in `status`) when the conversion fails.
inline const Bitmap* atDepth(const Bitmap& source, int bits, bool dither, Bitmap& scratch, Status& status)
{
    status = kOk;
    if (bits == source.bits)
        return &source;
    status = ConvertDepth(source, bits, dither, scratch);
    return status == kOk ? &scratch : nullptr;
}

// Composes a colour over the background by its alpha (0..255).
inline std::uint8_t over(int colour, int alpha, int background)
{
    return static_cast<std::uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

} // namespace codec::detail
