// Windows and OS/2 bitmaps: every header version, 1 to 32 bits, RLE4, RLE8 and bit fields.
// The reader is strict where a lenient one would write out of bounds or guess: RLE data that
// goes below the last row, an index beyond the palette or a header that promises more than the
// file holds is an error rather than a half-drawn picture. Only the pixels of an RLE run that
// reach past the end of a row are dropped, since common writers put the row's padding there.
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/Guard.h"
#include "codec/Io.h"
#include "codec/Pixels.h"
#include "codec/Reduce.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace codec {
namespace {

using detail::le16;
using detail::le32;

enum Compression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

struct Header {
    std::uint32_t headerSize = 0;
    bool os2 = false; // OS/2 1.x (12 bytes) or 2.x (16..64 bytes, not a Windows size)
    int width = 0;
    int height = 0; // always positive here
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t sizeImage = 0;
    std::uint32_t masks[4]{}; // R, G, B, A
    std::vector<std::uint32_t> palette;
    std::size_t dataOffset = 0;
    std::uint32_t fileSize = 0; // bfSize as the header gives it
};

bool windowsSize(std::uint32_t s) { return s == 40 || s == 52 || s == 56 || s == 108 || s == 124; }

// A channel mask must be one run of set bits.
bool contiguous(std::uint32_t m) { return m && std::has_single_bit((m >> std::countr_zero(m)) + 1); }

// What the file header and the info header hold before it is checked.
struct Fields {
    std::array<std::uint8_t, 124> info{}; // the info header, zero beyond its size
    std::uint32_t offBits = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int planes = 0;
    std::int32_t xDensity = 0;
    std::int32_t yDensity = 0;
};

// The signature, the header version and the fields that every version has.
Status readFields(const std::uint8_t* d, std::size_t size, Header& h, Fields& f)
{
    if (size < 2 || d[0] != 'B' || d[1] != 'M')
        return kNotRecognized;
    if (size < 18)
        return kTruncated;
    const std::uint32_t fileSize = le32(d + 2);
    f.offBits = le32(d + 10);
    h.headerSize = le32(d + 14);
    const std::uint32_t hs = h.headerSize;
    if (!(hs == 12 || windowsSize(hs) || (hs >= 16 && hs <= 64 && hs % 4 == 0)))
        return kBadHeader;
    if (size < 14 + hs)
        return kTruncated;
    h.fileSize = fileSize;
    const std::uint8_t* info = f.info.data();
    std::memcpy(f.info.data(), d + 14, hs);
    if (hs == 12) {
        h.os2 = true;
        f.width = le16(info + 4);
        f.height = static_cast<std::int16_t>(le16(info + 6));
        f.planes = le16(info + 8);
        h.bitCount = le16(info + 10);
        return kOk;
    }
    h.os2 = !windowsSize(hs);
    f.width = static_cast<std::int32_t>(le32(info + 4));
    f.height = static_cast<std::int32_t>(le32(info + 8));
    f.planes = le16(info + 12);
    h.bitCount = le16(info + 14);
    h.compression = le32(info + 16);
    h.sizeImage = le32(info + 20);
    f.xDensity = static_cast<std::int32_t>(le32(info + 24));
    f.yDensity = static_cast<std::int32_t>(le32(info + 28));
    return kOk;
}

// The picture's size and orientation, then the fields that a damaged header gets wrong.
Status checkGeometry(const Fields& f, Header& h)
{
    // From here on the probe knows the size, and names the file a BMP even when the rest
    // stops the reader, so that the reader can say what is wrong.
    if (f.width <= 0 || f.height == 0)
        return kBadHeader;
    h.topDown = f.height < 0;
    const std::int64_t height = f.height < 0 ? -f.height : f.height;
    h.width = static_cast<int>(std::min<std::int64_t>(f.width, INT32_MAX));
    h.height = static_cast<int>(std::min<std::int64_t>(height, INT32_MAX));
    if (f.width > kMaxDimension || height > kMaxDimension || f.width * height > kMaxPixels)
        return kTooLarge;
    // Densities that make one pixel hundreds of times the other's size are not a picture
    // anyone drew; they mark a damaged header.
    if (f.xDensity < 0 || f.yDensity < 0)
        return kBadHeader;
    if (f.xDensity > 0 && f.yDensity > 0 &&
        (static_cast<std::int64_t>(f.xDensity) > 256LL * f.yDensity ||
         static_cast<std::int64_t>(f.yDensity) > 256LL * f.xDensity))
        return kBadHeader;
    if (f.planes != 1)
        return kBadHeader;
    return kOk;
}

// The compression, and the bit counts it allows.
Status checkCompression(const Header& h)
{
    const int bc = h.bitCount;
    // Embedded JPEG and PNG carry no bit count of their own: name the compression first.
    if (h.os2 && h.headerSize != 12 && (h.compression == 3 || h.compression == 4))
        return kBmpCompression; // OS/2 Huffman 1D and RLE24
    if (h.compression == kJpeg || h.compression == kPng || h.compression > kAlphaBitFields)
        return kBmpCompression;
    if (bc != 1 && bc != 2 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
        return kUnsupportedDepth;
    switch (h.compression) {
    case kRgb: break;
    case kRle8:
        if (bc != 8)
            return kBadHeader;
        break;
    case kRle4:
        if (bc != 4)
            return kBadHeader;
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (bc != 16 && bc != 32)
            return kBadHeader;
        break;
    default: return kBmpCompression;
    }
    if ((h.compression == kRle8 || h.compression == kRle4) && h.topDown)
        return kBadHeader; // RLE bitmaps are bottom-up by definition
    return kOk;
}

// The channel masks: from the header, after it, or the defaults of 16 and 32 bits. palOffset
// moves past masks stored after the header.
Status readMasks(const std::uint8_t* d, std::size_t size, const Fields& f, Header& h, std::size_t& palOffset)
{
    const int bc = h.bitCount;
    const std::uint8_t* info = f.info.data();
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        const int count = h.compression == kAlphaBitFields ? 4 : 3;
        if (h.headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = le32(info + 40 + 4 * i);
            if (h.headerSize >= 56)
                h.masks[3] = le32(info + 52);
        } else {
            if (size < palOffset + 4 * count)
                return kTruncated;
            for (int i = 0; i < count; ++i)
                h.masks[i] = le32(d + palOffset + 4 * i);
            palOffset += 4 * count;
        }
        for (int i = 0; i < 3; ++i)
            if (!contiguous(h.masks[i]))
                return kBadHeader;
        if (h.masks[3] && !contiguous(h.masks[3]))
            return kBadHeader;
        if ((h.masks[0] & h.masks[1]) || (h.masks[0] & h.masks[2]) || (h.masks[1] & h.masks[2]) ||
            ((h.masks[0] | h.masks[1] | h.masks[2]) & h.masks[3]))
            return kBadHeader;
        if (bc == 16 && ((h.masks[0] | h.masks[1] | h.masks[2] | h.masks[3]) >> 16))
            return kBadHeader;
    } else if (bc == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (bc == 32) {
        h.masks[0] = 0xFF0000;
        h.masks[1] = 0x00FF00;
        h.masks[2] = 0x0000FF;
        // V4 and V5 writers mark the fourth byte as alpha even without bit fields.
        if (h.headerSize >= 108 && le32(info + 52) == 0xFF000000u)
            h.masks[3] = 0xFF000000u;
    }
    return kOk;
}

// The palette between the headers and the pixels, and where the pixels start.
Status readPalette(const std::uint8_t* d, std::size_t size, const Fields& f, std::size_t palOffset, Header& h)
{
    const int bc = h.bitCount;
    // The pixels start at bfOffBits; a value that points into the headers is a writer's slip.
    const std::size_t entry = h.headerSize == 12 ? 3 : 4;
    std::uint32_t offBits = f.offBits < palOffset ? 0 : f.offBits;
    const std::size_t palLimit = offBits && offBits < size ? offBits : size;
    const std::size_t available = palLimit > palOffset ? (palLimit - palOffset) / entry : 0;
    if (bc <= 8) {
        const std::uint32_t maxColours = 1u << bc;
        std::uint32_t used = h.headerSize >= 36 ? le32(f.info.data() + 32) : 0;
        if (used > available)
            return available ? kBadPalette : kTruncated;
        std::uint32_t count = used ? used : maxColours;
        if (count > maxColours)
            count = maxColours;
        if (count > available)
            count = static_cast<std::uint32_t>(available);
        if (count == 0)
            return kBadPalette;
        h.palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = d + palOffset + i * entry;
            h.palette[i] = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];
        }
        if (!offBits)
            offBits = static_cast<std::uint32_t>(palOffset + count * entry);
    } else if (!offBits) {
        offBits = static_cast<std::uint32_t>(palOffset);
    }
    h.dataOffset = offBits;
    return kOk;
}

