#include "codec/Exif.h"

#include "codec/Colour.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace codec {
namespace {

// The TIFF structure inside the segment: byte order, bounds, and typed reads of an entry.
class Tiff {
public:
    Tiff(const std::uint8_t* data, std::size_t size) : p_(data), len_(size) {}

    bool header()
    {
        if (len_ < 8)
            return false;
        if (p_[0] == 'I' && p_[1] == 'I')
            little_ = true;
        else if (p_[0] == 'M' && p_[1] == 'M')
            little_ = false;
        else
            return false;
        return u16(2) == 42;
    }
    std::uint32_t firstIfd() const { return u32(4); }

    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::size_t at = 0; // where the values are
    };

    // The entries of the IFD at offset, by tag; empty when it lies outside the segment.
    std::map<std::uint16_t, Entry> ifd(std::uint32_t offset) const
    {
        std::map<std::uint16_t, Entry> out;
        if (offset > len_ || len_ - offset < 2)
            return out;
        const unsigned count = u16(offset);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t e = offset + 2 + std::size_t(i) * 12;
            if (e + 12 > len_)
                break;
            Entry entry{u16(e + 2), u32(e + 4), e + 8};
            const std::size_t unit = unitSize(entry.type);
            if (unit == 0 || entry.count > len_ / unit)
                continue;
            const std::size_t bytes = unit * entry.count;
            if (bytes > 4) {
                entry.at = u32(e + 8);
                if (entry.at > len_ || len_ - entry.at < bytes)
                    continue;
            }
            out.emplace(u16(e), entry);
        }
        return out;
    }

    std::optional<double> number(const Entry& e, std::uint32_t index = 0) const
    {
        if (index >= e.count)
            return std::nullopt;
        const std::size_t at = e.at + index * unitSize(e.type);
        switch (e.type) {
        case 1:
        case 7: return p_[at];
        case 3: return u16(at);
        case 4: return u32(at);
        case 9: return static_cast<std::int32_t>(u32(at));
        case 5: {
            const std::uint32_t d = u32(at + 4);
            if (d == 0)
                return std::nullopt;
            return double(u32(at)) / d;
        }
        case 10: {
            const auto d = static_cast<std::int32_t>(u32(at + 4));
            if (d == 0)
                return std::nullopt;
            return double(static_cast<std::int32_t>(u32(at))) / d;
        }
        default: return std::nullopt;
        }
    }

    std::vector<std::uint8_t> bytes(const Entry& e) const { return {p_ + e.at, p_ + e.at + e.count}; }

    // ASCII (or UNDEFINED) text up to its first NUL, trailing blanks dropped.
    std::string text(const Entry& e) const
    {
        if (e.type != 2 && e.type != 7)
            return {};
        std::string s(reinterpret_cast<const char*>(p_ + e.at), e.count);
        s = s.substr(0, s.find('\0'));
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
            s.pop_back();
        return s;
    }

