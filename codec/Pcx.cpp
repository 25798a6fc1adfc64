// ZSoft PCX: 1-bit, 2 to 4 colour planes of 1 bit, 2- and 4-bit packed, 8-bit with the
// palette at the end of the file, and 24-bit as three 8-bit planes (a fourth plane of alpha is
// composed away). RLE as every writer since version 2.5 uses it.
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
using detail::indexAt;
using detail::putIndex;

struct Header {
    int version = 0;
    bool rle = true;
    int bitsPerPlane = 0;
    int planes = 0;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    int paletteInfo = 0;
    const std::uint8_t* egaPalette = nullptr; // 16 RGB triples in the header
};

bool knownLayout(int bpp, int planes)
{
    return (bpp == 1 && planes >= 1 && planes <= 4) || (bpp == 2 && planes == 1) || (bpp == 4 && planes == 1) ||
           (bpp == 8 && (planes == 1 || planes == 3 || planes == 4));
}

Status parseHeader(const std::uint8_t* d, std::size_t size, Header& h)
{
    if (size < 4 || d[0] != 0x0A || d[1] > 5 || d[1] == 1 || d[2] > 1)
        return kNotRecognized;
    if (size < 128)
        return kTruncated;
    h.version = d[1];
    h.rle = d[2] == 1;
    h.bitsPerPlane = d[3];
    h.planes = d[65];
    const int x0 = le16(d + 4), y0 = le16(d + 6), x1 = le16(d + 8), y1 = le16(d + 10);
    h.bytesPerLine = le16(d + 66);
    h.paletteInfo = le16(d + 68);
    h.egaPalette = d + 16;
    if (x1 < x0 || y1 < y0)
        return kBadHeader;
    h.width = x1 - x0 + 1;
    h.height = y1 - y0 + 1;
    if (!knownLayout(h.bitsPerPlane, h.planes))
        return kUnsupportedDepth;
    if (static_cast<std::int64_t>(h.width) * h.height > kMaxPixels)
        return kTooLarge;
    if (h.bytesPerLine * 8LL < static_cast<std::int64_t>(h.width) * h.bitsPerPlane)
        return kBadHeader;
    return kOk;
}

int outputBits(const Header& h)
{
    const int bits = h.bitsPerPlane * h.planes;
    return bits == 1 ? 1 : bits <= 4 ? 4 : bits == 8 ? 8 : 24;
}

// One scan line of all planes, unpacked from the RLE stream; runs may cross lines.
class LineReader {
public:
    LineReader(const std::uint8_t* p, const std::uint8_t* end, bool rle) : p_(p), end_(end), rle_(rle) {}
    bool read(std::uint8_t* out, std::size_t n)
    {
        if (!rle_) {
            if (static_cast<std::size_t>(end_ - p_) < n)
                return false;
            std::memcpy(out, p_, n);
            p_ += n;
            return true;
        }
        std::size_t i = 0;
        while (i < n) {
            if (pending_) {
                const std::size_t take = std::min<std::size_t>(pending_, n - i);
                std::memset(out + i, value_, take);
                i += take;
                pending_ -= static_cast<int>(take);
                continue;
            }
            if (p_ >= end_)
                return false;
            const std::uint8_t b = *p_++;
            if (b >= 0xC0) {
                if (p_ >= end_)
                    return false;
                pending_ = b & 0x3F;
                value_ = *p_++;
            } else {
                out[i++] = b;
            }
        }
        return true;
    }
    const std::uint8_t* position() const { return p_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool rle_;
    int pending_ = 0;
    std::uint8_t value_ = 0;
};

std::vector<std::uint32_t> headerPalette(const Header& h, int count)
{
    std::vector<std::uint32_t> pal(count);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = h.egaPalette + 3 * i;
        pal[i] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
    }
    return pal;
}

