#include "codec/Region.h"

#include "codec/Guard.h"
#include "codec/GifJpegPngTiffCommon.h"
#include "codec/Pixels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace codec {

bool needsRegionReads(int width, int height) { return !Bitmap::sizeAllowed(width, height, 24); }

Status readregion(const char* path, int page, Area& area, Bitmap& out, const ReadContext* ctx,
                  const std::atomic<bool>* cancel)
{
    return detail::guarded([&]() -> Status {
        detail::File f = detail::openRead(path);
        if (!f)
            return kCannotOpen;
        unsigned char magic[8] = {};
        const std::size_t got = std::fread(magic, 1, sizeof magic, f.get());
        f.reset();
        detail::RegionRequest request{area, cancel};
        Bitmap pic;
        Status status = kNotRecognized;
        if (got == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0)
            status = detail::readPngRegion(path, request, pic, ctx);
        else if (got >= 4 && (std::memcmp(magic, "II", 2) == 0 || std::memcmp(magic, "MM", 2) == 0))
            status = detail::readTiffRegion(path, page, request, pic, ctx);
        else if (got >= 3 && std::memcmp(magic, "\xff\xd8\xff", 3) == 0)
            status = detail::readJpegRegion(path, request, pic, ctx);
        if (status == kOk && request.cancelled())
            status = kUnknownError;
        if (status != kOk)
            return status;
        area = request.area;
        out = std::move(pic);
        return kOk;
    });
}

namespace detail {

bool clipArea(Area& area, int width, int height)
{
    const int x0 = std::clamp(area.x, 0, width), y0 = std::clamp(area.y, 0, height);
    const int x1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(area.x) + area.width, x0, width));
    const int y1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t(area.y) + area.height, y0, height));
    area = {x0, y0, x1 - x0, y1 - y0};
    return !area.empty();
}

bool RegionRows::start(int width, const Area& area, Bitmap& out)
{
    width_ = width;
    area_ = area;
    out_ = &out;
    return out.allocate(area.width, area.height, 24);
}

void RegionRows::add(int y, const std::uint8_t* row, int bits, const std::vector<std::uint32_t>& palette, int origin)
{
    if (!out_ || !wanted(y))
        return;
    std::uint8_t* dst = out_->row(y - area_.y);
    const int left = area_.x - origin;
    if (bits == 24) {
        std::memcpy(dst, row + 3 * static_cast<std::size_t>(left), 3 * static_cast<std::size_t>(area_.width));
        return;
    }
    const std::size_t colours = palette.size();
    for (int x = 0; x < area_.width; ++x, dst += 3) {
        const std::size_t i = static_cast<std::size_t>(indexAt(row, left + x, bits));
        const std::uint32_t c = i < colours ? palette[i] : 0; // an index beyond the palette is black
        dst[0] = static_cast<std::uint8_t>(c >> 16);
        dst[1] = static_cast<std::uint8_t>(c >> 8);
        dst[2] = static_cast<std::uint8_t>(c);
    }
}

} // namespace detail
} // namespace codec
