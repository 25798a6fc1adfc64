// PNG on libpng. Palette and gray files up to 8 bits stay indexed (a transparent palette entry is
// composed onto the background in the palette itself); everything else becomes 24-bit, with alpha
// composed onto the caller's background colour, white without a caller. libpng reads the header
// and the chunks before the pixels; the pixel data of 8-bit files that are not interlaced is
// inflated and unfiltered by our own code (PngFast.h), the rest by libpng.
#include "codec/Colour.h"
#include "codec/Container.h"
#include "codec/Exif.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"
#include "codec/PngFast.h"
#include "codec/Reduce.h"
#include "codec/Region.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <png.h>
#include <sys/stat.h>

namespace codec {
namespace {

using detail::File;

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngWarning(png_structp, png_const_charp) {}

std::uint8_t over(int value, int alpha, int background)
{
    return static_cast<std::uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

std::uint32_t composeColour(int r, int g, int b, int a, std::uint32_t bg)
{
    return 0xFF000000u | std::uint32_t(over(r, a, (bg >> 16) & 0xFF)) << 16 |
           std::uint32_t(over(g, a, (bg >> 8) & 0xFF)) << 8 | over(b, a, bg & 0xFF);
}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> scratch;
    std::vector<png_bytep> rows;
    // Kept here rather than in decode(), which libpng may leave by longjmp past destructors.
    Bitmap layout;
    detail::RowReducer reducer;
    detail::ScatteredReducer scattered;
    detail::RegionRows region;
    std::vector<std::uint8_t> rgb;
    IccProfile icc; // what the file says its colours are; null for sRGB
    bool profileBroken = false;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// png_read_image row by row, so that a cancelled read stops and the rows done can be shown.
Status readAllRows(png_structp png, std::vector<png_bytep>& rows, int passes, const ReadContext* ctx)
{
    const auto h = static_cast<std::int64_t>(rows.size());
    for (int pass = 0; pass < passes; ++pass)
        for (std::int64_t y = 0; y < h; ++y) {
            if (readCancelled(ctx))
                return kCancelled;
            png_read_row(png, rows[std::size_t(y)], nullptr);
            readRows(ctx, pass * h + y + 1, passes * h);
        }
    return kOk;
}

// The file's colours: its profile, else sRGB when it says so, else a profile built from its
// gamma and chromaticities.
void colours(Reader& r)
{
    png_unknown_chunkp chunks = nullptr;
    const int n = png_get_unknown_chunks(r.png, r.info, &chunks);
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(chunks[i].name, "iCCP", 4) == 0) {
            r.icc = detail::iccOfIccpChunk(chunks[i].data, chunks[i].size, r.profileBroken);
            return;
        }
    }
    if (png_get_valid(r.png, r.info, PNG_INFO_sRGB))
        return;
    // A camera's Adobe RGB mark in the EXIF chunk (the TIFF structure, without JPEG's prefix).
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(r.png, r.info, &exifSize, &exif) && exif && exifSize > 0) {
        std::vector<std::uint8_t> segment{'E', 'x', 'i', 'f', 0, 0};
        segment.insert(segment.end(), exif, exif + exifSize);
        if (ExifColourSpaceOf(segment.data(), segment.size()) == ExifColourSpace::AdobeRgb) {
            r.icc = detail::adobeRgbProfile();
            return;
        }
    }
    double gamma = 0;
    const bool hasGamma = png_get_gAMA(r.png, r.info, &gamma) != 0;
    double c[8];
    const bool hasChrm = png_get_cHRM(r.png, r.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;
    // The gamma most writers put in when they mean sRGB (1/2.2, with sRGB's chromaticities or
    // none) is taken as sRGB, as browsers do, so those files look as they always did.
    const double srgbChrm[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const bool srgbGamma = !hasGamma || std::fabs(gamma - 1.0 / 2.2) < 0.001;
    bool srgbPrimaries = true;
    for (int i = 0; hasChrm && i < 8; ++i)
        srgbPrimaries = srgbPrimaries && std::fabs(c[i] - srgbChrm[i]) < 0.002;
    if ((hasGamma || hasChrm) && !(srgbGamma && srgbPrimaries))
        r.icc = detail::profileFromGamma(hasGamma ? gamma : 0.0, hasChrm ? c : nullptr);
}

// What the header says, as the row loops below need it. They call libpng, which may leave them by
// longjmp to decode's frame: they hold nothing that needs a destructor (the buffers are Reader's).
struct Shape {
    int w = 0, h = 0;
    png_uint_32 width = 0, height = 0;
    int factor = 1;
    bool rgba = false; // rows come as RGBA and are composed on the background
    std::uint32_t background = 0;
    const ReadContext* ctx = nullptr;
};

// The layout's bits and palette for the file's colour type, and libpng's transforms to match;
// false when the full picture does not fit (allocated only when read at full size).
bool setUpPixels(Reader& r, Shape& s, int depth, int type, bool trns, bool full)
{
    Bitmap& layout = r.layout;
    const auto prepare = [&](int bits) {
        layout.bits = bits;
        return !full || layout.allocate(s.w, s.h, bits);
    };
    if (type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && (depth < 16 || !trns))) {
        // Indexed: 1 and 4 bits keep their packing (both PNG and the bitmap put the leftmost
        // pixel in the high bits); 2 bits are spread to bytes; 16-bit gray is scaled to 8.
        const int bits = depth == 1 ? 1 : depth == 4 ? 4 : 8;
        if (depth == 2)
            png_set_packing(r.png);
        if (depth == 16)
            png_set_scale_16(r.png);
        if (!prepare(bits))
            return false;
        if (type == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(r.png, r.info, &colours, &count);
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            if (trns)
                png_get_tRNS(r.png, r.info, &alphas, &alphaCount, nullptr);
            // Indices beyond the palette are an error in the file; they show as black.
            layout.palette.assign(std::size_t(1) << std::min(depth, 8), 0xFF000000u);
            for (int i = 0; i < count && i < static_cast<int>(layout.palette.size()); ++i) {
                const int a = i < alphaCount ? alphas[i] : 255;
                layout.palette[i] = composeColour(colours[i].red, colours[i].green, colours[i].blue, a, s.background);
            }
        } else {
            const int levels = depth == 16 ? 256 : 1 << depth;
            detail::setGrayPalette(layout, levels);
            png_color_16p key = nullptr;
            if (trns && png_get_tRNS(r.png, r.info, nullptr, nullptr, &key) && key && key->gray < levels)
                layout.palette[key->gray] = s.background | 0xFF000000u;
        }
        return true;
    }
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    s.rgba = (type & PNG_COLOR_MASK_ALPHA) || trns;
    return prepare(24);
}

// One decoded row as the reducers take it: composed to RGB when it has alpha.
const std::uint8_t* composedRow(Reader& r, const Shape& s, int columns)
{
    if (!s.rgba)
        return r.scratch.data();
    detail::composeRgba(r.scratch.data(), r.rgb.data(), columns, s.background);
    return r.rgb.data();
}

void rowBuffers(Reader& r, const Shape& s)
{
    r.scratch.resize(png_get_rowbytes(r.png, r.info));
    r.rgb.resize(s.rgba ? static_cast<std::size_t>(s.w) * 3 : 0);
}

// The region's rows and columns at full size (the area clipped already); rows below it are not
// read.
Status readRegion(Reader& r, const Shape& s, detail::RegionRequest& region, Bitmap& pic)
{
    png_read_update_info(r.png, r.info);
    if (!r.region.start(s.w, region.area, pic))
        return kTooLarge;
    rowBuffers(r, s);
    for (int y = 0; y < region.area.y + region.area.height; ++y) {
        if (region.cancelled())
            return kUnknownError;
        png_read_row(r.png, r.scratch.data(), nullptr);
        if (r.region.wanted(y))
            r.region.add(y, composedRow(r, s, s.w), r.layout.bits, r.layout.palette);
    }
    return kOk;
}

// Without libpng's interlace handling each pass comes as its own small picture, summed for the
// whole reduced one.
Status readInterlacedReduced(Reader& r, const Shape& s, Bitmap& pic)
{
    png_read_update_info(r.png, r.info);
    if (!r.scattered.start(s.w, s.h, s.factor, pic))
        return kTooLarge;
    rowBuffers(r, s);
    for (int pass = 0; pass < 7; ++pass) {
        const int cols = static_cast<int>(PNG_PASS_COLS(s.width, pass));
        const int passRows = static_cast<int>(PNG_PASS_ROWS(s.height, pass));
        if (cols == 0 || passRows == 0)
            continue; // libpng skips empty passes
        for (int i = 0; i < passRows; ++i) {
            if (readCancelled(s.ctx))
                return kCancelled;
            png_read_row(r.png, r.scratch.data(), nullptr);
            readRows(s.ctx, std::int64_t(pass) * s.h + PNG_ROW_FROM_PASS_ROW(i, pass) + 1, std::int64_t(7) * s.h);
            r.scattered.add(static_cast<int>(PNG_ROW_FROM_PASS_ROW(i, pass)), PNG_PASS_START_COL(pass),
                            1 << PNG_PASS_COL_SHIFT(pass), cols, composedRow(r, s, cols), r.layout.bits,
                            r.layout.palette);
        }
    }
    r.scattered.finish();
    return kOk;
}

Status readReduced(Reader& r, const Shape& s, Bitmap& pic)
{
    png_read_update_info(r.png, r.info);
    if (!r.reducer.start(s.w, s.h, s.factor, pic))
        return kTooLarge;
    rowBuffers(r, s);
    for (int y = 0; y < s.h; ++y) {
        if (readCancelled(s.ctx))
            return kCancelled;
        png_read_row(r.png, r.scratch.data(), nullptr);
        readRows(s.ctx, y + 1, s.h);
        r.reducer.add(y, composedRow(r, s, s.w), r.layout.bits, r.layout.palette);
    }
    r.reducer.finish();
    return kOk;
}

Status readFull(Reader& r, const Shape& s, Bitmap& pic)
{
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    pic = std::move(r.layout);
    if (!s.rgba) {
        r.rows.resize(static_cast<std::size_t>(s.h));
        for (int y = 0; y < s.h; ++y)
            r.rows[y] = pic.row(y);
        return readAllRows(r.png, r.rows, passes, s.ctx);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(s.w) * 4;
    if (passes > 1) {
        r.scratch.resize(rowBytes * static_cast<std::size_t>(s.h));
        r.rows.resize(static_cast<std::size_t>(s.h));
        for (int y = 0; y < s.h; ++y)
            r.rows[y] = r.scratch.data() + rowBytes * y;
        if (const Status status = readAllRows(r.png, r.rows, passes, s.ctx); status != kOk)
            return status;
        for (int y = 0; y < s.h; ++y)
            detail::composeRgba(r.rows[y], pic.row(y), s.w, s.background);
        return kOk;
    }
    r.scratch.resize(rowBytes);
    for (int y = 0; y < s.h; ++y) {
        if (readCancelled(s.ctx))
            return kCancelled;
        png_read_row(r.png, r.scratch.data(), nullptr);
        readRows(s.ctx, y + 1, s.h);
        detail::composeRgba(r.scratch.data(), pic.row(y), s.w, s.background);
    }
    return kOk;
}

// Our own pixel data path: the rows go to the same places as in the loops above.
class FastRows : public detail::PngRowSink {
public:
    FastRows(Reader& r, const Shape& s, Bitmap& pic, detail::RegionRequest* region)
        : r_(r), s_(s), pic_(pic), region_(region)
    {
    }
    // Where the rows go: false when that cannot be allocated.
    bool start(int channels)
    {
        channels_ = channels;
        if (region_) {
            if (!r_.region.start(s_.w, region_->area, pic_))
                return false;
        } else if (s_.factor > 1) {
            if (!r_.reducer.start(s_.w, s_.h, s_.factor, pic_))
                return false;
        } else {
            pic_ = std::move(r_.layout);
        }
        // Two rows in turn, each the next one's prior row; rows unfilter straight into a full
        // picture that holds them as they are.
        if (region_ || s_.factor > 1 || s_.rgba)
            rows_.resize(std::size_t(s_.w) * std::size_t(channels) * 2);
        r_.rgb.resize(s_.rgba ? std::size_t(s_.w) * 3 : 0);
        return true;
    }
    int rows() const { return region_ ? region_->area.y + region_->area.height : s_.h; }
    void transparent(const png_color_16& key)
    {
        key_[0] = static_cast<std::uint8_t>(key.red);
        key_[1] = static_cast<std::uint8_t>(key.green);
        key_[2] = static_cast<std::uint8_t>(key.blue);
    }

    std::uint8_t* target(int y) override
    {
        if (rows_.empty())
            return pic_.row(y);
        return rows_.data() + (y & 1) * std::size_t(s_.w) * std::size_t(channels_);
    }

    Status done(int y, const std::uint8_t* row) override
    {
        if (region_) {
            if (region_->cancelled())
                return kUnknownError;
            if (r_.region.wanted(y))
                r_.region.add(y, composed(row), r_.layout.bits, r_.layout.palette);
            return kOk;
        }
        if (readCancelled(s_.ctx))
            return kCancelled;
        readRows(s_.ctx, y + 1, s_.h);
        if (s_.factor > 1)
            r_.reducer.add(y, composed(row), r_.layout.bits, r_.layout.palette);
        else if (s_.rgba)
            compose(row, pic_.row(y));
        return kOk;
    }

    void finish()
    {
        if (!region_ && s_.factor > 1)
            r_.reducer.finish();
    }

private:
    const std::uint8_t* composed(const std::uint8_t* row)
    {
        if (!s_.rgba)
            return row;
        compose(row, r_.rgb.data());
        return r_.rgb.data();
    }

    // RGB on the background, as libpng's expansion to RGBA and composing would give.
    void compose(const std::uint8_t* row, std::uint8_t* rgb) const
    {
        const std::uint32_t bg = s_.background;
        if (channels_ == 4) {
            detail::composeRgba(row, rgb, s_.w, bg);
        } else if (channels_ == 2) {
            for (int x = 0; x < s_.w; ++x, row += 2, rgb += 3) {
                rgb[0] = over(row[0], row[1], (bg >> 16) & 0xFF);
                rgb[1] = over(row[0], row[1], (bg >> 8) & 0xFF);
                rgb[2] = over(row[0], row[1], bg & 0xFF);
            }
        } else {
            // The transparent colour shows the background; every other pixel is opaque.
            const std::uint8_t back[3] = {std::uint8_t(bg >> 16), std::uint8_t(bg >> 8), std::uint8_t(bg)};
            for (int x = 0; x < s_.w; ++x, row += 3, rgb += 3)
                std::memcpy(rgb, std::memcmp(row, key_, 3) == 0 ? back : row, 3);
        }
    }

    Reader& r_;
    const Shape& s_;
    Bitmap& pic_;
    detail::RegionRequest* region_;
    int channels_ = 1;
    std::uint8_t key_[3] = {0, 0, 0}; // RGB's transparent colour
    std::vector<std::uint8_t> rows_;
};

// Seek points of the last pictures too large to hold that were read, by file as it was then:
// each part of such a picture read at full size begins at the nearest point above it instead
// of at the first row (a part at the foot of a 20000x20000 picture took 1.5 s, as long as the
// whole picture). A few are kept per picture, in all at most kSeekBytes for each.
struct SeekKey {
    detail::FileStamp file;
    int width = 0, height = 0, channels = 0;
    bool operator==(const SeekKey&) const = default;
};

constexpr std::size_t kSeekBytes = 16u << 20;
constexpr std::size_t kSeekFiles = 2;

std::mutex seekMutex;
std::deque<std::pair<SeekKey, std::shared_ptr<const std::vector<detail::PngSeekPoint>>>> seekHeld;
std::int64_t seekPixels = -1; // pictures of at least this many keep points; -1: those too large to hold

bool keepsSeekPoints(int w, int h)
{
    const std::int64_t from = seekPixels;
    return from < 0 ? needsRegionReads(w, h) : std::int64_t(w) * h >= from;
}

std::optional<SeekKey> seekKey(FILE* f, int w, int h, int channels)
{
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return SeekKey{detail::FileStamp::of(st), w, h, channels};
}

std::shared_ptr<const std::vector<detail::PngSeekPoint>> heldSeekPoints(const SeekKey& key)
{
    const std::lock_guard lock(seekMutex);
    for (const auto& [k, points] : seekHeld)
        if (k == key)
            return points;
    return nullptr;
}

// The points a read found, after those held for the file (the read began at one of them).
void addSeekPoints(const SeekKey& key, std::vector<detail::PngSeekPoint> found)
{
    const std::lock_guard lock(seekMutex);
    auto it = std::find_if(seekHeld.begin(), seekHeld.end(), [&](const auto& e) { return e.first == key; });
    auto merged = std::make_shared<std::vector<detail::PngSeekPoint>>();
    if (it != seekHeld.end()) {
        *merged = *it->second;
        seekHeld.erase(it);
    }
    const auto after = [](const detail::PngSeekPoint& a, const detail::PngSeekPoint& b) {
        return a.row > b.row || (a.row == b.row && a.inRow > b.inRow);
    };
    for (detail::PngSeekPoint& p : found)
        if (merged->empty() || after(p, merged->back()))
            merged->push_back(std::move(p));
    seekHeld.emplace_front(key, std::move(merged));
    while (seekHeld.size() > kSeekFiles)
        seekHeld.pop_back();
}

// 8-bit files that are not interlaced, which are most; nullopt leaves the file to libpng's
// loops, where it was.
std::optional<Status> readFast(Reader& r, FILE* f, const Shape& s, Bitmap& pic, detail::RegionRequest* region,
                               int depth, int type, int interlace, bool trns)
{
    if (depth != 8 || interlace != PNG_INTERLACE_NONE)
        return std::nullopt;
    FastRows sink(r, s, pic, region);
    if (type == PNG_COLOR_TYPE_RGB && trns) {
        png_color_16p key = nullptr;
        // A key beyond 8 bits is a fault in the file; libpng is left to make of it what it does.
        if (!png_get_tRNS(r.png, r.info, nullptr, nullptr, &key) || !key || key->red > 255 || key->green > 255 ||
            key->blue > 255)
            return std::nullopt;
        sink.transparent(*key);
    }
    const std::optional<std::uint32_t> first = detail::firstIdatLength(f);
    if (!first)
        return std::nullopt;
    detail::PngRows shape;
    shape.width = s.w;
    shape.height = s.h;
    shape.channels = png_get_channels(r.png, r.info);
#ifndef PNG_IGNORE_ADLER32
    shape.checkAdler = true;
#endif
    if (!sink.start(shape.channels))
        return kTooLarge;
    shape.rows = sink.rows();
    // A picture too large to hold: a part of it begins at the nearest point above it, and a
    // read that goes past the points held leaves more.
    const std::optional<SeekKey> key = keepsSeekPoints(s.w, s.h) ? seekKey(f, s.w, s.h, shape.channels) : std::nullopt;
    const std::shared_ptr<const std::vector<detail::PngSeekPoint>> held = key ? heldSeekPoints(*key) : nullptr;
    if (held && region)
        for (const detail::PngSeekPoint& p : *held)
            if (p.row <= region->area.y)
                shape.from = &p;
    std::vector<detail::PngSeekPoint> found;
    if (key && (!held || held->empty() || held->back().row < shape.rows)) {
        const std::size_t rowBytes = std::size_t(s.w) * std::size_t(shape.channels) + 1;
        const std::size_t each = 32768 + 2 * rowBytes;
        const std::uint64_t raw = std::uint64_t(rowBytes) * std::uint64_t(s.h);
        shape.points = &found;
        shape.pointSpacing = std::max<std::uint64_t>(raw / std::max<std::size_t>(kSeekBytes / each, 4), 4 * rowBytes);
    }
    const Status status = detail::readPngRows(f, *first, shape, sink);
    if (status == kOk)
        sink.finish();
    if (status == kOk && !found.empty())
        addSeekPoints(*key, std::move(found));
    return status;
}

// With a region, only its rows and columns are kept, at full size; rows below it are not read.
Status decode(Reader& r, FILE* f, const ReadContext* ctx, Bitmap& pic, detail::RegionRequest* region = nullptr)
{
    if (setjmp(png_jmpbuf(r.png)))
        return kPngError;
    png_init_io(r.png, f);
    png_set_user_limits(r.png, kMaxDimension, kMaxDimension);
    png_set_chunk_malloc_max(r.png, 64u << 20);
#ifdef PNG_IGNORE_ADLER32
    // Every IDAT chunk's CRC already guards the compressed bytes; zlib's Adler-32 of the whole
    // inflated picture checked them a second time, at a tenth of a big picture's decode.
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // We use none of the ancillary chunks but tRNS and the colour ones. Skipping them also keeps
    // libpng from allocating whatever length a broken text chunk claims before it finds the file
    // short. iCCP comes to us raw: libpng would drop a profile it dislikes without a word.
    static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0sPLT\0tIME\0pCAL\0sCAL\0hIST\0bKGD\0"
                                     "pHYs\0oFFs\0sBIT";
    static const png_byte asRaw[] = "iCCP";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, unused, static_cast<int>(sizeof unused / 5));
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_ALWAYS, asRaw, 1);
    png_read_info(r.png, r.info);
    colours(r);
    Shape s;
    s.ctx = ctx;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &s.width, &s.height, &depth, &type, &interlace, nullptr, nullptr);
    s.w = static_cast<int>(s.width);
    s.h = static_cast<int>(s.height);
    // Interlaced pixels come scattered over seven passes and are summed for the whole reduced
    // picture, progressive rows one block at a time.
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    s.factor = region ? 1 : std::min(detail::reduceFactor(s.w, s.h, ctx), interlaced ? 4096 : kMaxDimension);
    // The pixel limit is on what we hold: a reduced picture or a region never holds the full one.
    if (!region && !Bitmap::sizeAllowed((s.w + s.factor - 1) / s.factor, (s.h + s.factor - 1) / s.factor, 24))
        return kTooLarge;
    // Deflate packs at most 1032 bytes into one, so a file cannot hold more rows than that; a
    // tiny file claiming a huge picture is refused before we allocate for it.
    struct stat st {};
    const std::uint64_t channels = png_get_channels(r.png, r.info);
    const std::uint64_t raw = std::uint64_t(s.h) * ((std::uint64_t(s.w) * channels * depth + 7) / 8 + 1);
    if (fstat(fileno(f), &st) == 0 && raw / 1032 > static_cast<std::uint64_t>(st.st_size) + 1024)
        return kTruncated;
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    s.background = ctx ? ctx->background : 0xFFFFFFFFu;
    // Rows are decoded in the layout; reduced or for a region it holds no pixels, only the palette.
    if (!setUpPixels(r, s, depth, type, trns, s.factor == 1 && !region))
        return kTooLarge;
    // Interlaced rows of a region are complete only after the last pass, which needs the whole
    // picture.
    if (region && interlaced)
        return kUnsupportedCompression;
    if (region && !detail::clipArea(region->area, s.w, s.h))
        return kBadArgument;
    if (const std::optional<Status> fast = readFast(r, f, s, pic, region, depth, type, interlace, trns))
        return *fast;
    if (region)
        return readRegion(r, s, *region, pic);
    if (s.factor > 1)
        return interlaced ? readInterlacedReduced(r, s, pic) : readReduced(r, s, pic);
    return readFull(r, s, pic);
}

