#include "codec/Bitmap.h"

#include <limits>

namespace codec {

int Bitmap::strideFor(int width, int bits)
{
    if (width <= 0 || width > kMaxDimension)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return 0;
    const std::int64_t rowBits = static_cast<std::int64_t>(width) * bits;
    return static_cast<int>(((rowBits + 31) / 32) * 4);
}

bool Bitmap::sizeAllowed(int width, int height, int bits)
{
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    if (static_cast<std::int64_t>(width) * height > kMaxPixels)
        return false;
    const int stride = strideFor(width, bits);
    if (stride == 0)
        return false;
    // kMaxPixels * 3 bytes fits easily in size_t on 64 bits; keep the check for 32-bit builds.
    return static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) <=
           std::numeric_limits<std::size_t>::max() / 2;
}

static bool allocateRows(Bitmap& bmp, int w, int h, int b, bool zero)
{
    bmp.clear();
    if (!Bitmap::sizeAllowed(w, h, b))
        return false;
    const int s = Bitmap::strideFor(w, b);
    const std::size_t n = static_cast<std::size_t>(s) * static_cast<std::size_t>(h);
    try {
        if (zero)
            bmp.pixels.assign(n, 0);
        else
            bmp.pixels.resize(n);
    } catch (...) {
        bmp.clear();
        return false;
    }
    bmp.width = w;
    bmp.height = h;
    bmp.bits = b;
    bmp.stride = s;
    return true;
}

bool Bitmap::allocate(int w, int h, int b) { return allocateRows(*this, w, h, b, true); }

bool Bitmap::allocateUninitialized(int w, int h, int b) { return allocateRows(*this, w, h, b, false); }

void Bitmap::clear()
{
    width = height = bits = stride = 0;
    fullWidth = fullHeight = 0;
    truncated = false;
    colours = {};
    palette.clear();
    PixelBuffer().swap(pixels);
}

} // namespace codec
