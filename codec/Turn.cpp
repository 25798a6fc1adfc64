// Turning and flipping at every depth; the palette goes with the picture unchanged.
#include "codec/Codec.h"
#include "codec/Guard.h"
#include "codec/Pixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace codec {
namespace {

using detail::indexAt;
using detail::putIndex;

// A hint below the picture's depth asks for the turned picture at that depth (a screen of
// fewer colours); anything else keeps the picture's own.
Status finish(int hint, Bitmap& turned, Bitmap& bmp)
{
    if (const Status s = detail::reduceDepth(turned, hint, false); s != kOk)
        return s;
    bmp = std::move(turned);
    return kOk;
}

// Pixel (x, y) of `in` goes to `place(x, y)` of `out`; works in tiles to stay in the cache.
template <typename Place> void remap(const Bitmap& in, Bitmap& out, Place place)
{
    constexpr int kTile = 64;
    for (int ty = 0; ty < in.height; ty += kTile) {
        const int yEnd = std::min(in.height, ty + kTile);
        for (int tx = 0; tx < in.width; tx += kTile) {
            const int xEnd = std::min(in.width, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                const std::uint8_t* src = in.row(y);
                for (int x = tx; x < xEnd; ++x) {
                    const auto [nx, ny] = place(x, y);
                    if (in.bits == 24)
                        std::memcpy(out.row(ny) + 3 * nx, src + 3 * x, 3);
                    else
                        putIndex(out.row(ny), nx, in.bits, indexAt(src, x, in.bits));
                }
            }
        }
    }
}

// Checks the picture, allocates the turned one (sides swapped for a quarter turn) with the
// same palette, lets `fill` draw it, and installs it.
template <typename Fill> Status turn(int hint, Bitmap& bmp, bool swapSides, Fill fill)
{
    return detail::guarded([&]() -> Status {
        if (!detail::usable(bmp))
            return kBadArgument;
        Bitmap out;
        if (!out.allocate(swapSides ? bmp.height : bmp.width, swapSides ? bmp.width : bmp.height, bmp.bits))
            return kOutOfMemory;
        out.palette = bmp.palette;
        // A picture decoded at a reduced size keeps its full size, turned with it; one that a
        // short file cut off stays marked.
        out.fullWidth = swapSides ? bmp.fullHeight : bmp.fullWidth;
        out.fullHeight = swapSides ? bmp.fullWidth : bmp.fullHeight;
        out.truncated = bmp.truncated;
        out.colours = bmp.colours;
        out.colours.corrected = false; // a fresh read would not give these pixels
        fill(static_cast<const Bitmap&>(bmp), out);
        return finish(hint, out, bmp);
    });
}

} // namespace

Status RotateDdb90(int bits, Bitmap& bmp)
{
    return turn(bits, bmp, true, [](const Bitmap& in, Bitmap& out) {
        const int h = in.height;
        remap(in, out, [h](int x, int y) { return std::pair<int, int>(h - 1 - y, x); });
    });
}

Status RotateDdb180(int bits, Bitmap& bmp)
{
    return turn(bits, bmp, false, [](const Bitmap& in, Bitmap& out) {
        const int w = in.width, h = in.height;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = in.row(y);
            std::uint8_t* dst = out.row(h - 1 - y);
            if (in.bits == 24) {
                for (int x = 0; x < w; ++x)
                    std::memcpy(dst + 3 * (w - 1 - x), src + 3 * x, 3);
            } else if (in.bits == 8) {
                for (int x = 0; x < w; ++x)
                    dst[w - 1 - x] = src[x];
            } else {
                for (int x = 0; x < w; ++x)
                    putIndex(dst, w - 1 - x, in.bits, indexAt(src, x, in.bits));
            }
        }
    });
}

Status FlipDdb(int bits, Bitmap& bmp)
{
    return turn(bits, bmp, false, [](const Bitmap& in, Bitmap& out) {
        const std::size_t rowBytes = static_cast<std::size_t>(Bitmap::strideFor(in.width, in.bits));
        for (int y = 0; y < in.height; ++y)
            std::memcpy(out.row(in.height - 1 - y), in.row(y), rowBytes);
    });
}

} // namespace codec
