#pragma once
// Inside the codec: the BMP, PCX and TGA decoders over bytes in memory, so that a fuzzer can
// drive them without files, and the reader that runs them over a mapped file.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>

namespace codec::detail {

Status decodeBmp(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodePcx(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodeTga(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);

using Decoder = Status (*)(const std::uint8_t*, std::size_t, Bitmap&, const ReadContext*);

// A reader: maps the file, decodes it, converts to the requested depth, all in the codec's
// guard; `out` changes only on success.
Status readWith(Decoder decode, const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);

// Composes a colour over the background by its alpha (0..255).
inline std::uint8_t over(int colour, int alpha, int background)
{
    return static_cast<std::uint8_t>((colour * alpha + background * (255 - alpha) + 127) / 255);
}

} // namespace codec::detail
