// TIFF on libtiff. Bilevel, gray, palette and 8-bit RGB(A) pages are read row by row (strips or
// tiles) straight into the bitmap's layout; everything else (YCbCr, CMYK, 16-bit, planar, LogLuv,
// turned pages) goes through libtiff's RGBA conversion. The writer stores every depth with the six
// compressions of the conversion dialog; the CCITT family holds only 1 bit, so deeper pictures are
// turned to black and white first (dithered when asked).
#include "codec/Colour.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"
#include "codec/Reduce.h"
#include "codec/Region.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <tiffio.h>

namespace codec {
namespace {

thread_local std::uint64_t tilesRead = 0;

int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: libtiff's messages never reach stderr
}

// The same for errors, which it counts where the caller asks: libtiff's RGBA reader goes on past
// a strip it cannot read, and says so only here.
int counted(TIFF*, void* errors, const char*, const char*, va_list)
{
    if (errors)
        ++*static_cast<int*>(errors);
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

Tiff openTiff(const char* path, const char* mode, int* errors = nullptr)
{
    if (!path)
        return nullptr;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, counted, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
    // One allocation never exceeds the largest picture we accept, in RGBA.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxPixels) * 4);
    Tiff tif(TIFFOpenExt(path, mode, opts));
    TIFFOpenOptionsFree(opts);
    return tif;
}

bool hasTiffMagic(const char* path)
{
    detail::File f = detail::openRead(path);
    unsigned char m[4];
    if (!f || std::fread(m, 1, 4, f.get()) != 4)
        return false;
    const bool ii = m[0] == 'I' && m[1] == 'I' && (m[2] == 42 || m[2] == 43) && m[3] == 0;
    const bool mm = m[0] == 'M' && m[1] == 'M' && m[2] == 0 && (m[3] == 42 || m[3] == 43);
    return ii || mm;
}

const char* compressionName(int tag)
{
    switch (tag) {
    case COMPRESSION_CCITTRLE: return "CCITT";
    case COMPRESSION_CCITTFAX3: return "FaxCCITT3";
    case COMPRESSION_CCITTFAX4: return "FaxCCITT4";
    case COMPRESSION_LZW: return "LZW";
    case COMPRESSION_PACKBITS: return "PackBits";
    default: return "None";
    }
}

struct Page {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT, sampleFormat = 1;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
};

Page readPage(TIFF* tif)
{
    Page p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &p.extraCount, &p.extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = p.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    return p;
}

std::uint8_t over(int value, int alpha, int background)
{
    return static_cast<std::uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

// True when a strip or tile of the page lies past the end of the file: it was cut off.
bool dataPastEnd(TIFF* tif, std::uint64_t fileSize)
{
    const std::uint32_t count = TIFFNumberOfStrips(tif);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i), bytes = TIFFGetStrileByteCount(tif, i);
        if (offset > fileSize || bytes > fileSize - offset)
            return true;
    }
    return false;
}

// Gives the page's rows in order, packed as the file holds them, from strips or from tiles.
class RowReader {
public:
    RowReader(TIFF* tif, const Page& p) : tif_(tif), page_(p) {}

    bool init()
    {
        scanline_ = TIFFScanlineSize64(tif_);
        if (scanline_ <= 0)
            return false;
        tiled_ = TIFFIsTiled(tif_) != 0;
        // A tile never needs to be larger than the biggest picture we accept.
        if (tiled_ && (TIFFTileSize64(tif_) == 0 || TIFFTileSize64(tif_) > std::uint64_t(kMaxPixels) * 4))
            return false;
        if (!tiled_) {
            row_.resize(static_cast<std::size_t>(scanline_));
            return true;
        }
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileW_);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileH_);
        const tmsize_t tileRow = TIFFTileRowSize(tif_);
        if (tileW_ == 0 || tileH_ == 0 || tileRow <= 0 || tileH_ > page_.height + 64u)
            return false;
        tile_.resize(static_cast<std::size_t>(TIFFTileSize(tif_)));
        spanBytes_ = static_cast<std::size_t>(scanline_);
        band_.resize(spanBytes_ * tileH_);
        return !tile_.empty();
    }

    // Only the tiles over columns [first, end) are read, and the rows given start at origin()
    // (a tile's left edge) and hold span() pixels; strips give whole rows all the same.
    void columns(std::uint32_t first, std::uint32_t end)
    {
        if (!tiled_)
            return;
        spanX_ = first - first % tileW_;
        spanEnd_ = std::min(page_.width, end + (tileW_ - end % tileW_) % tileW_);
        spanBytes_ = std::min<std::size_t>(static_cast<std::size_t>(scanline_) - byteOf(spanX_),
                                           (std::uint64_t(spanEnd_ - spanX_) * page_.bps * page_.spp + 7) / 8);
        band_.assign(spanBytes_ * tileH_, 0);
        bandTop_ = ~0u;
    }
    std::uint32_t origin() const { return spanX_; }
    std::uint32_t span() const { return spanEnd_ - spanX_; }

    // The packed row y; null when the data is corrupt or ends early.
    const std::uint8_t* row(std::uint32_t y)
    {
        if (!tiled_)
            return TIFFReadScanline(tif_, row_.data(), y, 0) < 0 ? nullptr : row_.data();
        const std::uint32_t top = y - y % tileH_;
        if (top != bandTop_) {
            if (!readBand(top))
                return nullptr;
            bandTop_ = top;
        }
        return band_.data() + static_cast<std::size_t>(y - top) * spanBytes_;
    }

