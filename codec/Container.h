#pragma once
// Inside the codec: what the WebP, AVIF, HEIF and JPEG XL readers share. Each decodes from bytes
// in memory (so that a fuzzer can drive it without files) into 24 bits with alpha composed onto
// the caller's background, as PNG does; the file forms map the file and run these.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>

namespace codec::detail {

using Describe = Status (*)(const std::uint8_t*, std::size_t, FileInfo&);

Status describeWebp(const std::uint8_t* data, std::size_t size, FileInfo& info);
Status describeAvif(const std::uint8_t* data, std::size_t size, FileInfo& info);
Status describeHeif(const std::uint8_t* data, std::size_t size, FileInfo& info);
Status describeJxl(const std::uint8_t* data, std::size_t size, FileInfo& info);
Status describeRaw(const std::uint8_t* data, std::size_t size, FileInfo& info);

Status decodeWebp(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodeAvif(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodeHeif(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodeJxl(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);
Status decodeRaw(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx);

// A probe over a mapped file.
Status describeFile(Describe describe, const char* path, FileInfo& info);

inline std::uint32_t backgroundOf(const ReadContext* ctx) { return ctx ? ctx->background : 0xFFFFFFFFu; }

// Non-premultiplied 8-bit RGBA onto the background, into packed R, G, B.
void composeRgba(const std::uint8_t* rgba, std::uint8_t* out, int width, std::uint32_t background);
// Fills rows [from, height) with the background: what a truncated file did not give.
void fillBackground(Bitmap& pic, int from, std::uint32_t background);

// The size that covers the caller's fit box with the picture's aspect, when that is smaller than
// width x height; false (sizes untouched) when there is no box or it is not smaller.
bool reducedSize(int width, int height, const ReadContext* ctx, int& outWidth, int& outHeight);

// The big-endian "ftyp" brands of an ISO-BMFF file: the major brand and the compatible ones.
bool hasBrand(const std::uint8_t* data, std::size_t size, const char* brand);

} // namespace codec::detail