bool isPng(FILE* f)
{
    png_byte sig[8];
    return std::fread(sig, 1, 8, f) == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

} // namespace

namespace detail {

Status probePng(const char* path, FileInfo& info)
{
    File f = detail::openRead(path);
    if (!f)
        return kCannotOpen;
    // IHDR is always the first chunk: signature, length, "IHDR", then its fields.
    std::uint8_t head[33];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head || png_sig_cmp(head, 0, 8) != 0)
        return kNotRecognized;
    if (std::memcmp(head + 12, "IHDR", 4) != 0)
        return kBadHeader;
    const auto be32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::uint32_t w = be32(head + 16), h = be32(head + 20);
    const int depth = head[24], type = head[25], interlace = head[28];
    if (w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension)
        return kBadHeader;
    int channels = 0;
    const char* kind = "";
    switch (type) {
    case 0:
        channels = 1;
        kind = "gray";
        break;
    case 2:
        channels = 3;
        kind = "RGB";
        break;
    case 3:
        channels = 1;
        kind = "palette";
        break;
    case 4:
        channels = 2;
        kind = "gray + alpha";
        break;
    case 6:
        channels = 4;
        kind = "RGB + alpha";
        break;
    default: return kBadHeader;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return kBadHeader;
    info.name = "PNG";
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    // The depth we deliver: indexed up to 8 bits, true colour otherwise.
    const bool indexed = type == 3 || (type == 0 && depth <= 8);
    info.bits = indexed ? depth : type == 0 ? 8 : 24;
    if (type == 0 && depth == 16)
        info.bits = 8;
    info.colors = info.bits >= 24 ? 16777216 : 1 << info.bits;
    info.description = std::to_string(depth * channels) + "-bit " + kind;
    if (interlace == 1)
        info.description += ", interlaced";
    return kOk;
}

} // namespace detail