private:
    // Tile widths are multiples of 16, so every tile starts on a byte.
    std::size_t byteOf(std::uint32_t x) const
    {
        return static_cast<std::size_t>(std::uint64_t(x) * page_.bps * page_.spp / 8);
    }

    bool readBand(std::uint32_t top)
    {
        const std::size_t tileRow = static_cast<std::size_t>(TIFFTileRowSize(tif_));
        for (std::uint32_t x = spanX_; x < spanEnd_; x += tileW_) {
            ++tilesRead;
            if (TIFFReadTile(tif_, tile_.data(), x, top, 0, 0) < 0)
                return false;
            const std::size_t offset = byteOf(x) - byteOf(spanX_);
            const std::size_t bytes = std::min(tileRow, spanBytes_ - offset);
            for (std::uint32_t r = 0; r < tileH_ && top + r < page_.height; ++r)
                std::memcpy(band_.data() + static_cast<std::size_t>(r) * spanBytes_ + offset,
                            tile_.data() + static_cast<std::size_t>(r) * tileRow, bytes);
        }
        return true;
    }

    TIFF* tif_;
    const Page& page_;
    tmsize_t scanline_ = 0;
    bool tiled_ = false;
    std::uint32_t tileW_ = 0, tileH_ = 0, bandTop_ = ~0u;
    std::uint32_t spanX_ = 0, spanEnd_ = page_.width;
    std::size_t spanBytes_ = 0;
    std::vector<std::uint8_t> row_, tile_, band_;
};

// The rows a row-by-row read of an area goes through: from the start of the strip its first
// row lies in (a strip decodes from its start) to its last; of a tiled page only the tiles
// under its columns are read.
std::pair<int, int> rowsFor(TIFF* tif, RowReader& reader, const Area& area)
{
    std::uint32_t stripRows = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
    const int strip = static_cast<int>(std::max(1u, stripRows));
    reader.columns(static_cast<std::uint32_t>(area.x), static_cast<std::uint32_t>(area.x + area.width));
    return {TIFFIsTiled(tif) ? area.y : area.y - area.y % strip, area.y + area.height};
}

// Pages that the row reader can place directly: bilevel, gray and palette up to 8 bits, RGB and
// RGBA of 8 bits, interleaved, upright.
bool direct(const Page& p)
{
    if (p.orientation != ORIENTATION_TOPLEFT || p.sampleFormat != SAMPLEFORMAT_UINT)
        return false;
    if (p.compression == COMPRESSION_OJPEG || p.compression == COMPRESSION_JPEG)
        return false;
    const bool oneSample = p.spp == 1 && (p.bps == 1 || p.bps == 2 || p.bps == 4 || p.bps == 8);
    if (oneSample && (p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE ||
                      p.photometric == PHOTOMETRIC_PALETTE))
        return true;
    return p.photometric == PHOTOMETRIC_RGB && p.bps == 8 && (p.spp == 3 || p.spp == 4) &&
           (p.planar == PLANARCONFIG_CONTIG);
}

