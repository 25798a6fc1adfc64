#include "codec/ExifFields.h"

#include "codec/Io.h"

#include <cstring>

namespace codec {

namespace {

enum : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSLong = 9,
    kSRational = 10
};

std::size_t typeSize(std::uint16_t type)
{
    switch (type) {
    case kByte:
    case kAscii:
    case kUndefined: return 1;
    case kShort: return 2;
    case kLong:
    case kSLong: return 4;
    case kRational:
    case kSRational: return 8;
    default: return 0;
    }
}

// One IFD entry with its value located and bounds-checked.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    const std::uint8_t* value = nullptr; // count * typeSize(type) bytes inside the block
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size, ExifFields& fields) : data_(data), size_(size), fields_(fields)
    {
    }

    bool header(std::uint32_t& ifd0)
    {
        if (size_ < 8)
            return false;
        if (data_[0] == 'I' && data_[1] == 'I')
            little_ = true;
        else if (data_[0] == 'M' && data_[1] == 'M')
            little_ = false;
        else
            return false;
        if (u16(data_ + 2) != 42)
            return false;
        ifd0 = u32(data_ + 4);
        return true;
    }

    // Calls visit for every readable entry of the IFD at offset; false when the IFD itself
    // lies outside the block.
    template <class Visit> bool walk(std::uint32_t offset, Visit visit)
    {
        if (offset < 8 || offset > size_ || size_ - offset < 2)
            return false;
        const unsigned count = u16(data_ + offset);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t at = offset + 2 + std::size_t(i) * 12;
            if (at > size_ || size_ - at < 12) {
                fields_.malformed = true;
                return true;
            }
            Entry e;
            e.tag = u16(data_ + at);
            e.type = u16(data_ + at + 2);
            e.count = u32(data_ + at + 4);
            const std::size_t unit = typeSize(e.type);
            if (unit == 0)
                continue; // a type this reader does not know: not ours to judge
            const std::uint64_t bytes = std::uint64_t(e.count) * unit;
            if (bytes <= 4) {
                e.value = data_ + at + 8;
            } else {
                const std::uint32_t where = u32(data_ + at + 8);
                if (where > size_ || size_ - where < bytes) {
                    fields_.malformed = true;
                    continue;
                }
                e.value = data_ + where;
            }
            visit(e);
        }
        return true;
    }

    // The offset of the IFD that follows the one at offset; 0 when none or unreadable.
    std::uint32_t next(std::uint32_t offset) const
    {
        if (offset < 8 || offset > size_ || size_ - offset < 2)
            return 0;
        const std::size_t at = offset + 2 + std::size_t(u16(data_ + offset)) * 12;
        return at <= size_ && size_ - at >= 4 ? u32(data_ + at) : 0;
    }

    // The entry's first value as an integer (BYTE, SHORT or LONG); -1 for any other type.
    long long integer(const Entry& e) const
    {
        if (e.count == 0)
            return -1;
        switch (e.type) {
        case kByte: return e.value[0];
        case kShort: return u16(e.value);
        case kLong: return u32(e.value);
        default: return -1;
        }
    }

    ExifRational rational(const Entry& e, std::uint32_t index = 0) const
    {
        if (e.type != kRational || index >= e.count)
            return {};
        const std::uint8_t* p = e.value + std::size_t(index) * 8;
        return {u32(p), u32(p + 4)};
    }

    static std::string text(const Entry& e)
    {
        if (e.type != kAscii && e.type != kUndefined)
            return {};
        std::size_t n = 0;
        while (n < e.count && e.value[n] != 0)
            ++n;
        while (n > 0 && (e.value[n - 1] == ' '))
            --n;
        std::string s(reinterpret_cast<const char*>(e.value), n);
        // Control bytes would garble a dialog line; they are never part of a real name.
        for (char& c : s)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        return s;
    }

    std::uint16_t u16(const std::uint8_t* p) const
    {
        return little_ ? detail::le16(p) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    }
    std::uint32_t u32(const std::uint8_t* p) const
    {
        return little_ ? detail::le32(p)
                       : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                          std::uint32_t(p[3]));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    ExifFields& fields_;
    bool little_ = true;
};

