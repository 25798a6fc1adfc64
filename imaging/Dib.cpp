#include "imaging/Dib.h"

#include <algorithm>
#include <bit>

namespace imaging::dib {

namespace {

enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

std::uint32_t u32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Scales a bit field of any width to 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    explicit Field(std::uint32_t m) : mask(m)
    {
        if (!m)
            return;
        shift = std::countr_zero(m);
        width = std::popcount(m >> shift);
        if (width > 8) {
            shift += width - 8;
            width = 8;
        }
    }
    int value(std::uint32_t px) const
    {
        if (!mask)
            return 0;
        std::uint32_t v = ((px & mask) >> shift) & ((1u << width) - 1);
        if (width == 8)
            return int(v);
        // Replicate the high bits so that full scale maps to 255.
        std::uint32_t out = 0;
        int have = 0;
        while (have < 8) {
            out = (out << width) | v;
            have += width;
        }
        return int(out >> (have - 8));
    }
};

} // namespace

std::size_t rowBytes(int width, int bits)
{
    if (width <= 0 || bits <= 0)
        return 0;
    std::uint64_t rowBits = std::uint64_t(width) * std::uint64_t(bits);
    return std::size_t(((rowBits + 31) / 32) * 4);
}

bool parseHeader(const std::uint8_t* data, std::size_t size, Header& h, QString& error, int heightDivisor)
{
    h = Header{};
    if (size < 12) {
        error = QStringLiteral("Bitmap header is truncated");
        return false;
    }
    std::uint32_t hs = u32(data);
    if (hs == 12) {
        h.width = u16(data + 4);
        h.height = u16(data + 6);
        h.bits = u16(data + 10);
        h.paletteEntrySize = 3;
    } else if (hs >= 40 && hs <= 1024) {
        if (size < 40 || size < hs) {
            error = QStringLiteral("Bitmap header is truncated");
            return false;
        }
        h.width = std::int32_t(u32(data + 4));
        std::int32_t height = std::int32_t(u32(data + 8));
        if (height == INT32_MIN) {
            error = QStringLiteral("Bitmap size is invalid");
            return false;
        }
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bits = u16(data + 14);
        h.compression = u32(data + 16);
        std::uint32_t used = u32(data + 32);
        if (h.bits <= 8) {
            std::uint32_t maxEntries = 1u << h.bits;
            h.paletteEntries = int(used == 0 || used > maxEntries ? maxEntries : used);
        } else if (used > 0 && used <= 256) {
            h.paletteEntries = int(used); // an optional table for palette devices; skipped
        }
        if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
            int n = h.compression == kAlphaBitFields ? 4 : 3;
            if (hs >= 52) {
                for (int i = 0; i < n && 40 + 4 * i + 4 <= int(hs); ++i)
                    h.masks[i] = u32(data + 40 + 4 * i);
                if (hs >= 56)
                    h.masks[3] = u32(data + 52);
            } else {
                if (size < 40 + std::size_t(4 * n)) {
                    error = QStringLiteral("Bitmap header is truncated");
                    return false;
                }
                for (int i = 0; i < n; ++i)
                    h.masks[i] = u32(data + 40 + 4 * i);
                hs += 4 * n; // the masks sit between header and colour table
            }
        }
    } else {
        error = QStringLiteral("Unknown bitmap header");
        return false;
    }
    h.headerSize = int(hs);
    if (heightDivisor > 1)
        h.height /= heightDivisor;
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide ||
        std::int64_t(h.width) * h.height > kMaxPixels) {
        error = QStringLiteral("Bitmap size is invalid");
        return false;
    }
    switch (h.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: error = QStringLiteral("Unsupported bitmap depth"); return false;
    }
    if (h.compression == kRle8 && h.bits != 8) {
        error = QStringLiteral("Unsupported bitmap compression");
        return false;
    }
    if (h.compression == kRle4 && h.bits != 4) {
        error = QStringLiteral("Unsupported bitmap compression");
        return false;
    }
    if ((h.compression == kBitFields || h.compression == kAlphaBitFields) && h.bits != 16 && h.bits != 32) {
        error = QStringLiteral("Unsupported bitmap compression");
        return false;
    }
    if (h.compression > kAlphaBitFields) {
        error = QStringLiteral("Unsupported bitmap compression");
        return false;
    }
    if (h.compression != kBitFields && h.compression != kAlphaBitFields) {
        if (h.bits == 16) {
            h.masks[0] = 0x7C00;
            h.masks[1] = 0x03E0;
            h.masks[2] = 0x001F;
        }
        if (h.bits == 32) {
            h.masks[0] = 0xFF0000;
            h.masks[1] = 0xFF00;
            h.masks[2] = 0xFF;
            h.masks[3] = 0xFF000000;
        }
    }
    h.bitsOffset = std::size_t(h.headerSize) + std::size_t(h.paletteEntries) * h.paletteEntrySize;
    return true;
}

QList<QRgb> readPalette(const Header& h, const std::uint8_t* data, std::size_t size)
{
    QList<QRgb> pal;
    if (h.bits > 8)
        return pal;
    int count = 1 << h.bits;
    pal.resize(count, qRgb(0, 0, 0));
    for (int i = 0; i < h.paletteEntries && i < count; ++i) {
        std::size_t at = std::size_t(h.headerSize) + std::size_t(i) * h.paletteEntrySize;
        if (at + 3 > size)
            break;
        pal[i] = qRgb(data[at + 2], data[at + 1], data[at]);
    }
    if (h.paletteEntries == 0 && h.bits == 1)
        pal[1] = qRgb(255, 255, 255);
    return pal;
}