Status parseHeader(const std::uint8_t* d, std::size_t size, Header& h)
{
    Fields f;
    if (const Status s = readFields(d, size, h, f); s != kOk)
        return s;
    if (const Status s = checkGeometry(f, h); s != kOk)
        return s;
    if (const Status s = checkCompression(h); s != kOk)
        return s;
    std::size_t palOffset = 14 + h.headerSize;
    if (const Status s = readMasks(d, size, f, h, palOffset); s != kOk)
        return s;
    return readPalette(d, size, f, palOffset, h);
}

// The header's promises about the data, checked when the pixels are read (the probe reports a
// truncated file as what it is, so the reader can say why it fails).
Status checkExtent(Header& h, std::size_t size)
{
    // OS/2 writers often leave the file size wrong, but one larger than the file means lost data.
    if (h.fileSize > size || h.dataOffset >= size || h.sizeImage > size - h.dataOffset)
        return kTruncated;
    if ((h.compression == kRle8 || h.compression == kRle4) && h.sizeImage == 0)
        h.sizeImage = static_cast<std::uint32_t>(size - h.dataOffset);
    return kOk;
}

// Bytes of one row in the file, and of the last row, which need not carry its padding.
std::size_t fileStride(const Header& h) { return ((static_cast<std::size_t>(h.width) * h.bitCount + 31) / 32) * 4; }
std::size_t lastRowBytes(const Header& h) { return (static_cast<std::size_t>(h.width) * h.bitCount + 7) / 8; }

