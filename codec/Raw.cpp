// Camera RAW files shown by the preview JPEG the camera stores in them; no demosaicing. DNG,
// CR2, NEF, ARW, ORF and RW2 are TIFF-like: we walk their directories (the chain, SubIFDs and the
// EXIF directory) for embedded JPEGs; RAF names its preview in its header, and CR3 keeps it in a
// box of its own. The largest
// JPEG that libjpeg can decode wins (the raw data itself is often lossless JPEG, which it
// cannot). A TIFF is taken for a RAW only by what no plain TIFF holds: DNGVersion, a colour
// filter array, a vendor raw compression or a vendor signature; one without a usable preview is
// left to the TIFF reader.
#include "codec/Container.h"
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace codec {
namespace {

struct Preview {
    std::size_t offset = 0;
    std::size_t length = 0;
    int width = 0;
    int height = 0;
    int components = 0;
    bool exif = false; // the JPEG carries its own orientation
};

// The frame header of a JPEG that libjpeg decodes (baseline, extended, progressive Huffman).
bool inspectJpeg(const std::uint8_t* p, std::size_t n, Preview& out)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return false;
        const int marker = p[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t len = detail::be16(p + at + 2);
        if (len < 2 || at + 2 + len > n)
            return false;
        const std::uint8_t* seg = p + at + 4;
        if (marker == 0xE1 && len >= 8 && std::memcmp(seg, "Exif", 4) == 0)
            out.exif = true;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (len < 8)
                return false;
            out.height = detail::be16(seg + 1);
            out.width = detail::be16(seg + 3);
            out.components = seg[5];
            return out.width > 0 && out.height > 0 && (out.components == 1 || out.components == 3);
        }
        if ((marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA)
            return false; // a process libjpeg cannot decode, or scan data before any frame
        at += 2 + len;
    }
    return false;
}

class Walker {
public:
    Walker(const std::uint8_t* data, std::size_t size) : d_(data), n_(size) {}

    bool little = true;
    bool dng = false;
    bool rawData = false; // a colour filter array or a vendor raw compression
    std::string make;
    int orientation = 1;
    Preview best;

    void consider(std::size_t offset, std::size_t length)
    {
        if (offset >= n_ || length > n_ - offset)
            length = offset < n_ ? n_ - offset : 0;
        Preview p;
        if (!length || !inspectJpeg(d_ + offset, length, p))
            return;
        p.offset = offset;
        p.length = length;
        if (std::int64_t(p.width) * p.height > std::int64_t(best.width) * best.height)
            best = p;
    }

    void walk(std::uint32_t offset, int depth, bool first)
    {
        while (offset && depth < 4 && ++visited_ <= 64) {
            if (offset > n_ || n_ - offset < 2)
                return;
            const unsigned count = u16(offset);
            if (count > 1000 || n_ - offset - 2 < std::size_t(count) * 12)
                return;
            std::uint32_t jpegAt = 0, jpegLength = 0, stripAt = 0, stripLength = 0;
            unsigned compression = 0, strips = 0;
            std::vector<std::uint32_t> children;
            for (unsigned i = 0; i < count; ++i) {
                const std::size_t e = offset + 2 + std::size_t(i) * 12;
                const unsigned tag = u16(e), type = u16(e + 2);
                const std::uint32_t n = u32(e + 4);
                const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
                switch (tag) {
                case 46: consider(u32(e + 8), n); break; // RW2's full-size JPEG
                case 254: break;
                case 259: compression = value; break;
                case 262:
                    if (value == 32803 || value == 34892)
                        rawData = true;
                    break;
                case 271:
                    if (first && make.empty())
                        make = text(e, n);
                    break;
                case 273:
                    strips = n;
                    stripAt = n == 1 ? value : 0;
                    break;
                case 274:
                    if (first)
                        orientation = value >= 1 && value <= 8 ? int(value) : 1;
                    break;
                case 279: stripLength = n == 1 ? value : 0; break;
                case 330:
                    for (std::uint32_t k = 0; k < n && k < 16; ++k)
                        children.push_back(n == 1 ? u32(e + 8) : at32(u32(e + 8), k));
                    break;
                case 513: jpegAt = value; break;
                case 514: jpegLength = value; break;
                case 34665: children.push_back(value); break;
                case 50706: dng = true; break;
                default: break;
                }
            }
            if (compression == 34713 || compression == 32767 || compression == 32769 || compression == 32770)
                rawData = true;
            if (jpegAt)
                consider(jpegAt, jpegLength);
            if ((compression == 6 || compression == 7) && strips == 1 && stripAt)
                consider(stripAt, stripLength);
            for (std::uint32_t child : children)
                walk(child, depth + 1, false);
            offset = u32(offset + 2 + std::size_t(count) * 12);
            first = false;
        }
    }

private:
    std::uint16_t u16(std::size_t o) const
    {
        if (o > n_ || n_ - o < 2)
            return 0;
        return little ? detail::le16(d_ + o) : detail::be16(d_ + o);
    }
    std::uint32_t u32(std::size_t o) const
    {
        if (o > n_ || n_ - o < 4)
            return 0;
        return little ? detail::le32(d_ + o) : detail::be32(d_ + o);
    }
    std::uint32_t at32(std::uint32_t base, std::uint32_t k) const
    {
        return u32(std::size_t(base) + 4 * std::size_t(k));
    }
    std::string text(std::size_t entry, std::uint32_t n) const
    {
        const std::size_t at = n <= 4 ? entry + 8 : u32(entry + 8);
        if (at >= n_ || n > 64)
            return {};
        std::string s(reinterpret_cast<const char*>(d_ + at), std::min<std::size_t>(n, n_ - at));
        return s.substr(0, s.find('\0'));
    }

    const std::uint8_t* d_;
    std::size_t n_;
    int visited_ = 0;
};

struct Found {
    const char* kind = nullptr; // "DNG", "NEF" ...; null: not a RAW we show
    Preview preview;
    int orientation = 1;
};

const char* vendorFormat(const std::string& make)
{
    static const struct {
        const char* make;
        const char* format;
    } vendors[] = {{"NIKON", "NEF"},      {"SONY", "ARW"},      {"Canon", "CR2"},    {"OLYMPUS", "ORF"},
                   {"OM Digital", "ORF"}, {"Panasonic", "RW2"}, {"FUJIFILM", "RAF"}, {"PENTAX", "PEF"}};
    for (const auto& v : vendors)
        if (make.rfind(v.make, 0) == 0)
            return v.format;
    return "RAW";
}

// CR3 is ISO-BMFF: its preview JPEG sits in a top-level uuid box (Canon's PRVW), after a small
// header of its own; we take the JPEG from its start marker to the box's end.
void findCr3(const std::uint8_t* d, std::size_t n, Found& f)
{
    static const std::uint8_t kPreviewUuid[16] = {0xea, 0xf4, 0x2b, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                                  0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};
    f.kind = "CR3";
    Walker w(d, n);
    std::size_t at = 0;
    for (int boxes = 0; at + 8 <= n && boxes < 64; ++boxes) {
        std::uint64_t size = detail::be32(d + at);
        std::size_t head = 8;
        if (size == 1 && at + 16 <= n) {
            size = std::uint64_t(detail::be32(d + at + 8)) << 32 | detail::be32(d + at + 12);
            head = 16;
        } else if (size == 0) {
            size = n - at;
        }
        if (size < head || size > n - at)
            size = n - at; // a box cut short: what is there
        if (std::memcmp(d + at + 4, "uuid", 4) == 0 && size >= head + 16 &&
            std::memcmp(d + at + head, kPreviewUuid, 16) == 0) {
            const std::uint8_t* body = d + at + head + 16;
            const std::size_t bodySize = static_cast<std::size_t>(size) - head - 16;
            for (std::size_t i = 0; i + 1 < bodySize && i < 256; ++i)
                if (body[i] == 0xFF && body[i + 1] == 0xD8) {
                    w.consider(static_cast<std::size_t>(body + i - d), bodySize - i);
                    break;
                }
        }
        at += static_cast<std::size_t>(size);
    }
    f.preview = w.best;
}

Found find(const std::uint8_t* d, std::size_t n)
{
    Found f;
    if (detail::hasBrand(d, n, "crx ")) {
        findCr3(d, n, f);
        return f;
    }
    if (n >= 92 && std::memcmp(d, "FUJIFILMCCD-RAW", 15) == 0) {
        Walker w(d, n);
        w.consider(detail::be32(d + 84), detail::be32(d + 88));
        f.kind = "RAF";
        f.preview = w.best;
        return f;
    }
    if (n < 16)
        return f;
    const char* magic = nullptr;
    bool little = true;
    if (std::memcmp(d, "II*\0", 4) == 0) {
        magic = std::memcmp(d + 8, "CR\x02", 3) == 0 ? "CR2" : "";
    } else if (std::memcmp(d, "MM\0*", 4) == 0) {
        magic = "";
        little = false;
    } else if (std::memcmp(d, "IIRO", 4) == 0 || std::memcmp(d, "IIRS", 4) == 0) {
        magic = "ORF";
    } else if (std::memcmp(d, "MMOR", 4) == 0) {
        magic = "ORF";
        little = false;
    } else if (std::memcmp(d, "IIU\0", 4) == 0) {
        magic = "RW2";
    } else {
        return f;
    }
    Walker w(d, n);
    w.little = little;
    w.walk(little ? detail::le32(d + 4) : detail::be32(d + 4), 0, true);
    if (*magic)
        f.kind = magic;
    else if (w.dng)
        f.kind = "DNG";
    else if (w.rawData)
        f.kind = vendorFormat(w.make);
    f.preview = w.best;
    f.orientation = w.orientation;
    return f;
}

// The orientation the preview needs from the container: none when the JPEG says its own.
int containerOrientation(const Found& f) { return f.preview.exif ? 1 : f.orientation; }

} // namespace