// With a factor above 1 the rows are reduced as they come and only one is held at full width.
// With a region only its rows are read, of a tiled page only the tiles under it, and only the
// region is kept.
Status readDirect(TIFF* tif, const Page& p, std::uint32_t background, int factor, Bitmap& result,
                  const ReadContext* ctx, detail::RegionRequest* region = nullptr)
{
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    const bool rgb = p.photometric == PHOTOMETRIC_RGB;
    const int bits = rgb ? 24 : p.bps == 2 ? 8 : p.bps;
    detail::RowTarget rows;
    Bitmap regionLayout;
    detail::RegionRows kept;
    std::vector<std::uint8_t> regionRow;
    if (region) {
        if (!detail::clipArea(region->area, w, h))
            return kBadArgument;
        regionLayout.bits = bits;
        regionRow.resize(static_cast<std::size_t>(Bitmap::strideFor(w, bits)));
        if (!kept.start(w, region->area, result))
            return kTooLarge;
    } else if (!rows.start(w, h, bits, factor)) {
        return kTooLarge;
    }
    Bitmap& pic = region ? regionLayout : rows.layout();
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
            return kBadPalette;
        const int n = 1 << p.bps;
        // Some old writers store 8-bit values in the 16-bit colour map.
        bool narrow = true;
        for (int i = 0; i < n; ++i)
            narrow = narrow && r[i] < 256 && g[i] < 256 && b[i] < 256;
        const auto to8 = [narrow](std::uint16_t v) {
            return narrow ? std::uint32_t(v) : (std::uint32_t(v) + 128) / 257;
        };
        pic.palette.resize(n);
        for (int i = 0; i < n; ++i)
            pic.palette[i] = 0xFF000000u | to8(r[i]) << 16 | to8(g[i]) << 8 | to8(b[i]);
    } else if (!rgb) {
        detail::setGrayPalette(pic, 1 << p.bps);
        if (p.photometric == PHOTOMETRIC_MINISWHITE)
            std::reverse(pic.palette.begin(), pic.palette.end());
    }
    const bool alpha = rgb && p.spp == 4;
    const bool associated = alpha && p.extraCount > 0 && p.extra && p.extra[0] == EXTRASAMPLE_ASSOCALPHA;
    const int br = (background >> 16) & 0xFF, bgG = (background >> 8) & 0xFF, bb = background & 0xFF;
    RowReader reader(tif, p);
    if (!reader.init())
        return kTiffError;
    const auto [first, end] = region ? rowsFor(tif, reader, region->area) : std::pair{0, h};
    const int rw = static_cast<int>(reader.span()); // the pixels of a row given
    for (int y = first; y < end; ++y) {
        if (region && region->cancelled())
            return kUnknownError;
        if (readCancelled(ctx))
            return kCancelled;
        const std::uint8_t* in = reader.row(static_cast<std::uint32_t>(y));
        if (!in)
            return kBadData;
        readRows(ctx, y + 1, h);
        if (region && !kept.wanted(y))
            continue; // above the region, in its first strip
        std::uint8_t* out = region ? regionRow.data() : rows.row(y);
        if (p.bps == 2) {
            for (int x = 0; x < rw; ++x)
                out[x] = (in[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        } else if (alpha) {
            for (int x = 0; x < rw; ++x, in += 4, out += 3) {
                const int a = in[3];
                if (associated) {
                    out[0] = static_cast<std::uint8_t>(std::min(255, in[0] + (br * (255 - a) + 127) / 255));
                    out[1] = static_cast<std::uint8_t>(std::min(255, in[1] + (bgG * (255 - a) + 127) / 255));
                    out[2] = static_cast<std::uint8_t>(std::min(255, in[2] + (bb * (255 - a) + 127) / 255));
                } else {
                    out[0] = over(in[0], a, br);
                    out[1] = over(in[1], a, bgG);
                    out[2] = over(in[2], a, bb);
                }
            }
        } else {
            std::memcpy(out, in, (static_cast<std::size_t>(rw) * p.bps * p.spp + 7) / 8);
        }
        if (region)
            kept.add(y, regionRow.data(), bits, pic.palette, static_cast<int>(reader.origin()));
        else
            rows.done(y);
    }
    if (!region)
        result = rows.take();
    return kOk;
}

// Interleaved CMYK of 8 or 16 bits, alpha or other extra samples after the inks ignored as
// libtiff's RGBA reader does.
bool interleavedCmyk(const Page& p, TIFF* tif, int bps)
{
    std::uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    return p.photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && p.bps == bps && p.spp >= 4 &&
           p.sampleFormat == SAMPLEFORMAT_UINT && p.planar == PLANARCONFIG_CONTIG &&
           p.orientation >= ORIENTATION_TOPLEFT && p.orientation <= ORIENTATION_LEFTBOT;
}

// 16-bit CMYK, which libtiff's RGBA reader does not take.
bool cmyk16(const Page& p, TIFF* tif) { return interleavedCmyk(p, tif, 16); }

// Stands a page read in the file's row order upright by its orientation tag (counted as EXIF's).
Status upright(const Page& p, Bitmap& pic)
{
    if (p.orientation == ORIENTATION_TOPLEFT)
        return kOk;
    Bitmap turned;
    if (const Status status = detail::orient(pic, p.orientation, turned); status != kOk)
        return status;
    pic = std::move(turned);
    return kOk;
}

// CMYK through the page's profile: the inks of each row (16 bits cut to 8) go through it.
Status readCmykProfiled(TIFF* tif, const Page& p, const detail::ColourTransform& t, Bitmap& pic)
{
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    if (!pic.allocate(w, h, 24))
        return kTooLarge;
    RowReader rows(tif, p);
    if (!rows.init())
        return kTiffError;
    std::vector<std::uint8_t> inks(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = rows.row(static_cast<std::uint32_t>(y));
        if (!in)
            return kBadData;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                if (p.bps == 8) {
                    inks[4 * x + c] = in[std::size_t(x) * p.spp + c];
                } else {
                    std::uint16_t v;
                    std::memcpy(&v, in + (std::size_t(x) * p.spp + c) * 2, 2);
                    inks[4 * x + c] = static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
                }
            }
        }
        detail::applyRows(t, inks.data(), inks.size(), pic.row(y), static_cast<std::size_t>(pic.stride), w, 1);
    }
    detail::markCorrected(t, pic);
    return upright(p, pic);
}

