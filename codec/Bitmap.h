#pragma once
// The codec's picture: a device-independent stand-in for a bitmap plus its palette.
// Rows are top-down and padded to 4 bytes so that a QImage can wrap the pixels without a copy:
// 1 bit is MSB first (QImage::Format_Mono), 8 bits indexes the palette (Format_Indexed8),
// 24 bits is R, G, B in that byte order (Format_RGB888). 4 bits packs the high nibble first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace codec {

// No reader allocates more pixels than this (about 16k x 16k); a larger header is rejected
// before anything is allocated, so a hostile file cannot make us swallow the machine.
inline constexpr std::int64_t kMaxPixels = 268'435'456;
inline constexpr int kMaxDimension = 65'535;

// An allocator whose resize() leaves bytes uninitialised, so a decoder that writes every byte
// need not pay for zeroing a large picture first (assign(n, 0) still zeroes).
template <class T> struct DefaultInitAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBuffer = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
using IccProfile = std::shared_ptr<const std::vector<std::uint8_t>>;

// What colours the pixels are in. Turns and depth conversion keep it; writers embed icc.
struct PixelColours {
    // The ICC profile the pixels are in as they stand; null for sRGB, which untagged pictures
    // are taken to be.
    IccProfile icc;
    // The reader turned the file's colours into icc's (the screen's or sRGB): a read without
    // colour management gives the file's own pixels and profile, which a save should prefer.
    bool corrected = false;
    // The file's profile could not be used: the pixels show as stored.
    bool profileBroken = false;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    int bits = 0;                       // 1, 4, 8 or 24
    int stride = 0;                     // bytes per row, a multiple of 4
    std::vector<std::uint32_t> palette; // 0xFFRRGGBB entries, for 1, 4 and 8 bits
    PixelBuffer pixels;                 // stride * height bytes
    // When a reader decoded at a reduced size on request, the size of the full picture.
    int fullWidth = 0;
    int fullHeight = 0;
    // Set by a reader that succeeded on a file whose data ended early (or, for TIFF, whose
    // strips it could read only in part): what it could not read is filled in (the background,
    // or the decoder's grey for JPEG), and callers that must not pass such a picture on can
    // tell. Depth conversion and turns keep it.
    bool truncated = false;
    PixelColours colours;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }

    // Bytes per row for a width and depth; 0 when the size is out of range.
    static int strideFor(int width, int bits);
    // True when width x height at bits is within the pixel limit and every size computation fits.
    static bool sizeAllowed(int width, int height, int bits);
    // Sets the size and depth and zero-fills the pixels; false (and left empty) when too large.
    bool allocate(int width, int height, int bits);
    // The same without zeroing, for a decoder that writes every byte of every row itself.
    bool allocateUninitialized(int width, int height, int bits);
    void clear();
};

} // namespace codec
