#pragma once
// Inside the codec: one pixel's index in a packed row (1 bit MSB first, 4 bits high nibble
// first, 8 bits a byte), and the depth steps that every reader ends and every writer begins with.
#include "codec/Bitmap.h"
#include "codec/Codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace codec::detail {

inline int indexAt(const std::uint8_t* row, int x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

// Ors the index into a zero-filled row.
inline void putIndex(std::uint8_t* row, int x, int bits, int index)
{
    switch (bits) {
    case 1:
        if (index)
            row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        break;
    case 4: row[x >> 1] |= static_cast<std::uint8_t>((x & 1) ? index : index << 4); break;
    default: row[x] = static_cast<std::uint8_t>(index);
    }
}

// Three-byte pixels in the other byte order: BMP and TGA store B, G, R where a bitmap holds
// R, G, B. Reads `count` pixels that lie `step` bytes apart and writes them packed.
inline void swapRedBlue(const std::uint8_t* src, int step, std::uint8_t* dst, int count)
{
    for (int x = 0; x < count; ++x, src += step, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

// True when the bitmap is of a depth we hold and its buffer covers its rows.
inline bool usable(const Bitmap& b)
{
    if (b.empty() || (b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 24))
        return false;
    return b.stride >= Bitmap::strideFor(b.width, b.bits) &&
           b.pixels.size() >= static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(b.height);
}

// Every writer's first step, before it opens any output: the picture is one we hold, its rows
// lie as a bitmap lays them out, and an indexed picture's palette has no more entries than its
// depth can name.
inline Status checkWritable(const Bitmap& b)
{
    if (!usable(b) || b.stride != Bitmap::strideFor(b.width, b.bits))
        return kBadArgument;
    if (b.bits <= 8 && b.palette.size() > (std::size_t(1) << b.bits))
        return kBadPalette;
    return kOk;
}

// The palette of an indexed picture, padded with black to cover every index the pixels use, so
// that a file we write never holds an index beyond its own palette.
inline std::vector<std::uint32_t> paletteCovering(const Bitmap& b)
{
    std::vector<std::uint32_t> palette = b.palette;
    const std::size_t full = std::size_t(1) << b.bits;
    if (b.bits > 8 || palette.size() >= full)
        return palette;
    int highest = -1;
    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* row = b.row(y);
        for (int x = 0; x < b.width; ++x)
            highest = std::max(highest, indexAt(row, x, b.bits));
    }
    if (highest >= static_cast<int>(palette.size()))
        palette.resize(static_cast<std::size_t>(highest) + 1, 0xFF000000u);
    if (palette.empty())
        palette.push_back(0xFF000000u);
    return palette;
}

// The depth a writer writes when asked for `bits`: 0 keeps the picture's own, and other depths
// round up to one a bitmap holds (16 and 32 are written as 24).
inline int writerDepth(int bits, int own)
{
    if (bits <= 0)
        return own;
    return bits == 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
}

// An indexed picture that shows at most two colours, at 1 bit with those two as its palette; false
// (and bmp unchanged) when it shows more. A two-colour GIF decodes to 8 bits and is asked for
// at its own depth, 1: the threshold to black and white would lose its colours.
inline bool keepTwoColours(Bitmap& bmp)
{
    if (bmp.bits != 4 && bmp.bits != 8)
        return false;
    // Each index's colour is looked up once, the first time the index is met.
    std::array<std::int8_t, 256> slot; // -1: not met; else 0 or 1, the colour's place
    slot.fill(-1);
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < bmp.height; ++y) {
        const std::uint8_t* row = bmp.row(y);
        for (int x = 0; x < bmp.width; ++x) {
            const int index = bmp.bits == 8 ? row[x] : indexAt(row, x, bmp.bits);
            if (slot[index] >= 0)
                continue;
            const std::uint32_t c = index < static_cast<int>(bmp.palette.size()) ? bmp.palette[index] : 0xFF000000u;
            const auto at = std::find(colours.begin(), colours.end(), c);
            if (at == colours.end() && colours.size() == 2)
                return false;
            slot[index] = static_cast<std::int8_t>(at - colours.begin());
            if (at == colours.end())
                colours.push_back(c);
        }
    }
    Bitmap mono;
    if (!mono.allocate(bmp.width, bmp.height, 1))
        return false;
    for (int y = 0; y < bmp.height; ++y) {
        const std::uint8_t* row = bmp.row(y);
        std::uint8_t* out = mono.row(y);
        for (int x = 0; x < bmp.width; ++x)
            putIndex(out, x, 1, slot[bmp.bits == 8 ? row[x] : indexAt(row, x, bmp.bits)]);
    }
    colours.resize(2, colours.empty() ? 0xFF000000u : colours[0]);
    mono.palette = colours;
    mono.fullWidth = bmp.fullWidth;
    mono.fullHeight = bmp.fullHeight;
    mono.truncated = bmp.truncated;
    bmp = std::move(mono);
    return true;
}

// A reader's requested depth: 1, 4 or 8 below the decoded depth converts; anything else (0, 24,
// or a depth at or above the picture's own) keeps the picture as decoded. An indexed picture of
// two colours keeps them at 1 bit. On failure bmp stays.
inline Status reduceDepth(Bitmap& bmp, int bits, bool dither)
{
    if ((bits == 1 || bits == 4 || bits == 8) && bits < bmp.bits) {
        if (bits == 1 && keepTwoColours(bmp))
            return kOk;
        return ConvertDepth(bmp, bits, dither, bmp);
    }
    return kOk;
}

// Every reader's last step: the requested depth, then the picture moves to the caller's bitmap
// only on success, so a failed read leaves that bitmap as it was.
inline Status deliver(Bitmap& pic, int bits, bool dither, Bitmap& out)
{
    const Status s = reduceDepth(pic, bits, dither);
    if (s == kOk)
        out = std::move(pic);
    return s;
}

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

} // namespace codec::detail