private:
    static std::size_t unitSize(std::uint16_t type)
    {
        switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11: return 4;
        case 5:
        case 10:
        case 12: return 8;
        default: return 0;
        }
    }
    std::uint16_t u16(std::size_t at) const
    {
        if (at + 2 > len_)
            return 0;
        return little_ ? static_cast<std::uint16_t>(p_[at] | p_[at + 1] << 8)
                       : static_cast<std::uint16_t>(p_[at] << 8 | p_[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const
    {
        if (at + 4 > len_)
            return 0;
        const std::uint32_t a = p_[at], b = p_[at + 1], c = p_[at + 2], d = p_[at + 3];
        return little_ ? (a | b << 8 | c << 16 | d << 24) : (a << 24 | b << 16 | c << 8 | d);
    }

    const std::uint8_t* p_;
    std::size_t len_;
    bool little_ = false;
};

using Ifd = std::map<std::uint16_t, Tiff::Entry>;

const Tiff::Entry* find(const Ifd& ifd, std::uint16_t tag)
{
    const auto it = ifd.find(tag);
    return it == ifd.end() ? nullptr : &it->second;
}

std::string textOf(const Tiff& t, const Ifd& ifd, std::uint16_t tag)
{
    const Tiff::Entry* e = find(ifd, tag);
    return e ? t.text(*e) : std::string();
}

std::optional<double> numberOf(const Tiff& t, const Ifd& ifd, std::uint16_t tag)
{
    const Tiff::Entry* e = find(ifd, tag);
    return e ? t.number(*e) : std::nullopt;
}

// Degrees from the three rationals of a GPS coordinate, negative to the south or west.
std::optional<double> coordinate(const Tiff& t, const Ifd& gps, std::uint16_t refTag, std::uint16_t tag, char negative)
{
    const Tiff::Entry* e = find(gps, tag);
    if (!e || e->count < 3 || e->type != 5)
        return std::nullopt;
    const auto d = t.number(*e, 0), m = t.number(*e, 1), s = t.number(*e, 2);
    if (!d || !m || !s)
        return std::nullopt;
    double value = *d + *m / 60.0 + *s / 3600.0;
    if (textOf(t, gps, refTag) == std::string(1, negative))
        value = -value;
    return value;
}

constexpr std::uint16_t kMake = 0x010F, kModel = 0x0110, kOrientation = 0x0112, kDateTime = 0x0132;
constexpr std::uint16_t kExifIfd = 0x8769, kGpsIfd = 0x8825, kIccProfile = 0x8773;
constexpr std::uint16_t kExposure = 0x829A, kFNumber = 0x829D, kIso = 0x8827, kDateOriginal = 0x9003,
                        kFocalLength = 0x920A, kLensMake = 0xA433, kLensModel = 0xA434;

bool tiffOf(const std::uint8_t* data, std::size_t size, Tiff& tiff)
{
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return false;
    tiff = Tiff(data + 6, size - 6);
    return tiff.header();
}

int orientationOf(const Tiff& t, const Ifd& ifd0)
{
    const Tiff::Entry* e = find(ifd0, kOrientation);
    if (!e || e->type != 3 || e->count != 1)
        return 1;
    const auto v = t.number(*e);
    return v && *v >= 1 && *v <= 8 ? int(*v) : 1;
}

// The facts of a TIFF structure (the segment's, or a TIFF file's own); icc, when given, gets the
// profile that IFD0 holds.
ExifFacts parseTiff(const Tiff& t, std::vector<std::uint8_t>* icc)
{
    ExifFacts f;
    f.present = true;
    const Ifd ifd0 = t.ifd(t.firstIfd());
    f.make = textOf(t, ifd0, kMake);
    f.model = textOf(t, ifd0, kModel);
    f.orientation = orientationOf(t, ifd0);
    f.dateTaken = textOf(t, ifd0, kDateTime);
    // A pointer back to IFD0 (or to itself) would only repeat facts: each is read once.
    if (const auto exifAt = numberOf(t, ifd0, kExifIfd); exifAt && *exifAt != t.firstIfd()) {
        const Ifd exif = t.ifd(static_cast<std::uint32_t>(*exifAt));
        if (const std::string original = textOf(t, exif, kDateOriginal); !original.empty())
            f.dateTaken = original;
        f.exposureSeconds = numberOf(t, exif, kExposure);
        f.fNumber = numberOf(t, exif, kFNumber);
        f.focalLengthMm = numberOf(t, exif, kFocalLength);
        if (const auto iso = numberOf(t, exif, kIso); iso && *iso > 0)
            f.iso = int(*iso);
        f.lensMake = textOf(t, exif, kLensMake);
        f.lensModel = textOf(t, exif, kLensModel);
    }
    if (const auto gpsAt = numberOf(t, ifd0, kGpsIfd); gpsAt && *gpsAt != t.firstIfd()) {
        const Ifd gps = t.ifd(static_cast<std::uint32_t>(*gpsAt));
        f.latitude = coordinate(t, gps, 1, 2, 'S');
        f.longitude = coordinate(t, gps, 3, 4, 'W');
        if (const auto alt = numberOf(t, gps, 6)) {
            const auto ref = numberOf(t, gps, 5);
            f.altitudeM = ref && *ref == 1 ? -*alt : *alt;
        }
    }
    if (icc)
        if (const Tiff::Entry* e = find(ifd0, kIccProfile); e && e->type == 7)
            *icc = t.bytes(*e);
    return f;
}

} // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size)
{
    Tiff t(nullptr, 0);
    if (!tiffOf(data, size, t))
        return 1;
    return orientationOf(t, t.ifd(t.firstIfd()));
}

ExifColourSpace ExifColourSpaceOf(const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint16_t kColorSpace = 0xA001, kInterop = 0xA005, kInteropIndex = 0x0001;
    Tiff t(nullptr, 0);
    if (!tiffOf(data, size, t))
        return ExifColourSpace::Unknown;
    const Ifd ifd0 = t.ifd(t.firstIfd());
    const auto exifAt = numberOf(t, ifd0, kExifIfd);
    if (!exifAt || *exifAt == t.firstIfd())
        return ExifColourSpace::Unknown;
    const Ifd exif = t.ifd(static_cast<std::uint32_t>(*exifAt));
    const auto space = numberOf(t, exif, kColorSpace);
    if (space && *space == 1)
        return ExifColourSpace::Srgb;
    if (!space || *space != 0xFFFF)
        return ExifColourSpace::Unknown;
    if (const auto interopAt = numberOf(t, exif, kInterop); interopAt && *interopAt != *exifAt) {
        const Ifd interop = t.ifd(static_cast<std::uint32_t>(*interopAt));
        if (textOf(t, interop, kInteropIndex) == "R03")
            return ExifColourSpace::AdobeRgb;
    }
    return ExifColourSpace::Uncalibrated;
}

ExifFacts ParseExif(const std::uint8_t* data, std::size_t size)
{
    Tiff t(nullptr, 0);
    if (!tiffOf(data, size, t))
        return {};
    return parseTiff(t, nullptr);
}

std::string IccDescription(const std::uint8_t* icc, std::size_t size)
{
    if (!icc || size < 132 || size > (64u << 20))
        return {};
    cmsSetLogErrorHandler(nullptr);
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> profile(
        cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(size)), &cmsCloseProfile);
    if (!profile)
        return {};
    char text[256] = {};
    if (cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text, sizeof text) == 0)
        return {};
    std::string s(text);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

