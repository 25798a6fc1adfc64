// Builds TIFF-structured EXIF blocks for the tests, in either byte order, with the Exif and GPS
// IFDs linked from IFD0; a field or a link can be pointed at a chosen offset to make the block
// lie about itself.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace exiftest {

struct Field {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes; // the value in the block's byte order
    std::int64_t forcedOffset = -1;  // >= 0: written as the value's offset instead of the real one
};

class Block {
public:
    explicit Block(bool little) : little_(little) {}

    std::vector<Field> ifd0, exif, gps;
    std::int64_t exifLink = -1; // >= 0: the Exif IFD pointer written as this
    std::int64_t gpsLink = -1;
    std::int64_t ifd0Offset = -1;

    Field ascii(std::uint16_t tag, const std::string& s) const
    {
        Field f{tag, 2, std::uint32_t(s.size() + 1), {}, -1};
        f.bytes.assign(s.begin(), s.end());
        f.bytes.push_back(0);
        return f;
    }
    Field shortValue(std::uint16_t tag, std::uint16_t v) const
    {
        Field f{tag, 3, 1, {}, -1};
        put16(f.bytes, v);
        return f;
    }
    Field byteValue(std::uint16_t tag, std::uint8_t v) const { return {tag, 1, 1, {v}, -1}; }
    Field rationals(std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> values) const
    {
        Field f{tag, 5, std::uint32_t(values.size()), {}, -1};
        for (auto [n, d] : values) {
            put32(f.bytes, n);
            put32(f.bytes, d);
        }
        return f;
    }

    std::vector<std::uint8_t> build() const
    {
        std::vector<Field> first = ifd0;
        const bool hasExif = !exif.empty() || exifLink >= 0, hasGps = !gps.empty() || gpsLink >= 0;
        if (hasExif)
            first.push_back(link(0x8769));
        if (hasGps)
            first.push_back(link(0x8825));
        auto ifdSize = [](const std::vector<Field>& f) { return 2 + 12 * f.size() + 4; };
        const std::size_t at0 = 8, atExif = at0 + ifdSize(first), atGps = atExif + (hasExif ? ifdSize(exif) : 0);
        std::size_t data = atGps + (hasGps ? ifdSize(gps) : 0);
        for (Field& f : first) {
            if (f.tag == 0x8769)
                f.bytes = word32(exifLink >= 0 ? std::uint32_t(exifLink) : std::uint32_t(atExif));
            if (f.tag == 0x8825)
                f.bytes = word32(gpsLink >= 0 ? std::uint32_t(gpsLink) : std::uint32_t(atGps));
        }
        std::vector<std::uint8_t> out;
        out.push_back(little_ ? 'I' : 'M');
        out.push_back(little_ ? 'I' : 'M');
        put16(out, 42);
        put32(out, ifd0Offset >= 0 ? std::uint32_t(ifd0Offset) : std::uint32_t(at0));
        std::vector<std::uint8_t> tail;
        auto writeIfd = [&](const std::vector<Field>& fields) {
            put16(out, std::uint16_t(fields.size()));
            for (const Field& f : fields) {
                put16(out, f.tag);
                put16(out, f.type);
                put32(out, f.count);
                if (f.bytes.size() <= 4 && f.forcedOffset < 0) {
                    std::vector<std::uint8_t> v = f.bytes;
                    v.resize(4, 0);
                    out.insert(out.end(), v.begin(), v.end());
                } else {
                    put32(out, f.forcedOffset >= 0 ? std::uint32_t(f.forcedOffset) : std::uint32_t(data + tail.size()));
                    if (f.forcedOffset < 0) {
                        tail.insert(tail.end(), f.bytes.begin(), f.bytes.end());
                        if (tail.size() % 2)
                            tail.push_back(0);
                    }
                }
            }
            put32(out, 0);
        };
        writeIfd(first);
        if (hasExif)
            writeIfd(exif);
        if (hasGps)
            writeIfd(gps);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }

private:
    Field link(std::uint16_t tag) const { return {tag, 4, 1, {}, -1}; }
    std::vector<std::uint8_t> word32(std::uint32_t v) const
    {
        std::vector<std::uint8_t> b;
        put32(b, v);
        return b;
    }
    void put16(std::vector<std::uint8_t>& b, std::uint16_t v) const
    {
        for (int i = 0; i < 2; ++i)
            b.push_back(std::uint8_t(v >> (little_ ? 8 * i : 8 * (1 - i))));
    }
    void put32(std::vector<std::uint8_t>& b, std::uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(std::uint8_t(v >> (little_ ? 8 * i : 8 * (3 - i))));
    }
    bool little_;
};

// A photographer's block: a camera, a lens, 1/250 s at f/2.8, ISO 400, 50 mm, a date, turned
// 90° right, and a position south-west of the equator, below sea level.
inline Block PhotoBlock(bool little)
{
    Block b(little);
    b.ifd0 = {b.ascii(0x010F, "Zorvex Optics"), b.ascii(0x0110, "ZX-1 Mark II"), b.shortValue(0x0112, 6),
              b.ascii(0x0132, "2020:01:01 00:00:00")};
    b.exif = {b.rationals(0x829A, {{10, 2500}}),      b.rationals(0x829D, {{28, 10}}), b.shortValue(0x8827, 400),
              b.ascii(0x9003, "2024:05:17 14:03:21"), b.rationals(0x920A, {{50, 1}}),  b.shortValue(0xA405, 75),
              b.ascii(0xA434, "ZX 50mm F1.8")};
    b.gps = {b.ascii(0x0001, "S"),   b.rationals(0x0002, {{33, 1}, {51, 1}, {36, 1}}),
             b.ascii(0x0003, "W"),   b.rationals(0x0004, {{70, 1}, {30, 1}, {0, 1}}),
             b.byteValue(0x0005, 1), b.rationals(0x0006, {{125, 10}})};
    return b;
}

// A JPEG's bytes with the block as an APP1 "Exif" segment right after the start marker.
inline std::vector<std::uint8_t> WithExifSegment(const std::vector<std::uint8_t>& jpeg,
                                                 const std::vector<std::uint8_t>& tiff)
{
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const std::size_t length = 2 + 6 + tiff.size();
    for (std::uint8_t b : {std::uint8_t(0xFF), std::uint8_t(0xE1), std::uint8_t(length >> 8), std::uint8_t(length)})
        out.push_back(b);
    const char tag[] = "Exif\0";
    out.insert(out.end(), tag, tag + 6);
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace exiftest
