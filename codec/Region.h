#pragma once
// Parts of pictures too large to hold whole, read at full resolution: the rows above the part
// are decoded and dropped where the format allows nothing better (TIFF strips from the strip the
// part begins in; an 8-bit PNG from the nearest seek point an earlier read of it left), a JPEG's
// are only entropy-decoded and only its iMCU columns under the part are decoded, and a tiled
// TIFF reads only the tiles under the part. The view of such a picture at 100 % shows what one
// of these reads gives.
#include "codec/Codec.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace codec {

// A rectangle in the full picture's pixels.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Reads `area` of page `page` (TIFF; 0 for PNG) as a 24-bit picture of its size, on the
// context's background as the full read would be. The area is clipped to the picture first and
// given back clipped. PNG (not interlaced), JPEG (the area in the picture stood upright by its
// EXIF orientation) and TIFF pages are read this way; other files give kUnsupportedCompression,
// a file not of these formats kNotRecognized. A read that `cancel` (may be null) stops between
// rows gives kUnknownError and no picture.
Status readregion(const char* path, int page, Area& area, Bitmap& out, const ReadContext* ctx = nullptr,
                  const std::atomic<bool>* cancel = nullptr);

// True when a picture of this size cannot be held whole, so that a view beyond its reduced
// decode reads regions of it instead.
bool needsRegionReads(int width, int height);

namespace detail {

struct RegionRequest {
    Area area; // clipped to the picture by the reader
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

Status readPngRegion(const char* path, RegionRequest& request, Bitmap& out, const ReadContext* ctx);
Status readTiffRegion(const char* path, int page, RegionRequest& request, Bitmap& out, const ReadContext* ctx);
Status readJpegRegion(const char* path, RegionRequest& request, Bitmap& out, const ReadContext* ctx);

// For tests: PNG pictures of at least this many pixels keep seek points for their region reads
// (by default those too large to hold, -1), and the points held now; setting forgets them.
void setPngSeekPointPixels(std::int64_t pixels);
std::size_t pngSeekPointsHeld();

// The tiles TIFFReadTile has read on this thread, for tests of what a region read touches.
std::uint64_t tiffTilesRead();

// Clips the request's area to a width x height picture; false when nothing is left.
bool clipArea(Area& area, int width, int height);

// Takes rows of the full picture, in any order, in a bitmap row's layout (24-bit RGB, or 1 to
// 8-bit indices into the palette), and keeps the columns and rows of the area.
class RegionRows {
public:
    // Allocates `out` at the area's size; false when it cannot.
    bool start(int width, const Area& area, Bitmap& out);
    bool wanted(int y) const { return y >= area_.y && y < area_.y + area_.height; }
    // The row's first pixel is column origin of the picture.
    void add(int y, const std::uint8_t* row, int bits, const std::vector<std::uint32_t>& palette, int origin = 0);

private:
    Bitmap* out_ = nullptr;
    int width_ = 0;
    Area area_;
};

} // namespace detail
} // namespace codec