int outputBits(const Header& h) { return h.bitCount == 2 ? 4 : h.bitCount > 8 ? 24 : h.bitCount; }

// Where file row `fileRow` lands in our top-down bitmap.
inline int targetRow(const Header& h, int fileRow) { return h.topDown ? fileRow : h.height - 1 - fileRow; }

// Scale for one bit-field channel: shift down, then widen n bits to 8.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    int operator()(std::uint32_t px) const
    {
        if (!max)
            return 255;
        const std::uint32_t v = (px & mask) >> shift;
        return max == 255 ? static_cast<int>(v)
                          : static_cast<int>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
    }
};

// The index that pixels the RLE data skips take: the background, as the picture would show on
// the panel, in a palette entry of its own when one is free, else in the entry nearest to it.
int skippedIndex(Bitmap& out, std::uint32_t background)
{
    const int colours = static_cast<int>(out.palette.size());
    if (colours < (1 << out.bits)) {
        out.palette.push_back(background | 0xFF000000u);
        return colours;
    }
    const auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < colours; ++i) {
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            const long d = channel(out.palette[i], shift) - channel(background, shift);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Skipped pixels (by a delta, an early end of line or of the bitmap) show skippedIndex(). Pixels
// of a run that reach past the end of a row are dropped: writers that encode the row's padding
// as pixels make such runs. What would land below the last row, or a delta past the right
// edge, is an error.
// RLE rows come in file order, so a reduced read keeps one: it is handed on, as it stands, once
// the data has moved past it.
class RleRows {
public:
    RleRows(const Header& h, detail::RowTarget& rows) : h_(h), rows_(rows) {}
    std::uint8_t* at(int fy)
    {
        if (!rows_.reducing())
            return rows_.row(targetRow(h_, fy));
        for (; current_ < fy; ++current_)
            handOn();
        clear();
        return rows_.row(targetRow(h_, fy));
    }
    void finish()
    {
        if (rows_.reducing())
            for (; current_ < h_.height; ++current_)
                handOn();
    }

private:
    void clear()
    {
        if (!cleared_)
            std::memset(rows_.row(0), 0, rows_.rowBytes()); // a row starts as index 0, as a full bitmap does
        cleared_ = true;
    }
    void handOn()
    {
        clear();
        rows_.done(targetRow(h_, current_));
        cleared_ = false;
    }
    const Header& h_;
    detail::RowTarget& rows_;
    int current_ = 0;
    bool cleared_ = false;
};

Status decodeRle(const Header& h, const std::uint8_t* d, std::size_t size, detail::RowTarget& rows,
                 const ReadContext* ctx)
{
    const std::uint32_t background = ctx ? ctx->background : 0xFFFFFFFFu;
    Bitmap& out = rows.layout();
    RleRows at(h, rows);
    const bool four = h.compression == kRle4;
    const std::uint8_t* p = d + h.dataOffset;
    const std::uint8_t* end = p + std::min<std::size_t>(h.sizeImage, size - h.dataOffset);
    const int colours = static_cast<int>(out.palette.size());
    int skipped = -1; // the index of skipped pixels, chosen at the first skip
    int x = 0, y = 0;
    auto put = [&](int index) -> Status {
        if (y >= h.height)
            return kBadData;
        if (x >= h.width)
            return kOk;
        if (index >= colours)
            return kBadPalette;
        detail::putIndex(at.at(y), x, out.bits, index);
        ++x;
        return kOk;
    };
    // Moves on to (toX, toY), filling the pixels in between in file order.
    auto skipTo = [&](int toX, int toY) {
        for (int fy = y, fx = x; fy < std::min(toY + 1, h.height); ++fy, fx = 0) {
            const int stop = fy == toY ? toX : h.width;
            if (fx >= stop)
                continue;
            if (skipped < 0)
                skipped = skippedIndex(out, background);
            if (skipped == 0)
                break; // the bitmap starts as index 0
            std::uint8_t* row = at.at(fy);
            for (; fx < stop; ++fx)
                detail::putIndex(row, fx, out.bits, skipped);
        }
        x = toX;
        y = toY;
    };
    int counted = -1; // the row the progress last saw
    while (true) {
        // Rows end in file order, so the progress counts each one as the data moves past it.
        if (y != counted) {
            if (readCancelled(ctx))
                return kCancelled;
            readRows(ctx, std::min(y, h.height), h.height);
            counted = y;
        }
        if (end - p < 2) {
            if (y >= h.height) {
                at.finish();
                return kOk;
            }
            return kTruncated;
        }
        const int n = p[0], c = p[1];
        p += 2;
        if (n > 0) {
            for (int i = 0; i < n; ++i)
                if (const Status s = put(four ? ((i & 1) ? c & 0x0F : c >> 4) : c); s != kOk)
                    return s;
            continue;
        }
        if (c == 0) { // end of line
            if (y >= h.height)
                return kBadData;
            skipTo(0, y + 1);
        } else if (c == 1) { // end of bitmap
            skipTo(0, h.height);
            at.finish();
            readRows(ctx, h.height, h.height);
            return kOk;
        } else if (c == 2) { // delta
            if (end - p < 2)
                return kTruncated;
            const int toX = x + p[0], toY = y + p[1];
            p += 2;
            if (toX > h.width || toY > h.height)
                return kBadData;
            skipTo(toX, toY);
        } else { // absolute run, padded to a 16-bit boundary
            const std::size_t bytes = four ? (c + 1) / 2 : c;
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            if (static_cast<std::size_t>(end - p) < bytes)
                return kTruncated;
            for (int i = 0; i < c; ++i)
                if (const Status s = put(four ? ((i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]); s != kOk)
                    return s;
            p += std::min<std::size_t>(padded, static_cast<std::size_t>(end - p));
        }
    }
}

bool rowInPalette(const std::uint8_t* row, int width, int bits, std::size_t colours)
{
    if (bits > 8 || colours >= (std::size_t(1) << bits))
        return true;
    for (int x = 0; x < width; ++x)
        if (static_cast<std::size_t>(detail::indexAt(row, x, bits)) >= colours)
            return false;
    return true;
}

// The caller has checked that every row is in the file.
Status decodeRows(const Header& h, const std::uint8_t* d, detail::RowTarget& rows, const ReadContext* ctx)
{
    const Bitmap& out = rows.layout();
    const std::size_t stride = fileStride(h);
    const std::size_t lastRow = lastRowBytes(h);
    const std::uint8_t* data = d + h.dataOffset;
    const std::uint32_t bg = ctx ? ctx->background : 0xFFFFFFFFu;
    const int bgR = (bg >> 16) & 0xFF, bgG = (bg >> 8) & 0xFF, bgB = bg & 0xFF;
    // An alpha channel that is zero everywhere was never filled in: the picture is opaque.
    std::uint32_t alphaMask = h.masks[3];
    if (alphaMask) {
        bool any = false;
        const int bytes = h.bitCount / 8;
        for (int fy = 0; fy < h.height && !any; ++fy) {
            const std::uint8_t* src = data + stride * fy;
            for (int x = 0; x < h.width && !any; ++x, src += bytes)
                any = ((bytes == 4 ? le32(src) : le16(src)) & alphaMask) != 0;
        }
        if (!any)
            alphaMask = 0;
    }
    const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(alphaMask);
    std::vector<std::uint8_t> lut;
    if (h.bitCount == 16 && !alphaMask) {
        lut.resize(65536 * 3);
        for (std::uint32_t v = 0; v < 65536; ++v) {
            lut[3 * v] = static_cast<std::uint8_t>(r(v));
            lut[3 * v + 1] = static_cast<std::uint8_t>(g(v));
            lut[3 * v + 2] = static_cast<std::uint8_t>(b(v));
        }
    }
    const bool plain32 =
        h.bitCount == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF && !alphaMask;
    for (int fy = 0; fy < h.height; ++fy) {
        if (readCancelled(ctx))
            return kCancelled;
        const std::uint8_t* src = data + stride * fy;
        std::uint8_t* const start = rows.row(targetRow(h, fy));
        std::uint8_t* dst = start;
        const int w = h.width;
        switch (h.bitCount) {
        case 1:
        case 4:
        case 8: std::memcpy(dst, src, lastRow); break;
        case 2:
            for (int x = 0; x < w; ++x)
                detail::putIndex(dst, x, 4, detail::indexAt(src, x, 2));
            break;
        case 24: detail::swapRedBlue(src, 3, dst, w); break;
        case 16:
            for (int x = 0; x < w; ++x, src += 2, dst += 3) {
                const std::uint32_t v = le16(src);
                if (!lut.empty()) {
                    std::memcpy(dst, &lut[3 * v], 3);
                } else {
                    const int al = a(v);
                    dst[0] = detail::over(r(v), al, bgR);
                    dst[1] = detail::over(g(v), al, bgG);
                    dst[2] = detail::over(b(v), al, bgB);
                }
            }
            break;
        case 32:
            if (plain32) {
                detail::swapRedBlue(src, 4, dst, w);
                break;
            }
            for (int x = 0; x < w; ++x, src += 4, dst += 3) {
                const std::uint32_t v = le32(src);
                const int al = alphaMask ? a(v) : 255;
                dst[0] = detail::over(r(v), al, bgR);
                dst[1] = detail::over(g(v), al, bgG);
                dst[2] = detail::over(b(v), al, bgB);
            }
            break;
        }
        // A reduced row is gone once handed on, so its indices are checked here.
        if (rows.reducing() && !rowInPalette(start, w, out.bits, out.palette.size()))
            return kBadPalette;
        rows.done(targetRow(h, fy));
        readRows(ctx, fy + 1, h.height);
    }
    return kOk;
}

// Indices that the palette does not hold make the file unreadable rather than black guesses.
bool indicesInPalette(const Bitmap& bmp)
{
    for (int y = 0; y < bmp.height; ++y)
        if (!rowInPalette(bmp.row(y), bmp.width, bmp.bits, bmp.palette.size()))
            return false;
    return true;
}

// A header that gives the picture's size names a BMP even when the reader will refuse it.
bool knownEnough(const Header& h, Status s)
{
    return h.width > 0 && h.height > 0 && s != kNotRecognized && s != kTruncated;
}

std::string describe(const Header& h)
{
    std::string text = h.os2                 ? "OS/2 bitmap"
                       : h.headerSize >= 124 ? "Windows bitmap (V5)"
                       : h.headerSize >= 108 ? "Windows bitmap (V4)"
                                             : "Windows bitmap";
    switch (h.compression) {
    case kRle8: text += ", RLE8"; break;
    case kRle4: text += ", RLE4"; break;
    case kBitFields:
    case kAlphaBitFields: text += ", bit fields"; break;
    case kRgb: text += ", uncompressed"; break;
    default: text += ", compression " + std::to_string(h.compression); break;
    }
    if (h.topDown)
        text += ", top-down";
    return text;
}

} // namespace

namespace detail {

Status decodeBmp(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    Header h;
    if (const Status s = parseHeader(data, size, h); s != kOk)
        return s;
    if (const Status s = checkExtent(h, size); s != kOk)
        return s;
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    // Uncompressed rows must all be there before we allocate for them.
    if (!rle && size - h.dataOffset < fileStride(h) * (h.height - 1) + lastRowBytes(h))
        return kTruncated;
    // Rows are reduced for a fit box as they come.
    detail::RowTarget rows;
    if (!rows.start(h.width, h.height, outputBits(h), reduceFactor(h.width, h.height, ctx)))
        return kOutOfMemory;
    Bitmap& bmp = rows.layout();
    if (h.bitCount <= 8)
        bmp.palette = h.palette;
    const Status s = rle ? decodeRle(h, data, size, rows, ctx) : decodeRows(h, data, rows, ctx);
    if (s != kOk)
        return s;
    if (!rows.reducing() && !indicesInPalette(bmp))
        return kBadPalette;
    out = rows.take();
    return kOk;
}

Status probeBmp(const char* path, FileInfo& info)
{
    MappedFile file(path);
    if (!file.ok())
        return kCannotOpen;
    Header h;
    const Status s = parseHeader(file.data(), file.size(), h);
    if (s != kOk && !knownEnough(h, s))
        return s;
    info.name = "BMP";
    info.width = h.width;
    info.height = h.height;
    info.bits = h.bitCount;
    info.colors = h.bitCount <= 0                         ? 0
                  : h.bitCount <= 8 && !h.palette.empty() ? static_cast<int>(h.palette.size())
                                                          : 1 << std::min(h.bitCount, 24);
    info.description = describe(h);
    return kOk;
}

} // namespace detail

Status readbmpfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeBmp, path, bits, dither, out, ctx);
}