// Degrees, minutes and seconds as three rationals; false unless all three can be read.
bool degrees(const Reader& r, const Entry& e, double& out)
{
    if (e.type != kRational || e.count < 3)
        return false;
    const ExifRational d = r.rational(e, 0), m = r.rational(e, 1), s = r.rational(e, 2);
    if (!d.present() || !m.present())
        return false;
    out = d.value() + m.value() / 60.0 + (s.present() ? s.value() / 3600.0 : 0.0);
    return true;
}

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

bool isTiffHeader(const std::uint8_t* p, std::size_t size)
{
    return size >= 8 && ((std::memcmp(p, "II*\0", 4) == 0) || (std::memcmp(p, "MM\0*", 4) == 0));
}

// A block that begins with "Exif\0\0" (JPEG, and some WebP writers) or with the TIFF header.
bool tiffInside(const std::uint8_t* p, std::size_t size, const std::uint8_t*& block, std::size_t& blockSize)
{
    if (size >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
        p += 6;
        size -= 6;
    }
    if (!isTiffHeader(p, size))
        return false;
    block = p;
    blockSize = size;
    return true;
}

bool findInJpeg(const std::uint8_t* data, std::size_t size, const std::uint8_t*& block, std::size_t& blockSize)
{
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false; // the scan begins: EXIF comes before it
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2)
            return false;
        if (marker == 0xE1 && tiffInside(data + at + 4, length - 2, block, blockSize))
            return true;
        at += 2 + length;
    }
    return false;
}

bool findInPng(const std::uint8_t* data, std::size_t size, const std::uint8_t*& block, std::size_t& blockSize)
{
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::uint32_t length = be32(data + at);
        if (length > size - at - 12)
            return false;
        const std::uint8_t* type = data + at + 4;
        if (std::memcmp(type, "eXIf", 4) == 0)
            return tiffInside(data + at + 8, length, block, blockSize);
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return false;
        at += 12 + std::size_t(length);
    }
    return false;
}

bool findInWebp(const std::uint8_t* data, std::size_t size, const std::uint8_t*& block, std::size_t& blockSize)
{
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint32_t length = detail::le32(data + at + 4);
        if (length > size - at - 8)
            return false;
        if (std::memcmp(data + at, "EXIF", 4) == 0)
            return tiffInside(data + at + 8, length, block, blockSize);
        at += 8 + std::size_t(length) + (length & 1);
    }
    return false;
}

} // namespace

bool ExifFields::empty() const
{
    return make.empty() && model.empty() && lensMake.empty() && lensModel.empty() && dateTaken.empty() &&
           !exposureTime.present() && !fNumber.present() && !focalLength.present() && focalLength35 == 0 && iso == 0 &&
           orientation == 0 && !hasGps && !hasAltitude;
}