// Reduced as the rows come when upright (factor above 1); a turned page is read whole. An
// upright page also gives regions.
Status readCmyk16(TIFF* tif, const Page& p, int factor, Bitmap& pic, detail::RegionRequest* region = nullptr)
{
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    detail::RowTarget target;
    detail::RegionRows kept;
    std::vector<std::uint8_t> regionRow;
    if (region) {
        if (p.orientation != ORIENTATION_TOPLEFT)
            return kUnsupportedCompression;
        if (!detail::clipArea(region->area, w, h))
            return kBadArgument;
        regionRow.resize(static_cast<std::size_t>(w) * 3);
        if (!kept.start(w, region->area, pic))
            return kTooLarge;
    } else if (!target.start(w, h, 24, p.orientation == ORIENTATION_TOPLEFT ? factor : 1)) {
        return kTooLarge;
    }
    RowReader rows(tif, p);
    if (!rows.init())
        return kTiffError;
    // Light is what neither the colour's ink nor the black takes away.
    const auto light = [](std::uint64_t ink, std::uint64_t black) {
        constexpr std::uint64_t full = 65535ull * 65535ull;
        return static_cast<std::uint8_t>(((65535 - ink) * (65535 - black) * 255 + full / 2) / full);
    };
    const auto [first, end] = region ? rowsFor(tif, rows, region->area) : std::pair{0, h};
    const int rw = static_cast<int>(rows.span());
    for (int y = first; y < end; ++y) {
        if (region && region->cancelled())
            return kUnknownError;
        const std::uint8_t* in = rows.row(static_cast<std::uint32_t>(y));
        if (!in)
            return kBadData;
        if (region && !kept.wanted(y))
            continue;
        std::uint8_t* out = region ? regionRow.data() : target.row(y);
        for (int x = 0; x < rw; ++x, in += 2 * p.spp, out += 3) {
            std::uint16_t ink[4];
            std::memcpy(ink, in, sizeof ink); // libtiff gives the samples in host order
            out[0] = light(ink[0], ink[3]);
            out[1] = light(ink[1], ink[3]);
            out[2] = light(ink[2], ink[3]);
        }
        if (region)
            kept.add(y, regionRow.data(), 24, {}, static_cast<int>(rows.origin()));
        else
            target.done(y);
    }
    if (region)
        return kOk;
    pic = target.take();
    return upright(p, pic);
}

// The page's embedded profile (tag 34675); null without one.
IccProfile pageProfile(TIFF* tif)
{
    std::uint32_t size = 0;
    const void* data = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &data) || !data || size == 0)
        return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
}

