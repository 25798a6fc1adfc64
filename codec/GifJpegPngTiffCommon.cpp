#include "codec/GifJpegPngTiffCommon.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec::detail {

void setGrayPalette(Bitmap& bmp, int levels)
{
    bmp.palette.resize(levels);
    for (int i = 0; i < levels; ++i) {
        const std::uint32_t v = levels > 1 ? static_cast<std::uint32_t>(i * 255 / (levels - 1)) : 0;
        bmp.palette[i] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
}

Status grayFromRgb(const Bitmap& rgb, Bitmap& gray)
{
    if (rgb.bits != 24)
        return kBadArgument;
    Bitmap out;
    if (!out.allocateUninitialized(rgb.width, rgb.height, 8))
        return kTooLarge;
    setGrayPalette(out, 256);
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint8_t* src = rgb.row(y);
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < rgb.width; ++x, src += 3)
            dst[x] = static_cast<std::uint8_t>((src[0] + src[1] + src[2] + 1) / 3);
    }
    out.fullWidth = rgb.fullWidth;
    out.fullHeight = rgb.fullHeight;
    out.truncated = rgb.truncated;
    out.colours = rgb.colours;
    gray = std::move(out);
    return kOk;
}

Status orient(const Bitmap& src, int orientation, Bitmap& dst)
{
    if (orientation < 2 || orientation > 8 || (src.bits != 8 && src.bits != 24) || src.empty())
        return kBadArgument;
    const bool transpose = orientation >= 5;
    const int w = transpose ? src.height : src.width;
    const int h = transpose ? src.width : src.height;
    if (!dst.allocate(w, h, src.bits))
        return kOutOfMemory;
    dst.palette = src.palette;
    dst.truncated = src.truncated;
    dst.colours = src.colours;
    const int bpp = src.bits / 8;
    const int sw = src.width, sh = src.height;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = dst.row(y);
        for (int x = 0; x < w; ++x) {
            int sx = 0, sy = 0;
            switch (orientation) {
            case 2:
                sx = sw - 1 - x;
                sy = y;
                break; // mirrored
            case 3:
                sx = sw - 1 - x;
                sy = sh - 1 - y;
                break; // upside down
            case 4:
                sx = x;
                sy = sh - 1 - y;
                break; // mirrored vertically
            case 5:
                sx = y;
                sy = x;
                break; // transposed
            case 6:
                sx = y;
                sy = sh - 1 - x;
                break; // needs a clockwise turn
            case 7:
                sx = sw - 1 - y;
                sy = sh - 1 - x;
                break; // transverse
            default:
                sx = sw - 1 - y;
                sy = x;
                break; // 8: needs a counter-clockwise turn
            }
            const std::uint8_t* in = src.row(sy) + sx * bpp;
            for (int b = 0; b < bpp; ++b)
                out[x * bpp + b] = in[b];
        }
    }
    return kOk;
}

Status readWholeFile(const char* path, std::string& data, std::size_t limit)
{
    if (!path)
        return kCannotOpen;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kCannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kCannotOpen;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        close(fd);
        return kTooLarge;
    }
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(done);
    return kOk;
}

} // namespace codec::detail
