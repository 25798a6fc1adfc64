#include "codec/Exif.h"

#include "codec/Colour.h"
#include "codec/ExifFields.h"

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

// The inventory's view of the fields: what is absent stays absent, orientation 1 by default.
ExifFacts factsOf(const ExifFields& x)
{
    ExifFacts f;
    f.present = true;
    f.make = x.make;
    f.model = x.model;
    f.lensMake = x.lensMake;
    f.lensModel = x.lensModel;
    f.dateTaken = x.dateTaken;
    auto value = [](const ExifRational& r) { return r.present() ? std::optional<double>(r.value()) : std::nullopt; };
    f.exposureSeconds = value(x.exposureTime);
    f.fNumber = value(x.fNumber);
    f.focalLengthMm = value(x.focalLength);
    if (x.iso > 0)
        f.iso = x.iso;
    if (x.orientation)
        f.orientation = x.orientation;
    if (x.hasGps) {
        f.latitude = x.latitude;
        f.longitude = x.longitude;
    }
    if (x.hasAltitude)
        f.altitudeM = x.altitude;
    return f;
}

} // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size)
{
    ExifFields fields;
    return ParseExifSegment(data, size, fields) && fields.orientation ? fields.orientation : 1;
}

ExifColourSpace ExifColourSpaceOf(const std::uint8_t* data, std::size_t size)
{
    ExifFields fields;
    if (!ParseExifSegment(data, size, fields))
        return ExifColourSpace::Unknown;
    if (fields.colorSpace == 1)
        return ExifColourSpace::Srgb;
    if (fields.colorSpace != 0xFFFF)
        return ExifColourSpace::Unknown;
    return fields.interopIndex == "R03" ? ExifColourSpace::AdobeRgb : ExifColourSpace::Uncalibrated;
}

ExifFacts ParseExif(const std::uint8_t* data, std::size_t size)
{
    ExifFields fields;
    return ParseExifSegment(data, size, fields) ? factsOf(fields) : ExifFacts{};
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
            if (ExifFields fields; ParseExifTiff(data.data(), data.size(), fields))
                out.exif = factsOf(fields);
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
    ExifFields fields;
    if (data.empty() || !ParseExifTiff(data.data(), data.size(), fields))
        return;
    out.exif = factsOf(fields);
    // A TIFF always has a directory; it counts as EXIF only when it holds a camera's facts.
    const ExifFacts& x = out.exif;
    out.exif.present = !x.make.empty() || !x.model.empty() || !x.dateTaken.empty() || x.exposureSeconds || x.fNumber ||
                       x.iso || x.latitude || x.orientation != 1;
    out.iccDescription = IccDescription(fields.icc, fields.iccSize);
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