// Whether the page's EXIF marks Adobe RGB, as cameras do without a profile: ColorSpace
// uncalibrated (0xFFFF) and the interoperability index "R03". It leaves the EXIF directory
// current, so it comes after the pixels are read.
bool exifSaysAdobeRgb(TIFF* tif)
{
    toff_t exif = 0;
    if (!TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) || exif == 0 || !TIFFReadEXIFDirectory(tif, exif))
        return false;
    std::uint16_t space = 0;
    if (!TIFFGetField(tif, EXIFTAG_COLORSPACE, &space) || space != 0xFFFF)
        return false;
    // libtiff's EXIF table lacks the interoperability IFD: its pointer comes as a field of
    // unknown kind (a count and the values), and the IFD read with the EXIF table holds the
    // index (tag 1) the same way.
    std::uint32_t count = 0;
    const void* values = nullptr;
    const TIFFField* field = TIFFFieldWithTag(tif, 0xA005);
    if (!field || !TIFFGetField(tif, 0xA005, &count, &values) || count != 1 || !values)
        return false;
    toff_t interop = 0;
    switch (TIFFFieldDataType(field)) {
    case TIFF_LONG:
    case TIFF_IFD: interop = *static_cast<const std::uint32_t*>(values); break;
    case TIFF_LONG8:
    case TIFF_IFD8: interop = *static_cast<const std::uint64_t*>(values); break;
    default: return false;
    }
    if (interop == 0 || interop == exif || !TIFFReadEXIFDirectory(tif, interop))
        return false;
    const TIFFField* index = TIFFFieldWithTag(tif, 1);
    if (!index || TIFFFieldDataType(index) != TIFF_ASCII || !TIFFGetField(tif, 1, &count, &values) || !values)
        return false;
    const auto* text = static_cast<const char*>(values);
    return count >= 3 && std::memcmp(text, "R03", 3) == 0;
}

// libtiff's own conversion for every other kind of page: upright RGBA, composed onto the
// background; a one-sample page gives 8-bit gray. It is read a band of strips or tiles at a time,
// so that only the band is ever held in RGBA.
// With a region only the bands and columns under it are converted, and only it is kept.
Status readRgba(TIFF* tif, const Page& p, std::uint32_t background, int factor, Bitmap& result,
                detail::RegionRequest* region = nullptr)
{
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
        return p.bps > 16 || p.sampleFormat != SAMPLEFORMAT_UINT ? kUnsupportedDepth : kUnsupportedCompression;
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    const bool gray =
        p.spp == 1 && (p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE);
    detail::RowTarget rows;
    Area area{0, 0, w, h};
    if (region) {
        if (!detail::clipArea(region->area, w, h))
            return kBadArgument;
        area = region->area;
        if (!result.allocate(area.width, area.height, 24))
            return kTooLarge;
    } else {
        if (!rows.start(w, h, gray ? 8 : 24, factor))
            return kTooLarge;
        if (gray)
            detail::setGrayPalette(rows.layout(), 256);
    }
    // A band is a strip or a row of tiles: libtiff decodes a strip from its start for every
    // band that begins inside it. Very tall strips are read in parts all the same, to bound what
    // is held.
    std::uint32_t band = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    const std::uint32_t most = std::max<std::uint32_t>(16, (64u << 20) / (4u * p.width)) & ~15u;
    band = std::clamp<std::uint32_t>(band, 1, std::min(most, p.height));
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif, 0, message))
        return kBadData;
    struct End {
        TIFFRGBAImage* img;
        ~End() { TIFFRGBAImageEnd(img); }
    } end{&img};
    img.req_orientation = ORIENTATION_TOPLEFT;
    // Pages stored bottom first come out of each band bottom first: the bands then fill the
    // picture from the bottom up.
    const bool fromBottom = img.orientation == ORIENTATION_BOTLEFT || img.orientation == ORIENTATION_BOTRIGHT ||
                            img.orientation == ORIENTATION_LEFTBOT || img.orientation == ORIENTATION_RIGHTBOT;
    const bool fromRight = img.orientation == ORIENTATION_TOPRIGHT || img.orientation == ORIENTATION_BOTRIGHT ||
                           img.orientation == ORIENTATION_RIGHTTOP || img.orientation == ORIENTATION_RIGHTBOT;
    // The file's rows and columns under the area: a flipped page holds them mirrored.
    const std::uint32_t fileTop = static_cast<std::uint32_t>(fromBottom ? h - area.y - area.height : area.y);
    const std::uint32_t fileEnd = fileTop + static_cast<std::uint32_t>(area.height);
    // libtiff counts a column offset in bytes, which is wrong below 8 bits: such pages are
    // converted at full width and cut here.
    const bool narrow = p.bps < 8 && area.width < w;
    const int fileLeft = narrow ? 0 : fromRight ? w - area.x - area.width : area.x;
    const std::uint32_t cw = static_cast<std::uint32_t>(narrow ? w : area.width);
    const int skip = narrow ? area.x : 0;
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(cw) * band); // the guard answers a failure
    const int br = (background >> 16) & 0xFF, bgG = (background >> 8) & 0xFF, bb = background & 0xFF;
    const auto onto = [](std::uint32_t value, int a, int back) {
        return static_cast<std::uint8_t>(std::min(255, static_cast<int>(value) + (back * (255 - a) + 127) / 255));
    };
    for (std::uint32_t top = fileTop - fileTop % band; top < fileEnd; top += band) {
        if (region && region->cancelled())
            return kUnknownError;
        const std::uint32_t n = std::min(band, p.height - top);
        img.row_offset = static_cast<int>(top);
        img.col_offset = fileLeft;
        if (!TIFFRGBAImageGet(&img, raster.data(), cw, n))
            return kBadData;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t j = fromBottom ? n - 1 - i : i;
            const int y = fromBottom ? static_cast<int>(p.height - top - n + j) : static_cast<int>(top + j);
            if (y < area.y || y >= area.y + area.height)
                continue;
            const std::uint32_t* in = raster.data() + static_cast<std::size_t>(j) * cw + skip;
            std::uint8_t* out = region ? result.row(y - area.y) : rows.row(y);
            const bool grayOut = gray && !region;
            for (int x = 0; x < area.width; ++x) {
                const std::uint32_t c = in[x];
                const int a = static_cast<int>(TIFFGetA(c));
                // libtiff hands out premultiplied colour for every kind of alpha.
                if (grayOut) {
                    out[x] = onto(TIFFGetR(c), a, br);
                    continue;
                }
                out[3 * x] = onto(TIFFGetR(c), a, br);
                out[3 * x + 1] = onto(TIFFGetG(c), a, bgG);
                out[3 * x + 2] = onto(TIFFGetB(c), a, bb);
            }
            if (!region)
                rows.done(y);
        }
    }
    if (!region)
        result = rows.take();
    return kOk;
}

} // namespace

