#include "codec/Container.h"

#include "codec/Decoders.h"
#include "codec/Guard.h"
#include "codec/Io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace codec::detail {

Status describeFile(Describe describe, const char* path, FileInfo& info)
{
    MappedFile file(path);
    if (!file.ok())
        return kCannotOpen;
    if (file.size() == 0)
        return kNotRecognized;
    return describe(file.data(), file.size(), info);
}

void composeRgba(const std::uint8_t* rgba, std::uint8_t* out, int width, std::uint32_t background)
{
    const int br = (background >> 16) & 0xFF, bg = (background >> 8) & 0xFF, bb = background & 0xFF;
    for (int x = 0; x < width; ++x, rgba += 4, out += 3) {
        const int a = rgba[3];
        if (a == 255) {
            out[0] = rgba[0];
            out[1] = rgba[1];
            out[2] = rgba[2];
        } else {
            out[0] = over(rgba[0], a, br);
            out[1] = over(rgba[1], a, bg);
            out[2] = over(rgba[2], a, bb);
        }
    }
}

void fillBackground(Bitmap& pic, int from, std::uint32_t background)
{
    const std::uint8_t c[3] = {std::uint8_t(background >> 16), std::uint8_t(background >> 8), std::uint8_t(background)};
    for (int y = std::max(0, from); y < pic.height; ++y) {
        std::uint8_t* row = pic.row(y);
        for (int x = 0; x < pic.width; ++x)
            std::memcpy(row + 3 * x, c, 3);
    }
}

bool reducedSize(int width, int height, const ReadContext* ctx, int& outWidth, int& outHeight)
{
    if (!ctx || ctx->fitWidth <= 0 || ctx->fitHeight <= 0 || width <= 0 || height <= 0)
        return false;
    const double scale = std::max(double(ctx->fitWidth) / width, double(ctx->fitHeight) / height);
    if (scale >= 1.0)
        return false;
    outWidth = std::clamp(static_cast<int>(std::ceil(width * scale)), 1, width);
    outHeight = std::clamp(static_cast<int>(std::ceil(height * scale)), 1, height);
    return outWidth < width || outHeight < height;
}

bool hasBrand(const std::uint8_t* data, std::size_t size, const char* brand)
{
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t boxSize = be32(data);
    const std::size_t end = std::min(size, boxSize < 16 ? std::size_t(16) : boxSize);
    if (std::memcmp(data + 8, brand, 4) == 0)
        return true;
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        if (std::memcmp(data + at, brand, 4) == 0)
            return true;
    return false;
}

} // namespace codec::detail