namespace {

// Runs of RLE8 or RLE4 into an 8-bit index buffer, bottom-up as stored.
void decodeRle(const Header& h, const std::uint8_t* src, std::size_t n, std::vector<std::uint8_t>& idx)
{
    const int w = h.width, ht = h.height;
    int x = 0, y = 0;
    std::size_t i = 0;
    auto put = [&](int v) {
        if (x < w && y < ht)
            idx[std::size_t(y) * w + x] = std::uint8_t(v);
        ++x;
    };
    while (i + 1 < n && y < ht) {
        int count = src[i], value = src[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(h.bits == 8 ? value : ((k & 1) ? value & 15 : value >> 4));
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 1 >= n)
                break;
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {
            std::size_t bytes = h.bits == 8 ? std::size_t(value) : (std::size_t(value) + 1) / 2;
            for (int k = 0; k < value; ++k) {
                std::size_t at = i + (h.bits == 8 ? std::size_t(k) : std::size_t(k) / 2);
                if (at >= n)
                    break;
                put(h.bits == 8 ? src[at] : ((k & 1) ? src[at] & 15 : src[at] >> 4));
            }
            i += (bytes + 1) & ~std::size_t(1);
        }
    }
}

} // namespace

bool pngChunksFit(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 8; // the signature
    while (at + 12 <= size) {
        const std::uint32_t len =
            (std::uint32_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        if (len > size - at - 12)
            return false;
        if (std::equal(data + at + 4, data + at + 8, "IEND"))
            return true;
        at += 12 + std::size_t(len);
    }
    return false;
}

QImage decodePixels(const Header& h, const QList<QRgb>& palette, const std::uint8_t* bits, std::size_t bitsSize,
                    bool useAlpha, QString& error)
{
    if (h.compression == kPng && !pngChunksFit(bits, bitsSize)) {
        error = QStringLiteral("Embedded bitmap is truncated");
        return {};
    }
    if (h.compression == kJpeg || h.compression == kPng) {
        QByteArray bytes(reinterpret_cast<const char*>(bits), qsizetype(bitsSize));
        QImage img = QImage::fromData(bytes, h.compression == kPng ? "PNG" : "JPEG");
        if (img.isNull())
            error = QStringLiteral("Embedded bitmap cannot be decoded");
        return img.convertToFormat(QImage::Format_ARGB32);
    }
    QImage img(h.width, h.height, QImage::Format_ARGB32);
    if (img.isNull()) {
        error = QStringLiteral("Out of memory");
        return {};
    }
    img.fill(qRgb(0, 0, 0));
    const std::size_t stride = rowBytes(h.width, h.bits);
    auto dstRow = [&](int storedRow) {
        return reinterpret_cast<QRgb*>(img.scanLine(h.topDown ? storedRow : h.height - 1 - storedRow));
    };
    auto colour = [&](int i) { return i < palette.size() ? palette[i] : qRgb(0, 0, 0); };

    if (h.compression == kRle8 || h.compression == kRle4) {
        std::vector<std::uint8_t> idx(std::size_t(h.width) * h.height, 0);
        decodeRle(h, bits, bitsSize, idx);
        for (int y = 0; y < h.height; ++y) {
            QRgb* d = dstRow(y);
            for (int x = 0; x < h.width; ++x)
                d[x] = colour(idx[std::size_t(y) * h.width + x]);
        }
        return img;
    }

    // Pixels that are not there are not made up: a few bytes must not buy a picture of
    // millions of pixels. Only the last row may lack its padding.
    const std::size_t lastRow = (std::size_t(h.width) * h.bits + 7) / 8;
    if (bitsSize < stride * std::size_t(h.height - 1) + lastRow) {
        error = QStringLiteral("Bitmap data is truncated");
        return {};
    }
    const Field r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(useAlpha ? h.masks[3] : 0);
    for (int y = 0; y < h.height; ++y) {
        std::size_t at = std::size_t(y) * stride;
        if (at >= bitsSize)
            break;
        const std::uint8_t* s = bits + at;
        const std::size_t avail = std::min(stride, bitsSize - at);
        QRgb* d = dstRow(y);
        for (int x = 0; x < h.width; ++x) {
            std::size_t need = (std::size_t(x) * h.bits + h.bits + 7) / 8;
            if (need > avail)
                break;
            switch (h.bits) {
            case 1: d[x] = colour((s[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: d[x] = colour((x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4); break;
            case 8: d[x] = colour(s[x]); break;
            case 24: d[x] = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
            case 16: {
                std::uint32_t px = u16(s + 2 * x);
                d[x] = qRgb(r.value(px), g.value(px), b.value(px));
                break;
            }
            case 32: {
                std::uint32_t px = u32(s + 4 * x);
                d[x] = qRgba(r.value(px), g.value(px), b.value(px), a.mask ? a.value(px) : 255);
                break;
            }
            }
        }
    }
    return img;
}

QImage decodePacked(const std::uint8_t* data, std::size_t size, QString& error, int heightDivisor, bool useAlpha)
{
    Header h;
    if (!parseHeader(data, size, h, error, heightDivisor))
        return {};
    if (h.bitsOffset > size) {
        error = QStringLiteral("Bitmap colour table is truncated");
        return {};
    }
    QList<QRgb> pal = readPalette(h, data, size);
    return decodePixels(h, pal, data + h.bitsOffset, size - h.bitsOffset, useAlpha, error);
}

QImage decodeSplit(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize,
                   QString& error, bool useAlpha)
{
    Header h;
    if (!parseHeader(info, infoSize, h, error))
        return {};
    QList<QRgb> pal = readPalette(h, info, infoSize);
    return decodePixels(h, pal, bits, bitsSize, useAlpha, error);
}

} // namespace imaging::dib