std::vector<std::uint32_t> paletteFor(const Header& h, const std::uint8_t* d, std::size_t size,
                                      const std::uint8_t* dataEnd)
{
    const int bits = h.bitsPerPlane * h.planes;
    if (bits == 1) {
        // Many writers leave the header palette zeroed for monochrome: black on white then.
        std::vector<std::uint32_t> pal = headerPalette(h, 2);
        if (pal[0] == pal[1])
            pal = {0xFF000000u, 0xFFFFFFFFu};
        return pal;
    }
    if (bits <= 4) {
        // Version 3 files say they carry no palette: the EGA's default colours apply.
        if (h.version == 3) {
            static const std::uint32_t ega[16] = {
                0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
                0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
            return std::vector<std::uint32_t>(ega, ega + 16);
        }
        return headerPalette(h, 16);
    }
    std::vector<std::uint32_t> pal(256);
    // The 256-colour palette follows the picture data behind a 0x0C marker.
    if (size >= 128 + 769 && d[size - 769] == 0x0C && d + size - 769 >= dataEnd) {
        const std::uint8_t* p = d + size - 768;
        for (int i = 0; i < 256; ++i, p += 3)
            pal[i] = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
    } else {
        for (int i = 0; i < 256; ++i)
            pal[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    }
    return pal;
}

std::string describe(const Header& h)
{
    return "ZSoft PCX version " + std::to_string(h.version) + (h.rle ? ", RLE" : ", uncompressed") + ", " +
           std::to_string(h.planes) + (h.planes == 1 ? " plane" : " planes");
}

} // namespace

namespace detail {

Status decodePcx(const std::uint8_t* d, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    Header h;
    if (const Status s = parseHeader(d, size, h); s != kOk)
        return s;
    // A two-byte run gives at most 63 bytes: a file too short for the picture even at that
    // rate is refused before anything is allocated.
    const std::uint64_t total = static_cast<std::uint64_t>(h.bytesPerLine) * h.planes * h.height;
    const std::uint64_t least = h.rle ? (total + 62) / 63 * 2 : total;
    if (size - 128 < least)
        return kTruncated;
    const std::size_t bpl = static_cast<std::size_t>(h.bytesPerLine);
    std::vector<std::uint8_t> line(bpl * h.planes);
    RowTarget rows;
    if (!rows.start(h.width, h.height, outputBits(h), reduceFactor(h.width, h.height, ctx)))
        return kOutOfMemory;
    Bitmap& bmp = rows.layout();
    if (rows.reducing() && bmp.bits <= 8) {
        // The rows need their colours as they come, and the 256-colour palette is known to be
        // the file's only once the data before it has been passed.
        LineReader skim(d + 128, d + size, h.rle);
        for (int y = 0; y < h.height; ++y) {
            if (readCancelled(ctx))
                return kCancelled;
            if (!skim.read(line.data(), line.size()))
                return kTruncated;
        }
        bmp.palette = paletteFor(h, d, size, skim.position());
    }
    LineReader reader(d + 128, d + size, h.rle);
    for (int y = 0; y < h.height; ++y) {
        if (readCancelled(ctx))
            return kCancelled;
        if (!reader.read(line.data(), line.size()))
            return kTruncated;
        std::uint8_t* dst = rows.row(y);
        const int w = h.width;
        if (h.planes == 1 && (h.bitsPerPlane == 1 || h.bitsPerPlane == 4 || h.bitsPerPlane == 8)) {
            std::memcpy(dst, line.data(), (static_cast<std::size_t>(w) * h.bitsPerPlane + 7) / 8);
        } else if (h.planes == 1 && h.bitsPerPlane == 2) {
            for (int x = 0; x < w; ++x)
                putIndex(dst, x, 4, indexAt(line.data(), x, 2));
        } else if (h.bitsPerPlane == 1) {
            for (int x = 0; x < w; ++x) {
                int index = 0;
                for (int p = 0; p < h.planes; ++p)
                    index |= indexAt(line.data() + p * bpl, x, 1) << p;
                putIndex(dst, x, 4, index);
            }
        } else {
            const std::uint8_t* r = line.data();
            const std::uint8_t* g = r + bpl;
            const std::uint8_t* b = g + bpl;
            if (h.planes == 4) {
                const std::uint8_t* a = b + bpl;
                const std::uint32_t bg = ctx ? ctx->background : 0xFFFFFFFFu;
                for (int x = 0; x < w; ++x, dst += 3) {
                    dst[0] = over(r[x], a[x], (bg >> 16) & 0xFF);
                    dst[1] = over(g[x], a[x], (bg >> 8) & 0xFF);
                    dst[2] = over(b[x], a[x], bg & 0xFF);
                }
            } else {
                for (int x = 0; x < w; ++x, dst += 3) {
                    dst[0] = r[x];
                    dst[1] = g[x];
                    dst[2] = b[x];
                }
            }
        }
        rows.done(y);
        readRows(ctx, y + 1, h.height);
    }
    if (!rows.reducing() && bmp.bits <= 8)
        bmp.palette = paletteFor(h, d, size, reader.position());
    out = rows.take();
    return kOk;
}

Status probePcx(const char* path, FileInfo& info)
{
    MappedFile file(path);
    if (!file.ok())
        return kCannotOpen;
    Header h;
    const Status s = parseHeader(file.data(), file.size(), h);
    // Once the header gives the size and a plausible layout, the file is a PCX even if the
    // reader will refuse it; the signature is too weak to claim more (a TGA may start alike).
    const bool plausible = (h.bitsPerPlane == 1 || h.bitsPerPlane == 2 || h.bitsPerPlane == 4 || h.bitsPerPlane == 8) &&
                           h.planes >= 1 && h.planes <= 4;
    if (s != kOk && !(h.width > 0 && h.height > 0 && plausible && s != kTruncated))
        return s;
    info.name = "PCX";
    info.width = h.width;
    info.height = h.height;
    info.bits = h.bitsPerPlane * h.planes;
    info.colors = info.bits >= 24 ? 16777216 : 1 << info.bits;
    info.description = describe(h);
    return kOk;
}

} // namespace detail

Status readpcxfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodePcx, path, bits, dither, out, ctx);
}