static Status readpngfileBody(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx,
                              detail::RegionRequest* region = nullptr)
{
    File f = detail::openRead(path);
    if (!f)
        return kCannotOpen;
    if (!isPng(f.get()))
        return kNotRecognized;
    auto r = std::make_unique<Reader>();
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!r->png)
        return kOutOfMemory;
    r->info = png_create_info_struct(r->png);
    if (!r->info)
        return kOutOfMemory;
    png_set_sig_bytes(r->png, 8);
    Bitmap pic;
    Status status = decode(*r, f.get(), ctx, pic, region);
    const IccProfile icc = r->icc;
    const bool broken = r->profileBroken;
    r.reset();
    if (status != kOk)
        return status;
    detail::correctPicture(icc, ctx, pic);
    pic.colours.profileBroken = pic.colours.profileBroken || broken;
    return detail::deliver(pic, bits, dither, out);
}

void detail::setPngSeekPointPixels(std::int64_t pixels)
{
    const std::lock_guard lock(seekMutex);
    seekPixels = pixels;
    seekHeld.clear();
}

std::size_t detail::pngSeekPointsHeld()
{
    const std::lock_guard lock(seekMutex);
    std::size_t n = 0;
    for (const auto& e : seekHeld)
        n += e.second->size();
    return n;
}

