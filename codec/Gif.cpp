// GIF on giflib: the codec's probe, a reader of the first frame composed on the logical screen as
// an 8-bit bitmap, and a GIF89a writer. Animation is the GIF panel's business, not the codec's.
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <sys/stat.h>

namespace codec {
namespace {

struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};
using GifIn = std::unique_ptr<GifFileType, GifCloser>;

std::uint32_t colourOf(const GifColorType& c)
{
    return 0xFF000000u | std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue;
}

struct Control {
    bool seen = false;
    int transparent = -1;
    int delay = 0;
};

// Skips the rest of an extension's sub-blocks.
bool skipExtension(GifFileType* gif, GifByteType* ext)
{
    while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
            return false;
    return true;
}

// Reads one image's indices into a buffer of width * height; done marks the rows that the data
// reached. False when an index lies outside the colour table.
bool readImage(GifFileType* gif, int colours, std::vector<std::uint8_t>& pixels, std::vector<char>& done)
{
    const GifImageDesc& d = gif->Image;
    const int w = d.Width, h = d.Height;
    pixels.assign(static_cast<std::size_t>(w) * h, 0);
    done.assign(static_cast<std::size_t>(h), 0);
    std::vector<int> order;
    order.reserve(h);
    if (d.Interlace) {
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < h; y += step[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    for (int y : order) {
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
        // Short data: the rows that arrived are shown, the rest stays clear, as browsers do.
        if (DGifGetLine(gif, row, w) == GIF_ERROR)
            break;
        for (int x = 0; x < w; ++x)
            if (row[x] >= colours)
                return false;
        done[y] = 1;
    }
    return true;
}

// The first image's table becomes the palette; the clear screen (transparent pixels and the area
// outside the image) takes the transparent index's slot, or one past the table, in the caller's
// background colour.
void startScreen(const ColorMapObject* map, int transparent, int background, std::uint32_t clearColour, Bitmap& pic)
{
    const int colours = map ? std::min(map->ColorCount, 256) : 0;
    pic.palette.assign(256, 0xFF000000u);
    for (int i = 0; i < colours; ++i)
        pic.palette[i] = colourOf(map->Colors[i]);
    int clear = transparent >= 0 ? transparent : colours < 256 ? colours : background;
    clear = std::clamp(clear, 0, 255);
    if (transparent >= 0 || colours < 256)
        pic.palette[clear] = clearColour | 0xFF000000u;
    pic.palette.resize(std::max(colours, clear + 1));
    std::fill(pic.pixels.begin(), pic.pixels.end(), static_cast<std::uint8_t>(clear));
}

Status decode(GifFileType* gif, std::uint64_t fileSize, std::uint32_t background, Bitmap& pic)
{
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0)
        return kBadHeader;
    // LZW gives at most about 11000 pixels for one byte of data. A screen far beyond what the
    // file could ever paint is a broken header, not a picture worth hundreds of megabytes.
    constexpr std::uint64_t kAnyScreen = 16u << 20, kPixelsPerByte = 16384;
    if (std::uint64_t(sw) * sh > std::max(kAnyScreen, fileSize * kPixelsPerByte))
        return kBadHeader;
    if (!pic.allocate(sw, sh, 8))
        return kTooLarge;
    Control control;
    bool started = false;
    std::vector<std::uint32_t> firstColours;
    std::vector<std::uint8_t> pixels;
    std::vector<char> done;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return started ? kOk : kGifError;
        if (type == TERMINATE_RECORD_TYPE) {
            // A screen without images is a clear screen.
            if (!started)
                startScreen(gif->SColorMap, -1, gif->SBackGroundColor, background, pic);
            return kOk;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return started ? kOk : kGifError;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                control.seen = true;
                control.transparent = (ext[1] & 1) ? ext[4] : -1;
                control.delay = ext[2] | ext[3] << 8;
            }
            if (!skipExtension(gif, ext))
                return started ? kOk : kGifError;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        const bool described = DGifGetImageDesc(gif) != GIF_ERROR;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = described && d.ColorMap ? d.ColorMap : gif->SColorMap;
        const int colours = map ? std::min(map->ColorCount, 256) : 0;
        std::vector<std::uint32_t> ownColours(static_cast<std::size_t>(colours));
        for (int i = 0; i < colours; ++i)
            ownColours[i] = colourOf(map->Colors[i]);
        if (!started) {
            startScreen(map, control.transparent, gif->SBackGroundColor, background, pic);
            firstColours = ownColours;
            started = true;
        } else if (described && d.Left <= 0 && d.Top <= 0 && d.Left + d.Width >= sw && d.Top + d.Height >= sh) {
            // An image that covers the whole screen starts the next frame, as readers show
            // such files as animations even without control blocks.
            return kOk;
        }
        // An image without data or without area leaves the screen clear.
        if (!described || d.Width <= 0 || d.Height <= 0)
            return kOk;
        if (!Bitmap::sizeAllowed(d.Width, d.Height, 8))
            return kTooLarge;
        // A pixel index beyond the table (or a table that is missing), or a code the LZW
        // table does not hold, makes no picture.
        if (!readImage(gif, std::max(colours, control.transparent + 1), pixels, done) ||
            gif->Error == D_GIF_ERR_IMAGE_DEFECT)
            return kBadData;
        // A later image of the first frame with a table of its own can bring colours the first
        // palette lacks: the screen goes on in true colour.
        if (ownColours != firstColours && pic.bits == 8) {
            Bitmap wide;
            const Status status = ConvertDepth(pic, 24, false, wide);
            if (status != kOk)
                return status;
            pic = std::move(wide);
        }
        for (int y = 0; y < d.Height; ++y) {
            const int sy = d.Top + y;
            if (!done[y] || sy < 0 || sy >= sh)
                continue;
            const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y) * d.Width;
            std::uint8_t* out = pic.row(sy);
            for (int x = 0; x < d.Width; ++x) {
                const int sx = d.Left + x;
                if (sx < 0 || sx >= sw || in[x] == control.transparent)
                    continue;
                if (pic.bits == 8) {
                    out[sx] = in[x];
                } else {
                    const GifColorType& c = map->Colors[in[x]];
                    out[3 * sx] = c.Red;
                    out[3 * sx + 1] = c.Green;
                    out[3 * sx + 2] = c.Blue;
                }
            }
        }
        // Images without a graphic control block join the next one in the same frame.
        if (control.seen)
            return kOk;
        control = Control{};
    }
}

} // namespace