static Status writebmpfileBody(const char* path, int bits, bool dither, const Bitmap& source)
{
    if (const Status s = detail::checkWritable(source); s != kOk)
        return s;
    bits = detail::writerDepth(bits, source.bits);
    Bitmap converted;
    Status status;
    const Bitmap* bmp = detail::atDepth(source, bits, dither, converted, status);
    if (!bmp)
        return status;
    const std::vector<std::uint32_t> palette = bits <= 8 ? detail::paletteCovering(*bmp) : std::vector<std::uint32_t>();
    const std::uint32_t colours = static_cast<std::uint32_t>(std::min<std::size_t>(palette.size(), 256));
    const std::uint32_t paletteEntries = colours;
    const std::uint64_t stride = static_cast<std::uint64_t>(Bitmap::strideFor(bmp->width, bits));
    const std::uint64_t imageSize = stride * bmp->height;
    const std::uint64_t offBits = 14 + 40 + 4ull * paletteEntries;
    if (offBits + imageSize > 0xFFFFFFFFull)
        return kTooLarge;

    std::uint8_t head[54]{};
    head[0] = 'B';
    head[1] = 'M';
    detail::put32(head + 2, static_cast<std::uint32_t>(offBits + imageSize));
    detail::put32(head + 10, static_cast<std::uint32_t>(offBits));
    detail::put32(head + 14, 40);
    detail::put32(head + 18, static_cast<std::uint32_t>(bmp->width));
    detail::put32(head + 22, static_cast<std::uint32_t>(bmp->height));
    detail::put16(head + 26, 1);
    detail::put16(head + 28, static_cast<unsigned>(bits));
    detail::put32(head + 34, static_cast<std::uint32_t>(imageSize));
    detail::put32(head + 38, 2835); // 72 dpi
    detail::put32(head + 42, 2835);
    detail::put32(head + 46, colours);

    detail::OutputFile file(path);
    if (!file.ok())
        return file.openFailure();
    file.write(head, sizeof head);
    std::vector<std::uint8_t> pal(4 * paletteEntries, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::uint32_t c = palette[i];
        pal[4 * i] = c & 0xFF;
        pal[4 * i + 1] = (c >> 8) & 0xFF;
        pal[4 * i + 2] = (c >> 16) & 0xFF;
    }
    file.write(pal.data(), pal.size());
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = bmp->height - 1; y >= 0 && file.ok(); --y) {
        const std::uint8_t* src = bmp->row(y);
        if (bits == 24) {
            detail::swapRedBlue(src, 3, row.data(), bmp->width);
            file.write(row.data(), stride);
        } else {
            file.write(src, stride);
        }
    }
    return file.commit();
}

Status writebmpfile(const char* path, int bits, bool dither, const Bitmap& source)
{
    return detail::guarded([&] { return writebmpfileBody(path, bits, dither, source); });
}

} // namespace codec
