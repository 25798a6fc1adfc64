#pragma once
// Inside the codec: one pixel's index in a packed row (1 bit MSB first, 4 bits high nibble
// first, 8 bits a byte).
#include "codec/Bitmap.h"

#include <cstdint>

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

// True when the bitmap is of a depth we hold and its buffer covers its rows.
inline bool usable(const Bitmap& b)
{
    if (b.empty() || (b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 24))
        return false;
    return b.stride >= Bitmap::strideFor(b.width, b.bits)
        && b.pixels.size() >= static_cast<std::size_t>(b.stride) * static_cast<std::size_t>(b.height);
}

// The depth a writer writes when asked for `bits`: 0 keeps the picture's own, and other depths
// round up to one a bitmap holds (16 and 32 are written as 24).
inline int writerDepth(int bits, int own)
{
    if (bits <= 0)
        return own;
    return bits == 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
}

} // namespace codec::detail