bool ParseExifTiff(const std::uint8_t* data, std::size_t size, ExifFields& fields)
{
    Reader r(data, size, fields);
    std::uint32_t ifd0 = 0;
    if (!r.header(ifd0))
        return false;
    std::uint32_t exifIfd = 0, gpsIfd = 0, interopIfd = 0;
    std::string dateTime;
    const bool read = r.walk(ifd0, [&](const Entry& e) {
        switch (e.tag) {
        case 0x8773:
            if (e.type == kUndefined) {
                fields.icc = e.value;
                fields.iccSize = e.count;
            }
            break;
        case 0x010F: fields.make = Reader::text(e); break;
        case 0x0110: fields.model = Reader::text(e); break;
        case 0x0112: {
            const long long v = r.integer(e);
            fields.orientation = v >= 1 && v <= 8 ? int(v) : 0;
            break;
        }
        case 0x0132: dateTime = Reader::text(e); break;
        case 0x8769: exifIfd = std::uint32_t(r.integer(e) > 0 ? r.integer(e) : 0); break;
        case 0x8825: gpsIfd = std::uint32_t(r.integer(e) > 0 ? r.integer(e) : 0); break;
        default: break;
        }
    });
    if (!read)
        return false;
    // Only the two sub-IFDs are followed, each once: a pointer back into IFD0 or between them
    // would only reread the same entries, so it is refused as a loop.
    auto subIfd = [&](std::uint32_t offset, auto visit) {
        if (offset == 0)
            return;
        if (offset == ifd0 || (offset == exifIfd && offset == gpsIfd) || !r.walk(offset, visit))
            fields.malformed = true;
    };
    subIfd(exifIfd, [&](const Entry& e) {
        switch (e.tag) {
        case 0x829A: fields.exposureTime = r.rational(e); break;
        case 0x829D: fields.fNumber = r.rational(e); break;
        case 0x8827: {
            const long long v = r.integer(e);
            fields.iso = v > 0 ? int(v) : 0;
            break;
        }
        case 0x9003: fields.dateTaken = Reader::text(e); break;
        case 0x920A: fields.focalLength = r.rational(e); break;
        case 0xA405: {
            const long long v = r.integer(e);
            fields.focalLength35 = v > 0 ? int(v) : 0;
            break;
        }
        case 0xA433: fields.lensMake = Reader::text(e); break;
        case 0xA434: fields.lensModel = Reader::text(e); break;
        case 0xA001: {
            const long long v = r.integer(e);
            fields.colorSpace = v > 0 ? int(v) : 0;
            break;
        }
        case 0xA005: interopIfd = std::uint32_t(r.integer(e) > 0 ? r.integer(e) : 0); break;
        default: break;
        }
    });
    if (fields.dateTaken.empty())
        fields.dateTaken = dateTime;
    if (interopIfd && (interopIfd == exifIfd || interopIfd == gpsIfd))
        fields.malformed = true;
    else
        subIfd(interopIfd, [&](const Entry& e) {
            if (e.tag == 0x0001)
                fields.interopIndex = Reader::text(e);
        });
    // IFD1 holds the thumbnail: its JPEG's offset and length, both inside the block.
    if (const std::uint32_t ifd1 = r.next(ifd0); ifd1 && ifd1 != ifd0) {
        std::uint32_t offset = 0, length = 0;
        r.walk(ifd1, [&](const Entry& e) {
            if (e.tag == 0x0201 && r.integer(e) > 0)
                offset = std::uint32_t(r.integer(e));
            else if (e.tag == 0x0202 && r.integer(e) > 0)
                length = std::uint32_t(r.integer(e));
        });
        if (offset && length && offset <= size && size - offset >= length) {
            fields.thumbnailOffset = offset;
            fields.thumbnailLength = length;
        }
    }

    char latRef = 0, lonRef = 0;
    bool haveLat = false, haveLon = false, below = false;
    double lat = 0, lon = 0;
    subIfd(gpsIfd, [&](const Entry& e) {
        switch (e.tag) {
        case 0x0001: latRef = e.type == kAscii && e.count >= 1 ? char(e.value[0]) : 0; break;
        case 0x0002: haveLat = degrees(r, e, lat); break;
        case 0x0003: lonRef = e.type == kAscii && e.count >= 1 ? char(e.value[0]) : 0; break;
        case 0x0004: haveLon = degrees(r, e, lon); break;
        case 0x0005: below = r.integer(e) == 1; break;
        case 0x0006: {
            const ExifRational a = r.rational(e);
            fields.hasAltitude = a.present();
            fields.altitude = a.value();
            break;
        }
        default: break;
        }
    });
    if (haveLat && haveLon) {
        fields.hasGps = true;
        fields.latitude = latRef == 'S' ? -lat : lat;
        fields.longitude = lonRef == 'W' ? -lon : lon;
    }
    if (below)
        fields.altitude = -fields.altitude;
    return true;
}

bool FindExifBlock(const std::uint8_t* data, std::size_t size, const std::uint8_t*& block, std::size_t& blockSize)
{
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8)
        return findInJpeg(data, size, block, blockSize);
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return findInPng(data, size, block, blockSize);
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return findInWebp(data, size, block, blockSize);
    if (isTiffHeader(data, size)) {
        block = data;
        blockSize = size;
        return true;
    }
    return false;
}

bool ParseExifSegment(const std::uint8_t* data, std::size_t size, ExifFields& fields)
{
    return size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0 && ParseExifTiff(data + 6, size - 6, fields);
}

bool ReadExifFields(const char* path, ExifFields& fields)
{
    const detail::MappedFile file(path);
    if (!file.ok())
        return false;
    const std::uint8_t* block = nullptr;
    std::size_t blockSize = 0;
    return FindExifBlock(file.data(), file.size(), block, blockSize) && ParseExifTiff(block, blockSize, fields);
}

} // namespace codec