namespace {

// RLE of one plane line. A literal byte of 0xC0 and above must go as a run of one.
void encodeLine(const std::uint8_t* src, std::size_t n, std::vector<std::uint8_t>& out)
{
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t v = src[i];
        std::size_t run = 1;
        while (i + run < n && run < 63 && src[i + run] == v)
            ++run;
        if (run > 1 || v >= 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

} // namespace

static Status writepcxfileBody(const char* path, int bits, bool dither, const Bitmap& source)
{
    if (const Status s = detail::checkWritable(source); s != kOk)
        return s;
    bits = detail::writerDepth(bits, source.bits);
    if (source.width > 65535 || source.height > 65535)
        return kTooLarge;
    Bitmap converted;
    Status status;
    const Bitmap* bmp = detail::atDepth(source, bits, dither, converted, status);
    if (!bmp)
        return status;
    const int planes = bits == 24 ? 3 : bits == 4 ? 4 : 1;
    const int bitsPerPlane = bits == 24 || bits == 8 ? 8 : 1;
    // Bytes per plane line must be even.
    int bpl = (bmp->width * bitsPerPlane + 7) / 8;
    bpl += bpl & 1;
    if (bpl > 0xFFFF)
        return kTooLarge; // the header keeps it in 16 bits: a 65535-pixel 8-bit row pads to 65536

    std::uint8_t head[128]{};
    head[0] = 0x0A;
    head[1] = 5;
    head[2] = 1;
    head[3] = static_cast<std::uint8_t>(bitsPerPlane);
    detail::put16(head + 8, static_cast<unsigned>(bmp->width - 1));
    detail::put16(head + 10, static_cast<unsigned>(bmp->height - 1));
    detail::put16(head + 12, 72);
    detail::put16(head + 14, 72);
    if (bits <= 4) {
        for (std::size_t i = 0; i < bmp->palette.size() && i < 16; ++i) {
            head[16 + 3 * i] = (bmp->palette[i] >> 16) & 0xFF;
            head[17 + 3 * i] = (bmp->palette[i] >> 8) & 0xFF;
            head[18 + 3 * i] = bmp->palette[i] & 0xFF;
        }
    }
    head[65] = static_cast<std::uint8_t>(planes);
    detail::put16(head + 66, static_cast<unsigned>(bpl));
    detail::put16(head + 68, 1);

    detail::OutputFile file(path);
    if (!file.ok())
        return file.openFailure();
    file.write(head, sizeof head);
    std::vector<std::uint8_t> plane(bpl), encoded;
    encoded.reserve(static_cast<std::size_t>(bpl) * planes * 2);
    for (int y = 0; y < bmp->height && file.ok(); ++y) {
        const std::uint8_t* src = bmp->row(y);
        encoded.clear();
        for (int p = 0; p < planes; ++p) {
            std::fill(plane.begin(), plane.end(), 0);
            if (bits == 24) {
                for (int x = 0; x < bmp->width; ++x)
                    plane[x] = src[3 * x + p];
            } else if (bits == 4) {
                for (int x = 0; x < bmp->width; ++x)
                    if ((detail::indexAt(src, x, 4) >> p) & 1)
                        plane[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            } else {
                std::memcpy(plane.data(), src, (static_cast<std::size_t>(bmp->width) * bitsPerPlane + 7) / 8);
            }
            encodeLine(plane.data(), plane.size(), encoded);
        }
        file.write(encoded.data(), encoded.size());
    }
    if (bits == 8) {
        std::uint8_t pal[769]{};
        pal[0] = 0x0C;
        for (std::size_t i = 0; i < bmp->palette.size() && i < 256; ++i) {
            pal[1 + 3 * i] = (bmp->palette[i] >> 16) & 0xFF;
            pal[2 + 3 * i] = (bmp->palette[i] >> 8) & 0xFF;
            pal[3 + 3 * i] = bmp->palette[i] & 0xFF;
        }
        file.write(pal, sizeof pal);
    }
    return file.commit();
}

Status writepcxfile(const char* path, int bits, bool dither, const Bitmap& source)
{
    return detail::guarded([&] { return writepcxfileBody(path, bits, dither, source); });
}

} // namespace codec