namespace detail {

Status probeGif(const char* path, FileInfo& info)
{
    File f = openRead(path);
    if (!f)
        return kCannotOpen;
    unsigned char h[13];
    if (std::fread(h, 1, sizeof h, f.get()) != sizeof h)
        return std::memcmp(h, "GIF", 3) == 0 ? kTruncated : kNotRecognized;
    if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0)
        return kNotRecognized;
    info.name = "GIF";
    info.width = h[6] | h[7] << 8;
    info.height = h[8] | h[9] << 8;
    info.bits = (h[10] & 0x80) ? (h[10] & 7) + 1 : 8;
    info.colors = 1 << info.bits;
    info.description.assign(reinterpret_cast<const char*>(h), 6);
    return kOk;
}

} // namespace detail

static Status readgiffileBody(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    if (!path)
        return kCannotOpen;
    FileInfo info;
    const Status probed = detail::probeGif(path, info);
    if (probed != kOk)
        return probed;
    int err = 0;
    GifIn gif(DGifOpenFileName(path, &err));
    if (!gif)
        return err == D_GIF_ERR_OPEN_FAILED ? kCannotOpen : kGifError;
    struct stat st {};
    const std::uint64_t fileSize = stat(path, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    Bitmap pic;
    Status status = decode(gif.get(), fileSize, ctx ? ctx->background : 0xFFFFFFFFu, pic);
    if (status != kOk)
        return status;
    return detail::deliver(pic, bits, dither, out);
}

Status readgiffile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::guarded([&] { return readgiffileBody(path, bits, dither, out, ctx); });
}

namespace {

Status encode(GifFileType* gif, const Bitmap& src)
{
    const int depth = src.bits;
    ColorMapObject* map = GifMakeMapObject(1 << depth, nullptr);
    if (!map)
        return kOutOfMemory;
    for (int i = 0; i < map->ColorCount; ++i) {
        const std::uint32_t c = i < static_cast<int>(src.palette.size()) ? src.palette[i] : 0;
        map->Colors[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                      static_cast<GifByteType>(c)};
    }
    EGifSetGifVersion(gif, true);
    const bool screen = EGifPutScreenDesc(gif, src.width, src.height, depth, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!screen || EGifPutImageDesc(gif, 0, 0, src.width, src.height, false, nullptr) == GIF_ERROR)
        return gif->Error == E_GIF_ERR_WRITE_FAILED ? kWriteFailed : kGifError;
    std::vector<GifPixelType> line(static_cast<std::size_t>(src.width));
    for (int y = 0; y < src.height; ++y) {
        const std::uint8_t* in = src.row(y);
        for (int x = 0; x < src.width; ++x) {
            if (depth == 8)
                line[x] = in[x];
            else if (depth == 4)
                line[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
            else
                line[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        }
        if (EGifPutLine(gif, line.data(), src.width) == GIF_ERROR)
            return kWriteFailed;
    }
    return kOk;
}

} // namespace

// bits 8 and 4 as the conversion asks (1 also, for black and white); 24 is quantized to 8.
static Status writegiffileBody(const char* path, int bits, bool dither, const Bitmap& bmp)
{
    if (bmp.empty() || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return kBadArgument;
    if (bmp.width > 65535 || bmp.height > 65535)
        return kTooLarge;
    if (bits == 24)
        bits = 8;
    Bitmap converted;
    Status conversion;
    const Bitmap* src = detail::atDepth(bmp, bits, dither, converted, conversion);
    if (!src)
        return conversion;
    detail::OutputFile out(path);
    if (!out.ok())
        return out.openFailure();
    int err = 0;
    GifFileType* gif = EGifOpenFileName(out.writePath().c_str(), false, &err);
    if (!gif)
        return kCannotCreate;
    const Status status = encode(gif, *src);
    const bool closed = EGifCloseFile(gif, &err) != GIF_ERROR;
    if (status != kOk)
        return status;
    if (!closed)
        return kWriteFailed;
    return out.commit();
}

Status writegiffile(const char* path, int bits, bool dither, const Bitmap& bmp)
{
    return detail::guarded([&] { return writegiffileBody(path, bits, dither, bmp); });
}

} // namespace codec
