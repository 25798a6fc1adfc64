#include "browser/ExifThumbnail.h"

#include "codec/ExifFields.h"

#include <QFile>

#include <cstdint>

namespace browser {

namespace {

// EXIF lives in APP1, which is at most 64 KiB and comes before the picture's data.
constexpr qint64 kHeaderBytes = 2 + 4 * 65536;

} // namespace

QByteArray ExifThumbnailIn(const QByteArray& header)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(header.constData());
    const auto n = std::size_t(header.size());
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    const std::uint8_t* block = nullptr;
    std::size_t blockSize = 0;
    codec::ExifFields fields;
    if (!codec::FindExifBlock(p, n, block, blockSize) || !codec::ParseExifTiff(block, blockSize, fields) ||
        fields.thumbnailLength < 4)
        return {};
    const QByteArray jpeg(reinterpret_cast<const char*>(block + fields.thumbnailOffset),
                          qsizetype(fields.thumbnailLength));
    // A JPEG, start to end, or nothing.
    if (uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return {};
    return jpeg;
}

QByteArray ExifThumbnailOf(const QString& jpegPath)
{
    QFile f(jpegPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ExifThumbnailIn(f.read(kHeaderBytes));
}

} // namespace browser
