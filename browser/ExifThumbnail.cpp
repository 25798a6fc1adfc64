#include "browser/ExifThumbnail.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace browser {

namespace {

// EXIF lives in APP1, which is at most 64 KiB and comes before the picture's data.
constexpr qint64 kHeaderBytes = 2 + 4 * 65536;

// TIFF's two byte orders over a bounded block.
struct Tiff {
    const uchar* p;
    qsizetype size;
    bool little;
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= size && n <= size - at; }
    std::uint32_t u16(qsizetype at) const { return little ? p[at] | p[at + 1] << 8 : p[at] << 8 | p[at + 1]; }
    std::uint32_t u32(qsizetype at) const
    {
        return little ? std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
                            std::uint32_t(p[at + 3]) << 24
                      : std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 | std::uint32_t(p[at + 2]) << 8 |
                            std::uint32_t(p[at + 3]);
    }
};

QByteArray fromTiff(const Tiff& t)
{
    if (!t.has(0, 8))
        return {};
    const std::uint32_t ifd0 = t.u32(4);
    if (!t.has(ifd0, 2))
        return {};
    const std::uint32_t entries0 = t.u16(ifd0);
    const qsizetype next = qsizetype(ifd0) + 2 + qsizetype(entries0) * 12;
    if (!t.has(next, 4))
        return {};
    const std::uint32_t ifd1 = t.u32(next);
    if (ifd1 == 0 || !t.has(ifd1, 2))
        return {};
    const std::uint32_t entries = t.u16(ifd1);
    std::uint32_t offset = 0, length = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const qsizetype e = qsizetype(ifd1) + 2 + qsizetype(i) * 12;
        if (!t.has(e, 12))
            return {};
        const std::uint32_t tag = t.u16(e);
        // Both are LONG values (SHORT tolerated) in the entry itself.
        const std::uint32_t type = t.u16(e + 2);
        const std::uint32_t value = type == 3 ? t.u16(e + 8) : t.u32(e + 8);
        if (tag == 0x0201)
            offset = value;
        else if (tag == 0x0202)
            length = value;
    }
    if (offset == 0 || length < 4 || !t.has(offset, length))
        return {};
    const QByteArray jpeg(reinterpret_cast<const char*>(t.p + offset), qsizetype(length));
    // A JPEG, start to end, or nothing.
    if (uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return {};
    return jpeg;
}

} // namespace

QByteArray ExifThumbnailIn(const QByteArray& header)
{
    const auto* p = reinterpret_cast<const uchar*>(header.constData());
    const qsizetype n = header.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    qsizetype at = 2;
    // Walks the segments before the picture's data; APP1 "Exif\0\0" holds a TIFF block.
    while (at + 4 <= n && p[at] == 0xFF) {
        const uchar marker = p[at + 1];
        if (marker == 0xDA || marker == 0xD9) // start of scan, end of image
            break;
        const qsizetype length = p[at + 2] << 8 | p[at + 3];
        if (length < 2 || at + 2 + length > n)
            break;
        const qsizetype body = at + 4;
        const qsizetype bodySize = length - 2;
        if (marker == 0xE1 && bodySize > 6 && std::memcmp(p + body, "Exif\0\0", 6) == 0) {
            const uchar* tiff = p + body + 6;
            const qsizetype tiffSize = bodySize - 6;
            if (tiffSize >= 8 && (std::memcmp(tiff, "II*\0", 4) == 0 || std::memcmp(tiff, "MM\0*", 4) == 0))
                return fromTiff({tiff, tiffSize, tiff[0] == 'I'});
        }
        at += 2 + length;
    }
    return {};
}

QByteArray ExifThumbnailOf(const QString& jpegPath)
{
    QFile f(jpegPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ExifThumbnailIn(f.read(kHeaderBytes));
}

} // namespace browser