namespace {

std::vector<std::uint8_t> readAll(FILE* f, std::size_t limit)
{
    std::vector<std::uint8_t> data;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return data;
    const long size = std::ftell(f);
    if (size <= 0 || static_cast<unsigned long>(size) > limit || std::fseek(f, 0, SEEK_SET) != 0)
        return data;
    data.resize(static_cast<std::size_t>(size));
    if (std::fread(data.data(), 1, data.size(), f) != data.size())
        data.clear();
    return data;
}

void readJpeg(FILE* f, PictureMetadata& out)
{
    // ICC chunks by their sequence number (1 to 255); a repeated number keeps the first.
    std::map<int, std::vector<std::uint8_t>> chunks;
    for (;;) {
        int c = std::fgetc(f);
        if (c != 0xFF)
            break;
        while (c == 0xFF)
            c = std::fgetc(f);
        if (c == EOF || c == 0xD9 || c == 0xDA)
            break; // the metadata markers all come before the first scan
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue;
        const int hi = std::fgetc(f), lo = std::fgetc(f);
        if (lo == EOF)
            break;
        const int length = hi << 8 | lo;
        if (length < 2)
            break;
        if (c != 0xE1 && c != 0xE2) {
            if (std::fseek(f, length - 2, SEEK_CUR) != 0)
                break;
            continue;
        }
        std::vector<std::uint8_t> seg(static_cast<std::size_t>(length - 2));
        if (!seg.empty() && std::fread(seg.data(), 1, seg.size(), f) != seg.size())
            break;
        if (c == 0xE1 && !out.exif.present) {
            out.exif = ParseExif(seg.data(), seg.size());
        } else if (c == 0xE2 && seg.size() > 14 && std::memcmp(seg.data(), "ICC_PROFILE\0", 12) == 0) {
            chunks.emplace(seg[12], std::vector<std::uint8_t>(seg.begin() + 14, seg.end()));
        }
    }
    if (!chunks.empty()) {
        std::vector<std::uint8_t> icc;
        for (const auto& [n, bytes] : chunks)
            icc.insert(icc.end(), bytes.begin(), bytes.end());
        out.iccDescription = IccDescription(icc.data(), icc.size());
    }
}

// A zlib stream inflated, up to limit bytes; empty when it is broken.
std::vector<std::uint8_t> inflated(const std::uint8_t* data, std::size_t size, std::size_t limit)
{
    std::vector<std::uint8_t> out(std::min<std::size_t>(limit, std::max<std::size_t>(size * 4, 4096)));
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int r = Z_OK;
    while (r == Z_OK) {
        if (z.total_out == out.size()) {
            if (out.size() >= limit)
                break;
            out.resize(std::min(limit, out.size() * 2));
        }
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        r = inflate(&z, Z_NO_FLUSH);
    }
    const bool done = r == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    return done ? out : std::vector<std::uint8_t>();
}

void readPng(FILE* f, PictureMetadata& out)
{
    if (std::fseek(f, 8, SEEK_SET) != 0)
        return;
    for (;;) {
        std::uint8_t head[8];
        if (std::fread(head, 1, 8, f) != 8)
            return;
        const std::uint32_t length =
            std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 | std::uint32_t(head[2]) << 8 | head[3];
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IEND" || length > (1u << 26))
            return;
        if (type != "iCCP" && type != "eXIf") {
            if (std::fseek(f, long(length) + 4, SEEK_CUR) != 0)
                return;
            continue;
        }
        std::vector<std::uint8_t> data(length);
        if (std::fread(data.data(), 1, length, f) != length || std::fseek(f, 4, SEEK_CUR) != 0)
            return;
        if (type == "eXIf" && !out.exif.present) {
            // The chunk holds the TIFF structure itself.
            Tiff t(data.data(), data.size());
            if (t.header())
                out.exif = parseTiff(t, nullptr);
        } else if (type == "iCCP" && out.iccDescription.empty()) {
            bool broken = false;
            if (const IccProfile icc = detail::iccOfIccpChunk(data.data(), data.size(), broken))
                out.iccDescription = IccDescription(icc->data(), icc->size());
        }
    }
}

} // namespace

