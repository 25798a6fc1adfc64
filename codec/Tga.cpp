// Truevision TGA: colour-mapped, true-colour and grayscale, raw or RLE, 8 to 32 bits, any of
// the four origins. TGA has no signature, so the probe checks every header field for sense.
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/Guard.h"
#include "codec/Io.h"
#include "codec/Pixels.h"
#include "codec/Reduce.h"

#include <cstring>
#include <string>
#include <vector>

namespace codec {
namespace {

using detail::le16;

struct Header {
    int idLength = 0;
    int mapType = 0;
    int type = 0; // 1 mapped, 2 true colour, 3 gray; +8 for RLE
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int alphaBits = 0;
    bool rightToLeft = false;
    bool topDown = false;
    std::size_t mapOffset = 0;
    std::size_t dataOffset = 0;
    bool rle() const { return type >= 9; }
    int base() const { return type & 7; }
};

Status parseHeader(const std::uint8_t* d, std::size_t size, Header& h)
{
    if (size < 18)
        return kNotRecognized;
    h.idLength = d[0];
    h.mapType = d[1];
    h.type = d[2];
    h.mapFirst = le16(d + 3);
    h.mapLength = le16(d + 5);
    h.mapEntryBits = d[7];
    h.width = le16(d + 12);
    h.height = le16(d + 14);
    h.depth = d[16];
    h.alphaBits = d[17] & 0x0F;
    h.rightToLeft = (d[17] & 0x10) != 0;
    h.topDown = (d[17] & 0x20) != 0;
    // Without a signature, anything odd in the header means "not a TGA".
    if (h.mapType > 1 || (d[17] & 0xC0))
        return kNotRecognized;
    const int base = h.base();
    if (!(h.type == 1 || h.type == 2 || h.type == 3 || h.type == 9 || h.type == 10 || h.type == 11))
        return kNotRecognized;
    if (h.mapType == 1 &&
        !(h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32))
        return kNotRecognized;
    if (base == 1 && (h.mapType != 1 || !(h.depth == 8 || h.depth == 16)))
        return kNotRecognized;
    if (base == 2 && !(h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32))
        return kNotRecognized;
    if (base == 3 && !(h.depth == 8 || h.depth == 16))
        return kNotRecognized;
    if (h.width == 0 || h.height == 0)
        return kBadHeader;
    if (static_cast<std::int64_t>(h.width) * h.height > kMaxPixels)
        return kTooLarge;
    const std::size_t mapBytes = h.mapType ? static_cast<std::size_t>(h.mapLength) * ((h.mapEntryBits + 7) / 8) : 0;
    h.mapOffset = 18 + static_cast<std::size_t>(h.idLength);
    h.dataOffset = h.mapOffset + mapBytes;
    if (base == 1 && (h.mapLength == 0 || h.mapFirst + h.mapLength > 65536))
        return kBadPalette;
    if (h.dataOffset > size)
        return kTruncated;
    return kOk;
}

inline std::uint32_t colourOf(const std::uint8_t* p, int bits, bool useAlpha, std::uint32_t bg)
{
    int r, g, b, a = 255;
    switch (bits) {
    case 15:
    case 16: {
        const int v = p[0] | (p[1] << 8);
        r = (((v >> 10) & 31) * 255 + 15) / 31;
        g = (((v >> 5) & 31) * 255 + 15) / 31;
        b = ((v & 31) * 255 + 15) / 31;
        break;
    }
    default:
        b = p[0];
        g = p[1];
        r = p[2];
        if (bits == 32 && useAlpha)
            a = p[3];
    }
    if (a != 255) {
        r = detail::over(r, a, (bg >> 16) & 0xFF);
        g = detail::over(g, a, (bg >> 8) & 0xFF);
        b = detail::over(b, a, bg & 0xFF);
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

int outputBits(const Header& h)
{
    if (h.base() == 3 && h.depth == 8)
        return 8;
    if (h.base() == 1 && h.depth == 8 && h.mapFirst + h.mapLength <= 256)
        return 8;
    return 24;
}

// Pixels one by one in file order from the raw or RLE stream; a run may span lines.
class PixelReader {
public:
    PixelReader(const std::uint8_t* p, const std::uint8_t* end, int bytes, bool rle)
        : p_(p), end_(end), bytes_(bytes), rle_(rle)
    {
    }
    const std::uint8_t* next()
    {
        if (!rle_)
            return take();
        if (count_ == 0) {
            if (p_ >= end_)
                return nullptr;
            const std::uint8_t h = *p_++;
            count_ = (h & 0x7F) + 1;
            repeat_ = (h & 0x80) != 0;
            if (repeat_ && !(value_ = take()))
                return nullptr;
        }
        --count_;
        return repeat_ ? value_ : take();
    }

private:
    const std::uint8_t* take()
    {
        if (static_cast<std::size_t>(end_ - p_) < static_cast<std::size_t>(bytes_))
            return nullptr;
        const std::uint8_t* v = p_;
        p_ += bytes_;
        return v;
    }
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    int bytes_;
    bool rle_;
    int count_ = 0;
    bool repeat_ = false;
    const std::uint8_t* value_ = nullptr;
};

std::string describe(const Header& h)
{
    const int base = h.base();
    std::string text = base == 1 ? "Colour-mapped" : base == 2 ? "True-colour" : "Grayscale";
    text += " TGA, " + std::to_string(h.depth) + "-bit";
    text += h.rle() ? ", RLE" : ", uncompressed";
    return text;
}

} // namespace

namespace detail {

Status decodeTga(const std::uint8_t* d, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    Header h;
    if (const Status s = parseHeader(d, size, h); s != kOk)
        return s == kNotRecognized ? Status(kBadHeader) : s;
    const std::uint32_t bg = ctx ? ctx->background : 0xFFFFFFFFu;
    const bool useAlpha = h.alphaBits > 0;
    // The colour map holds entries mapFirst .. mapFirst + mapLength - 1.
    std::vector<std::uint32_t> map;
    if (h.mapType == 1) {
        const int entry = (h.mapEntryBits + 7) / 8;
        map.assign(static_cast<std::size_t>(h.mapFirst) + h.mapLength, 0xFF000000u);
        for (int i = 0; i < h.mapLength; ++i)
            map[h.mapFirst + i] =
                colourOf(d + h.mapOffset + static_cast<std::size_t>(i) * entry, h.mapEntryBits, useAlpha, bg);
    }
    // An RLE packet gives at most 128 pixels: a file too short for the picture even at that
    // rate is refused before anything is allocated.
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    const std::uint64_t pixelBytes = (h.depth + 7) / 8;
    const std::uint64_t least = h.rle() ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (size - h.dataOffset < least)
        return kTruncated;
    RowTarget rows;
    if (!rows.start(h.width, h.height, outputBits(h), reduceFactor(h.width, h.height, ctx)))
        return kOutOfMemory;
    Bitmap& bmp = rows.layout();
    // Where file row fy goes: rows come top-down or bottom-up.
    const auto target = [&](int fy) { return h.topDown ? fy : h.height - 1 - fy; };
    const auto finish = [&] {
        out = rows.take();
        return Status(kOk);
    };
    const int base = h.base();
    if (bmp.bits == 8) {
        if (base == 3) {
            bmp.palette.resize(256);
            for (int i = 0; i < 256; ++i)
                bmp.palette[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
        } else {
            bmp.palette = map;
        }
    }
    const int bytes = (h.depth + 7) / 8;
    // The common case, raw true colour left to right without alpha, goes row by row; the size
    // check above guarantees every row is there.
    if (!h.rle() && base == 2 && !h.rightToLeft && (h.depth == 24 || (h.depth == 32 && !useAlpha))) {
        const std::uint8_t* src = d + h.dataOffset;
        for (int fy = 0; fy < h.height; ++fy, src += static_cast<std::size_t>(h.width) * bytes) {
            if (readCancelled(ctx))
                return kCancelled;
            detail::swapRedBlue(src, bytes, rows.row(target(fy)), h.width);
            rows.done(target(fy));
            readRows(ctx, fy + 1, h.height);
        }
        return finish();
    }
    PixelReader reader(d + h.dataOffset, d + size, bytes, h.rle());
    const int mapSize = static_cast<int>(map.size());
    for (int fy = 0; fy < h.height; ++fy) {
        if (readCancelled(ctx))
            return kCancelled;
        std::uint8_t* row = rows.row(target(fy));
        for (int fx = 0; fx < h.width; ++fx) {
            const std::uint8_t* p = reader.next();
            if (!p)
                return kTruncated;
            const int x = h.rightToLeft ? h.width - 1 - fx : fx;
            if (bmp.bits == 8) {
                if (base == 1 && p[0] >= mapSize)
                    return kBadPalette;
                row[x] = p[0];
                continue;
            }
            std::uint32_t c;
            if (base == 1) {
                const int index = bytes == 2 ? p[0] | (p[1] << 8) : p[0];
                if (index >= mapSize)
                    return kBadPalette;
                c = map[index];
            } else if (base == 3) {
                // 16-bit gray carries alpha in its second byte.
                const int v = p[0];
                c = 0xFF000000u | (v << 16) | (v << 8) | v;
                if (useAlpha && p[1] != 255) {
                    const int g = over(v, p[1], bg & 0xFF);
                    c = 0xFF000000u | (over(v, p[1], (bg >> 16) & 0xFF) << 16) |
                        (over(v, p[1], (bg >> 8) & 0xFF) << 8) | g;
                }
            } else {
                c = colourOf(p, h.depth, useAlpha, bg);
            }
            std::uint8_t* dst = row + 3 * x;
            dst[0] = (c >> 16) & 0xFF;
            dst[1] = (c >> 8) & 0xFF;
            dst[2] = c & 0xFF;
        }
        rows.done(target(fy));
        readRows(ctx, fy + 1, h.height);
    }
    return finish();
}

Status probeTga(const char* path, FileInfo& info)
{
    MappedFile file(path);
    if (!file.ok())
        return kCannotOpen;
    Header h;
    const Status s = parseHeader(file.data(), file.size(), h);
    if (s != kOk)
        return s == kTruncated || s == kBadPalette || s == kBadHeader ? Status(kNotRecognized) : s;
    info.name = "TGA";
    info.width = h.width;
    info.height = h.height;
    info.bits = h.depth == 15 ? 16 : h.depth;
    info.colors = h.base() == 1 ? h.mapLength : h.depth >= 24 ? 16777216 : 1 << h.depth;
    info.description = describe(h);
    return kOk;
}

} // namespace detail

Status readtgafile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeTga, path, bits, dither, out, ctx);
}

// 24 bits are written as true colour; fewer as an 8-bit colour-mapped file with the palette
// that the conversion to that depth built (dithered when asked).
static Status writetgafileBody(const char* path, int bits, bool dither, const Bitmap& source)
{
    if (const Status s = detail::checkWritable(source); s != kOk)
        return s;
    bits = detail::writerDepth(bits, source.bits);
    Bitmap converted;
    Status status;
    const Bitmap* bmp = detail::atDepth(source, bits, dither, converted, status);
    if (!bmp)
        return status;
    if (bits < 8) {
        if (const Status s = ConvertDepth(*bmp, 8, false, converted); s != kOk)
            return s;
        bmp = &converted;
    }
    const bool mapped = bits < 24;
    std::uint8_t head[18]{};
    const std::vector<std::uint32_t> palette = mapped ? detail::paletteCovering(*bmp) : std::vector<std::uint32_t>();
    const int mapLength = static_cast<int>(std::min<std::size_t>(palette.size(), 256));
    head[1] = mapped ? 1 : 0;
    head[2] = mapped ? 1 : 2;
    detail::put16(head + 5, static_cast<unsigned>(mapLength));
    head[7] = mapped ? 24 : 0;
    detail::put16(head + 12, static_cast<unsigned>(bmp->width));
    detail::put16(head + 14, static_cast<unsigned>(bmp->height));
    head[16] = mapped ? 8 : 24;
    head[17] = 0x20; // top-left origin: rows go out in our order

    detail::OutputFile file(path);
    if (!file.ok())
        return file.openFailure();
    file.write(head, sizeof head);
    if (mapped) {
        std::vector<std::uint8_t> map(static_cast<std::size_t>(mapLength) * 3, 0);
        for (int i = 0; i < mapLength; ++i) {
            map[3 * i] = palette[i] & 0xFF;
            map[3 * i + 1] = (palette[i] >> 8) & 0xFF;
            map[3 * i + 2] = (palette[i] >> 16) & 0xFF;
        }
        file.write(map.data(), map.size());
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bmp->width) * 3);
    for (int y = 0; y < bmp->height && file.ok(); ++y) {
        const std::uint8_t* src = bmp->row(y);
        if (mapped) {
            file.write(src, static_cast<std::size_t>(bmp->width));
            continue;
        }
        detail::swapRedBlue(src, 3, row.data(), bmp->width);
        file.write(row.data(), row.size());
    }
    return file.commit();
}

Status writetgafile(const char* path, int bits, bool dither, const Bitmap& source)
{
    return detail::guarded([&] { return writetgafileBody(path, bits, dither, source); });
}

} // namespace codec
