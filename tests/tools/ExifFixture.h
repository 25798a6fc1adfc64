#pragma once
// Small JPEG files with an EXIF segment of our choosing: the camera's facts, a GPS position and
// an orientation, in either byte order, or deliberately broken.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace testing {

struct ExifEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    QByteArray data; // in the file's byte order; an offset to a later IFD is filled in by the builder
    int subIfd = -1; // >= 0: the entry points at that IFD of the list
};

// The TIFF structure of an APP1 "Exif" segment: the IFDs one after another, then their values.
class ExifBuilder {
public:
    explicit ExifBuilder(bool little) : little_(little) {}

    QByteArray u16(std::uint16_t v) const
    {
        QByteArray b(2, 0);
        little_ ? qToLittleEndian(v, b.data()) : qToBigEndian(v, b.data());
        return b;
    }
    QByteArray u32(std::uint32_t v) const
    {
        QByteArray b(4, 0);
        little_ ? qToLittleEndian(v, b.data()) : qToBigEndian(v, b.data());
        return b;
    }
    ExifEntry text(std::uint16_t tag, const QByteArray& s) const
    {
        return {tag, 2, std::uint32_t(s.size() + 1), s + '\0'};
    }
    ExifEntry shortValue(std::uint16_t tag, std::uint16_t v) const { return {tag, 3, 1, u16(v)}; }
    ExifEntry rationals(std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v) const
    {
        QByteArray b;
        for (const auto& [n, d] : v)
            b += u32(n) + u32(d);
        return {tag, 5, std::uint32_t(v.size()), b};
    }
    ExifEntry pointer(std::uint16_t tag, int ifd) const { return {tag, 4, 1, u32(0), ifd}; }

    // The segment's data ("Exif\0\0" and the TIFF structure) for the IFDs, IFD0 first.
    QByteArray build(const std::vector<std::vector<ExifEntry>>& ifds) const
    {
        std::vector<std::uint32_t> at;
        std::uint32_t offset = 8;
        for (const auto& ifd : ifds) {
            at.push_back(offset);
            offset += 2 + 12 * std::uint32_t(ifd.size()) + 4;
        }
        QByteArray tiff = QByteArray(little_ ? "II" : "MM") + u16(42) + u32(8);
        QByteArray values;
        for (const auto& ifd : ifds) {
            tiff += u16(std::uint16_t(ifd.size()));
            for (const ExifEntry& e : ifd) {
                tiff += u16(e.tag) + u16(e.type) + u32(e.count);
                QByteArray data = e.subIfd >= 0 ? u32(at[std::size_t(e.subIfd)]) : e.data;
                if (data.size() <= 4) {
                    tiff += data + QByteArray(4 - data.size(), 0);
                } else {
                    tiff += u32(offset + std::uint32_t(values.size()));
                    values += data;
                    if (values.size() % 2)
                        values += '\0';
                }
            }
            tiff += u32(0);
        }
        return QByteArray("Exif\0\0", 6) + tiff + values;
    }

private:
    bool little_;
};

// A JPEG of image with the segment inserted right after its start marker.
inline QByteArray jpegWithApp1(const QImage& image, const QByteArray& segment)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    QByteArray marker("\xFF\xE1", 2);
    const int length = segment.size() + 2;
    marker += char(length >> 8);
    marker += char(length & 0xFF);
    return jpeg.left(2) + marker + segment + jpeg.mid(2);
}

// Stored left half red, right half blue: turned upright by orientation 6 (a quarter turn
// clockwise), red is on top.
inline QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

} // namespace testing