IccProfile detail::iccOfIccpChunk(const std::uint8_t* data, std::size_t size, bool& broken)
{
    // Profile name, NUL, compression method 0, then the zlib stream.
    broken = true;
    const std::uint8_t* end = data + size;
    const std::uint8_t* nul = std::find(data, end, 0);
    if (nul == end || end - nul < 2 || nul[1] != 0)
        return nullptr;
    const std::size_t at = static_cast<std::size_t>(nul - data) + 2;
    auto icc = std::make_shared<std::vector<std::uint8_t>>(inflated(data + at, size - at, 64u << 20));
    if (icc->empty())
        return nullptr;
    broken = false;
    return icc;
}

namespace {

void readTiff(FILE* f, PictureMetadata& out)
{
    // The directories may lie anywhere in the file: a file of a sensible size is read whole.
    const std::vector<std::uint8_t> data = readAll(f, 256u << 20);
    Tiff t(data.data(), data.size());
    if (data.empty() || !t.header())
        return;
    std::vector<std::uint8_t> icc;
    out.exif = parseTiff(t, &icc);
    // A TIFF always has a directory; it counts as EXIF only when it holds a camera's facts.
    const ExifFacts& x = out.exif;
    out.exif.present = !x.make.empty() || !x.model.empty() || !x.dateTaken.empty() || x.exposureSeconds || x.fNumber ||
                       x.iso || x.latitude || x.orientation != 1;
    out.iccDescription = IccDescription(icc.data(), icc.size());
}

} // namespace

bool ReadPictureMetadata(const char* path, PictureMetadata& out)
{
    out = {};
    const std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path, "rb"), &std::fclose);
    std::uint8_t magic[8] = {};
    if (!f || std::fread(magic, 1, 8, f.get()) != 8)
        return false;
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        std::fseek(f.get(), 2, SEEK_SET);
        readJpeg(f.get(), out);
    } else if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        readPng(f.get(), out);
    } else if (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0) {
        readTiff(f.get(), out);
    } else {
        return false;
    }
    return true;
}

} // namespace codec