static Status getinfoBody(const char* path, int& width, int& height, int& compression, int& pages, int& bits)
{
    if (!hasTiffMagic(path))
        return detail::openRead(path) ? kNotRecognized : kCannotOpen;
    Tiff tif = openTiff(path, "r");
    if (!tif)
        return kTiffError;
    const Page p = readPage(tif.get());
    if (p.width == 0 || p.height == 0 || p.width > kMaxDimension || p.height > kMaxDimension)
        return kBadHeader;
    width = static_cast<int>(p.width);
    height = static_cast<int>(p.height);
    compression = p.compression;
    bits = std::min(64, p.bps * p.spp);
    pages = std::min<int>(TIFFNumberOfDirectories(tif.get()), 32767);
    return kOk;
}

Status getinfo(const char* path, int& width, int& height, int& compression, int& pages, int& bits)
{
    return detail::guarded([&] { return getinfoBody(path, width, height, compression, pages, bits); });
}

namespace detail {

Status probeTiff(const char* path, FileInfo& info)
{
    int width = 0, height = 0, compression = 0, pages = 0, bits = 0;
    const Status status = getinfo(path, width, height, compression, pages, bits);
    if (status != kOk)
        return status;
    info.name = "TIFF";
    info.width = width;
    info.height = height;
    info.bits = bits;
    info.colors = bits >= 24 ? 16777216 : 1 << bits;
    info.description = compressionName(compression);
    return kOk;
}

} // namespace detail