Status detail::readPngRegion(const char* path, RegionRequest& request, Bitmap& out, const ReadContext* ctx)
{
    return readpngfileBody(path, 24, false, out, ctx, &request);
}

Status readpngfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::guarded([&] { return readpngfileBody(path, bits, dither, out, ctx); });
}

namespace {

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    std::vector<png_color> colours;
    ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

Status encode(Writer& wr, FILE* f, bool interlaced, const Bitmap& src)
{
    if (setjmp(png_jmpbuf(wr.png)))
        return std::ferror(f) ? kWriteFailed : kPngError;
    png_init_io(wr.png, f);
    const bool indexed = src.bits != 24;
    png_set_IHDR(wr.png, wr.info, static_cast<png_uint_32>(src.width), static_cast<png_uint_32>(src.height),
                 indexed ? src.bits : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        const std::size_t limit = std::size_t(1) << src.bits;
        const std::size_t count = std::clamp<std::size_t>(src.palette.size(), 1, limit);
        wr.colours.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t c = i < src.palette.size() ? src.palette[i] : 0;
            wr.colours[i] =
                png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
        }
        png_set_PLTE(wr.png, wr.info, wr.colours.data(), static_cast<int>(count));
    }
    // The pixels' profile goes with them (palette and RGB files alike); one libpng finds unfit is
    // left out rather than failing the save.
    if (const IccProfile& icc = src.colours.icc; detail::embeddable(icc)) {
        png_set_benign_errors(wr.png, 1);
        png_set_iCCP(wr.png, wr.info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, icc->data(),
                     static_cast<png_uint_32>(icc->size()));
    }
    png_write_info(wr.png, wr.info);
    wr.rows.resize(static_cast<std::size_t>(src.height));
    for (int y = 0; y < src.height; ++y)
        wr.rows[y] = const_cast<png_bytep>(src.row(y));
    png_write_image(wr.png, wr.rows.data()); // runs the interlace passes itself
    png_write_end(wr.png, nullptr);
    return kOk;
}

} // namespace

// bits 1, 4 and 8 write a palette file, 24 an RGB file; other depths are refused.
static Status writepngfileBody(const char* path, int bits, bool interlaced, bool dither, const Bitmap& bmp)
{
    if (const Status s = detail::checkWritable(bmp); s != kOk)
        return s;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return kBadArgument;
    Bitmap converted;
    Status conversion;
    const Bitmap* src = detail::atDepth(bmp, bits, dither, converted, conversion);
    if (!src)
        return conversion;
    detail::OutputFile out(path);
    if (!out.ok() || !out.stream())
        return out.openFailure();
    auto wr = std::make_unique<Writer>();
    wr->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!wr->png)
        return kOutOfMemory;
    wr->info = png_create_info_struct(wr->png);
    if (!wr->info)
        return kOutOfMemory;
    const Status status = encode(*wr, out.stream(), interlaced, *src);
    wr.reset();
    if (status != kOk)
        return status;
    return out.commit();
}

Status writepngfile(const char* path, int bits, bool interlaced, bool dither, const Bitmap& bmp)
{
    return detail::guarded([&] { return writepngfileBody(path, bits, interlaced, dither, bmp); });
}

} // namespace codec