namespace detail {

Status describeRaw(const std::uint8_t* data, std::size_t size, FileInfo& info)
{
    const Found f = find(data, size);
    if (!f.kind || f.preview.width == 0)
        return kNotRecognized;
    const bool turned = containerOrientation(f) >= 5;
    info.name = "RAW";
    info.width = turned ? f.preview.height : f.preview.width;
    info.height = turned ? f.preview.width : f.preview.height;
    info.bits = f.preview.components == 1 ? 8 : 24;
    info.colors = f.preview.components == 1 ? 256 : 16777216;
    info.description = std::string(f.kind) + ", embedded preview";
    return kOk;
}

Status decodeRaw(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    const Found f = find(data, size);
    if (!f.kind || f.preview.width == 0)
        return kNotRecognized;
    // Huffman-coded JPEG spends at least a bit on each 8 x 8 block of its first scan, so a preview
    // with less than a byte for every 1024 pixels it claims is mostly missing: decoding it would
    // fill (and turn) a picture of hundreds of megabytes from a few bytes.
    if (std::uint64_t(f.preview.width) * std::uint64_t(f.preview.height) / 1024 > f.preview.length)
        return kTruncated;
    const int orientation = containerOrientation(f);
    ReadContext box = ctx ? *ctx : ReadContext{};
    if (orientation >= 5)
        std::swap(box.fitWidth, box.fitHeight);
    // fmemopen only reads here; libjpeg wants a stream.
    File stream(fmemopen(const_cast<std::uint8_t*>(data + f.preview.offset), f.preview.length, "rb"));
    if (!stream)
        return kOutOfMemory;
    Bitmap pic;
    if (const Status s = decodeJpegStream(stream.get(), &box, pic); s != kOk)
        return s;
    if (orientation != 1) {
        Bitmap upright;
        if (const Status s = orient(pic, orientation, upright); s != kOk)
            return s;
        if (pic.fullWidth) {
            upright.fullWidth = orientation >= 5 ? pic.fullHeight : pic.fullWidth;
            upright.fullHeight = orientation >= 5 ? pic.fullWidth : pic.fullHeight;
        }
        upright.truncated = pic.truncated;
        pic = std::move(upright);
    }
    out = std::move(pic);
    return kOk;
}

Status probeRaw(const char* path, FileInfo& info) { return describeFile(describeRaw, path, info); }

} // namespace detail

Status readrawfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeRaw, path, bits, dither, out, ctx);
}

} // namespace codec