static Status readtiffileBody(const char* path, int bits, bool dither, int page, Bitmap& out, const ReadContext* ctx,
                              detail::RegionRequest* region = nullptr)
{
    if (!hasTiffMagic(path))
        return detail::openRead(path) ? kNotRecognized : kCannotOpen;
    int errors = 0;
    // Read, not mapped: a mapped file's pages count as the program's memory, and a picture too
    // large to hold would seem to be held after all.
    Tiff tif = openTiff(path, "rm", &errors);
    if (!tif)
        return kTiffError;
    if (page < 0 || page >= static_cast<int>(TIFFNumberOfDirectories(tif.get())) ||
        !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))
        return kTiffPage;
    const Page p = readPage(tif.get());
    if (p.width == 0 || p.height == 0)
        return kBadHeader;
    // The pixel limit is on what we hold: a page reduced for a fit box never holds the full
    // picture. A turned 16-bit CMYK page is the one read whole.
    const bool rowByRow = direct(p);
    const bool inks = cmyk16(p, tif.get());
    const int factor = region || (inks && p.orientation != ORIENTATION_TOPLEFT)
                           ? 1
                           : detail::reduceFactor(static_cast<int>(std::min(p.width, 65536u)),
                                                  static_cast<int>(std::min(p.height, 65536u)), ctx);
    if (p.width > kMaxDimension || p.height > kMaxDimension ||
        (!region && !Bitmap::sizeAllowed(static_cast<int>((p.width + factor - 1) / factor),
                                         static_cast<int>((p.height + factor - 1) / factor), 24)))
        return kTooLarge;
    if (!TIFFIsCODECConfigured(p.compression))
        return kUnsupportedCompression;
    const std::uint32_t background = ctx ? ctx->background : 0xFFFFFFFFu;
    Bitmap pic;
    Status status;
    const IccProfile icc = pageProfile(tif.get());
    const bool ink = p.photometric == PHOTOMETRIC_SEPARATED;
    bool broken = false;
    detail::Transform profiled;
    if (ink && icc && !region && (interleavedCmyk(p, tif.get(), 8) || interleavedCmyk(p, tif.get(), 16)))
        profiled = detail::transformFor(icc, detail::PixelLayout::Cmyk, ctx, broken);
    if (profiled) {
        status = readCmykProfiled(tif.get(), p, *profiled, pic);
    } else if (rowByRow) {
        status = readDirect(tif.get(), p, background, factor, pic, ctx, region);
    } else if (inks) {
        status = readCmyk16(tif.get(), p, factor, pic, region);
    } else {
        // The RGBA reader leaves what it could not read clear and goes on: the picture is
        // incomplete when it reported an error.
        errors = 0;
        status = readRgba(tif.get(), p, background, factor, pic, region);
        pic.truncated = errors > 0;
    }
    if (status != kOk)
        return status;
    struct stat st {};
    if (stat(path, &st) == 0 && dataPastEnd(tif.get(), static_cast<std::uint64_t>(st.st_size)))
        pic.truncated = true;
    // Inks shown without their profile (colour management off, or a broken one) are in no
    // profile's colours; light and grey pages are corrected as they stand, a colour page
    // without a profile by what its EXIF says.
    const bool colourPage =
        p.photometric == PHOTOMETRIC_RGB || p.photometric == PHOTOMETRIC_YCBCR || p.photometric == PHOTOMETRIC_PALETTE;
    if (!ink && p.photometric != PHOTOMETRIC_CIELAB && p.photometric != PHOTOMETRIC_ICCLAB)
        detail::correctPicture(!icc && colourPage && exifSaysAdobeRgb(tif.get()) ? detail::adobeRgbProfile() : icc, ctx,
                               pic);
    pic.colours.profileBroken = pic.colours.profileBroken || broken;
    return detail::deliver(pic, bits, dither, out);
}

Status readtiffile(const char* path, int bits, bool dither, int page, Bitmap& out, const ReadContext* ctx)
{
    return detail::guarded([&] { return readtiffileBody(path, bits, dither, page, out, ctx); });
}

Status detail::readTiffRegion(const char* path, int page, RegionRequest& request, Bitmap& out, const ReadContext* ctx)
{
    return readtiffileBody(path, 24, false, page, out, ctx, &request);
}

std::uint64_t detail::tiffTilesRead() { return tilesRead; }

namespace {

int luminance(std::uint32_t c)
{
    return static_cast<int>(((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114) / 1000;
}

// libtiff's one-dimensional fax decoder has room for a row of N runs where N is the width
// rounded up to 32; a row that starts with a 1 bit and alternates every pixel has one run more
// (the empty white run first). When the width is a multiple of 32 such a file is valid, but no
// libtiff reader here can open it, so the writer must not make one. These are the 1-bit rows
// that alternate from their first pixel, by the bit they start with.
struct FaxRows {
    bool starting0 = false;
    bool starting1 = false;
};

FaxRows faxRows(const Bitmap& src)
{
    FaxRows rows;
    if (src.bits != 1 || src.width % 32 != 0)
        return rows;
    const std::size_t bytes = static_cast<std::size_t>(src.width) / 8;
    for (int y = 0; y < src.height && !(rows.starting0 && rows.starting1); ++y) {
        const std::uint8_t* row = src.row(y);
        const std::uint8_t first = row[0];
        if ((first == 0x55 || first == 0xAA) &&
            std::all_of(row, row + bytes, [first](std::uint8_t b) { return b == first; }))
            (first == 0xAA ? rows.starting1 : rows.starting0) = true;
    }
    return rows;
}

Status writePage(TIFF* tif, int tag, const Bitmap& src)
{
    const bool fax = tag == COMPRESSION_CCITTRLE || tag == COMPRESSION_CCITTFAX3 || tag == COMPRESSION_CCITTFAX4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(src.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(src.height));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(tag));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Zorvex");
    bool invert = false;
    std::vector<std::uint16_t> map[3];
    if (src.bits == 24) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (tag == COMPRESSION_LZW)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, src.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        const std::uint32_t c0 = src.palette.size() > 0 ? src.palette[0] | 0xFF000000u : 0xFF000000u;
        const std::uint32_t c1 = src.palette.size() > 1 ? src.palette[1] | 0xFF000000u : 0xFFFFFFFFu;
        if (fax) {
            // Bilevel as fax readers expect: 1 is black. Flip the bits where index 1 is lighter.
            invert = luminance(c1) > luminance(c0);
            bool minIsWhite = true;
            const FaxRows rows = faxRows(src);
            if (tag != COMPRESSION_CCITTFAX4 && (invert ? rows.starting0 : rows.starting1)) {
                if (tag == COMPRESSION_CCITTFAX3) {
                    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
                } else if (invert ? !rows.starting1 : !rows.starting0) {
                    invert = !invert; // the other polarity codes no such row
                    minIsWhite = false;
                } else {
                    return kUnsupportedCompression;
                }
            }
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        } else if (src.bits == 1 && c0 == 0xFF000000u && c1 == 0xFFFFFFFFu) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        } else if (src.bits == 1 && c0 == 0xFFFFFFFFu && c1 == 0xFF000000u) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        } else {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            const std::size_t n = std::size_t(1) << src.bits;
            for (int ch = 0; ch < 3; ++ch) {
                map[ch].assign(n, 0);
                for (std::size_t i = 0; i < n && i < src.palette.size(); ++i)
                    map[ch][i] = static_cast<std::uint16_t>(((src.palette[i] >> (16 - 8 * ch)) & 0xFF) * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
    }
    // The pixels' profile goes with colour pages; a bilevel or grey page has no use for an RGB one.
    const IccProfile& icc = src.colours.icc;
    std::uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (detail::embeddable(icc) && (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE))
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc->size()), icc->data());
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // libtiff may change a row while encoding it (the predictor does), so it gets a copy.
    const std::size_t bytes = (static_cast<std::size_t>(src.width) * src.bits + 7) / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(src.stride));
    for (int y = 0; y < src.height; ++y) {
        std::memcpy(row.data(), src.row(y), bytes);
        if (invert)
            for (std::size_t i = 0; i < bytes; ++i)
                row[i] = static_cast<std::uint8_t>(~row[i]);
        if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            return kWriteFailed;
    }
    return TIFFWriteDirectory(tif) ? kOk : kWriteFailed;
}

} // namespace

static Status writetiffileBody(const char* path, int compressionTag, int bits, bool append, bool dither,
                               const Bitmap& bmp)
{
    switch (compressionTag) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS: break;
    default: return kUnsupportedCompression;
    }
    if (const Status s = detail::checkWritable(bmp); s != kOk)
        return s;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return kBadArgument;
    const bool fax = compressionTag >= COMPRESSION_CCITTRLE && compressionTag <= COMPRESSION_CCITTFAX4;
    if (fax)
        bits = 1;
    Bitmap converted;
    Status conversion;
    const Bitmap* src = detail::atDepth(bmp, bits, dither, converted, conversion);
    if (!src)
        return conversion;
    detail::OutputFile out(path);
    if (!out.ok())
        return out.openFailure();
    const bool adding = append && detail::openRead(path) != nullptr;
    if (adding) {
        if (!hasTiffMagic(path))
            return kNotRecognized;
        if (!out.copyTarget())
            return detail::writeFailureOr(kCannotOpen);
    }
    errno = 0;
    Tiff tif = openTiff(out.writePath().c_str(), adding ? "a" : "w");
    if (!tif)
        return detail::writeFailureOr(kTiffError); // "w" writes the header at once
    const Status status = writePage(tif.get(), compressionTag, *src);
    if (status != kOk)
        return status;
    TIFF* raw = tif.release();
    const bool flushed = TIFFFlush(raw) != 0;
    TIFFClose(raw);
    if (!flushed)
        return kWriteFailed;
    return out.commit();
}

Status writetiffile(const char* path, int compressionTag, int bits, bool append, bool dither, const Bitmap& bmp)
{
    return detail::guarded([&] { return writetiffileBody(path, compressionTag, bits, append, dither, bmp); });
}

} // namespace codec
