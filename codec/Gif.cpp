// GIF on giflib: the codec's probe, a reader of the first frame composed on the logical screen as
// an 8-bit bitmap, and a GIF89a writer. Animation is the GIF panel's business, not the codec's.
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"
#include "codec/Reduce.h"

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

// The file that giflib reads through; it notes when the data ran out before giflib was done.
struct Source {
    FILE* file;
    bool ended = false;
};

int readSource(GifFileType* gif, GifByteType* buffer, int size)
{
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), source->file);
    if (got < static_cast<std::size_t>(size))
        source->ended = true;
    return static_cast<int>(got);
}

bool dataEnded(const GifFileType* gif) { return static_cast<const Source*>(gif->UserData)->ended; }

// Skips the rest of an extension's sub-blocks.
bool skipExtension(GifFileType* gif, GifByteType* ext)
{
    while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
            return false;
    return true;
}

std::vector<std::uint32_t> coloursOf(const ColorMapObject* map)
{
    const int colours = map ? std::min(map->ColorCount, 256) : 0;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(colours));
    for (int i = 0; i < colours; ++i)
        out[i] = colourOf(map->Colors[i]);
    return out;
}

// The first image's table becomes the palette; the clear screen (transparent pixels and the area
// outside the image) takes the transparent index's slot, or one past the table, in the caller's
// background colour.
int clearIndex(int colours, int transparent, int background)
{
    return std::clamp(transparent >= 0 ? transparent : colours < 256 ? colours : background, 0, 255);
}

void startScreen(const ColorMapObject* map, int transparent, int background, std::uint32_t clearColour, Bitmap& pic)
{
    const std::vector<std::uint32_t> colours = coloursOf(map);
    const int count = static_cast<int>(colours.size());
    pic.palette.assign(256, 0xFF000000u);
    std::copy(colours.begin(), colours.end(), pic.palette.begin());
    const int clear = clearIndex(count, transparent, background);
    if (transparent >= 0 || count < 256)
        pic.palette[clear] = clearColour | 0xFF000000u;
    pic.palette.resize(std::max(count, clear + 1));
    std::fill(pic.pixels.begin(), pic.pixels.end(), static_cast<std::uint8_t>(clear));
}

// A logical screen of a size the file could paint.
bool plausibleScreen(const GifFileType* gif, std::uint64_t fileSize)
{
    const int sw = gif->SWidth, sh = gif->SHeight;
    // LZW gives at most about 11000 pixels for one byte of data. A screen far beyond what the
    // file could ever paint is a broken header, not a picture worth hundreds of megabytes.
    constexpr std::uint64_t kAnyScreen = 16u << 20, kPixelsPerByte = 16384;
    return sw > 0 && sh > 0 && std::uint64_t(sw) * sh <= std::max(kAnyScreen, fileSize * kPixelsPerByte);
}

// The logical screen, allocated once its size is one the file could paint. Left as it comes:
// startScreen fills it before any use.
Status allocateScreen(const GifFileType* gif, std::uint64_t fileSize, Bitmap& pic)
{
    if (!plausibleScreen(gif, fileSize))
        return kBadHeader;
    return pic.allocateUninitialized(gif->SWidth, gif->SHeight, 8) ? kOk : kTooLarge;
}

// Reads an extension; a graphic control block becomes the control of the next image. False on
// a read error.
bool readExtension(GifFileType* gif, Control& control)
{
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        control.seen = true;
        control.transparent = (ext[1] & 1) ? ext[4] : -1;
        control.delay = ext[2] | ext[3] << 8;
    }
    return skipExtension(gif, ext);
}

// How far an image's data went.
enum class ImageData { Complete, Cut, BadIndex, Cancelled };

// Reads one image's rows and draws each onto the screen as it arrives, but its transparent
// pixels; only a row is held, so an image that declares far more area than its data paints
// costs no more than the data. Short data gives Cut: the rows that arrived are shown, the rest
// stays clear, as browsers do. An image with a table of its own can bring colours the first
// palette lacks: the screen goes on in true colour then.
ImageData paintImage(GifFileType* gif, const ColorMapObject* map, int colours, bool ownTable, int transparent,
                     const ReadContext* ctx, Bitmap& pic, Status& status)
{
    const GifImageDesc& d = gif->Image;
    const int w = d.Width, h = d.Height;
    if (ownTable && pic.bits == 8) {
        Bitmap wide;
        if (status = ConvertDepth(pic, 24, false, wide); status != kOk)
            return ImageData::Cut;
        pic = std::move(wide);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    std::int64_t read = 0; // rows in file order
    for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass) {
        for (int y = d.Interlace ? start[pass] : 0; y < h; y += d.Interlace ? step[pass] : 1) {
            if (readCancelled(ctx))
                return ImageData::Cancelled;
            if (DGifGetLine(gif, row.data(), w) == GIF_ERROR)
                return ImageData::Cut;
            for (int x = 0; x < w; ++x)
                if (row[x] >= colours)
                    return ImageData::BadIndex;
            readRows(ctx, ++read, h); // the rows in file order, of this image
            const int sy = d.Top + y;
            if (sy < 0 || sy >= pic.height)
                continue;
            std::uint8_t* out = pic.row(sy);
            for (int x = 0; x < w; ++x) {
                const int sx = d.Left + x;
                if (sx < 0 || sx >= pic.width || row[x] == transparent)
                    continue;
                if (pic.bits == 8) {
                    out[sx] = row[x];
                } else {
                    // An index below the transparent one may lie past the table: black, as past
                    // the palette.
                    static constexpr GifColorType kBlack{0, 0, 0};
                    const GifColorType& c = map && row[x] < map->ColorCount ? map->Colors[row[x]] : kBlack;
                    out[3 * sx] = c.Red;
                    out[3 * sx + 1] = c.Green;
                    out[3 * sx + 2] = c.Blue;
                }
            }
        }
    }
    return ImageData::Complete;
}

// The first frame as it is being composed.
struct FirstFrame {
    FirstFrame(GifFileType* g, std::uint32_t bg, Bitmap& p, const ReadContext* c)
        : gif(g), background(bg), pic(p), ctx(c)
    {
    }
    GifFileType* gif;
    std::uint32_t background;
    Bitmap& pic;
    const ReadContext* ctx;
    Control control;
    bool started = false;
    std::vector<std::uint32_t> firstColours;
};

// One image record: it starts the screen, joins the frame, or (covering the whole screen after
// the first) begins the next frame. `finished` says the first frame is complete.
Status addImage(FirstFrame& f, bool& finished)
{
    finished = true;
    GifFileType* gif = f.gif;
    const bool described = DGifGetImageDesc(gif) != GIF_ERROR;
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = described && d.ColorMap ? d.ColorMap : gif->SColorMap;
    const std::vector<std::uint32_t> ownColours = coloursOf(map);
    if (!f.started) {
        startScreen(map, f.control.transparent, gif->SBackGroundColor, f.background, f.pic);
        f.firstColours = ownColours;
        f.started = true;
    } else if (described && d.Left <= 0 && d.Top <= 0 && d.Left + d.Width >= gif->SWidth &&
               d.Top + d.Height >= gif->SHeight) {
        // An image that covers the whole screen starts the next frame, as readers show
        // such files as animations even without control blocks.
        return kOk;
    }
    // An image without data or without area leaves the screen clear; so does one whose
    // description the file cut off, and the picture is cut then.
    if (!described || d.Width <= 0 || d.Height <= 0) {
        f.pic.truncated = f.pic.truncated || (!described && dataEnded(gif));
        return kOk;
    }
    if (!Bitmap::sizeAllowed(d.Width, d.Height, 8))
        return kTooLarge;
    // A pixel index beyond the table (or a table that is missing), or a code the LZW
    // table does not hold, makes no picture.
    const int colours = std::max(static_cast<int>(ownColours.size()), f.control.transparent + 1);
    Status status = kOk;
    const ImageData data =
        paintImage(gif, map, colours, ownColours != f.firstColours, f.control.transparent, f.ctx, f.pic, status);
    if (status != kOk)
        return status;
    if (data == ImageData::Cancelled)
        return kCancelled;
    if (data == ImageData::BadIndex || gif->Error == D_GIF_ERR_IMAGE_DEFECT)
        return kBadData;
    if (data == ImageData::Cut)
        f.pic.truncated = true;
    // Images without a graphic control block join the next one in the same frame.
    finished = f.control.seen;
    f.control = Control{};
    return kOk;
}

// The first frame composed on the logical screen. A file that breaks off after the first image
// has begun gives what was painted.
Status decode(GifFileType* gif, std::uint64_t fileSize, std::uint32_t background, Bitmap& pic, const ReadContext* ctx)
{
    if (const Status status = allocateScreen(gif, fileSize, pic); status != kOk)
        return status;
    FirstFrame frame(gif, background, pic, ctx);
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return frame.started ? kOk : kGifError;
        if (type == TERMINATE_RECORD_TYPE) {
            // A screen without images is a clear screen.
            if (!frame.started)
                startScreen(gif->SColorMap, -1, gif->SBackGroundColor, background, pic);
            return kOk;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif, frame.control))
                return frame.started ? kOk : kGifError;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            bool finished = false;
            const Status status = addImage(frame, finished);
            if (status != kOk || finished)
                return status;
        }
    }
}

// The usual still GIF, one image that fills the screen, reduced for a fit box as its rows come
// (interlaced passes summed for the whole reduced picture). Anything else, or a file this path
// cannot be sure of, sets `whole`: the caller reads it again at full size.
Status decodeReduced(GifFileType* gif, std::uint64_t fileSize, std::uint32_t background, int factor, Bitmap& pic,
                     bool& whole, const ReadContext* ctx)
{
    whole = true;
    if (!plausibleScreen(gif, fileSize))
        return kOk;
    Control control;
    // A first frame that paints nothing is the clear screen, one colour at any size: it is made
    // reduced at once, so that a few bytes declaring a big screen never cost a full one.
    const auto clearScreen = [&](const ColorMapObject* map, int transparent, bool cut) {
        Bitmap layout;
        layout.bits = 8;
        startScreen(map, transparent, gif->SBackGroundColor, background, layout);
        const std::uint32_t colour =
            layout.palette[clearIndex(static_cast<int>(coloursOf(map).size()), transparent, gif->SBackGroundColor)];
        detail::RowReducer rows;
        if (!rows.start(gif->SWidth, gif->SHeight, factor, pic))
            return kTooLarge;
        for (int y = 0; y < pic.height; ++y) {
            std::uint8_t* out = pic.row(y);
            for (int x = 0; x < pic.width; ++x) {
                out[3 * x] = static_cast<std::uint8_t>(colour >> 16);
                out[3 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
                out[3 * x + 2] = static_cast<std::uint8_t>(colour);
            }
        }
        pic.truncated = cut;
        whole = false;
        return kOk;
    };
    GifRecordType type;
    for (;;) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return kOk;
        if (type == TERMINATE_RECORD_TYPE)
            return clearScreen(gif->SColorMap, -1, false);
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (type != EXTENSION_RECORD_TYPE || !readExtension(gif, control))
            return kOk;
    }
    const GifImageDesc& d = gif->Image;
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return clearScreen(gif->SColorMap, control.transparent, dataEnded(gif));
    if (d.Width <= 0 || d.Height <= 0)
        return clearScreen(d.ColorMap ? d.ColorMap : gif->SColorMap, control.transparent, false);
    if (d.Left != 0 || d.Top != 0 || d.Width != gif->SWidth || d.Height != gif->SHeight)
        return kOk;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    const int w = d.Width, h = d.Height;
    Bitmap layout;
    layout.bits = 8;
    startScreen(map, control.transparent, gif->SBackGroundColor, background, layout);
    const int table = static_cast<int>(coloursOf(map).size());
    const int colours = std::max(table, control.transparent + 1);
    detail::RowReducer rows;
    detail::ScatteredReducer passes;
    if (!(d.Interlace ? passes.start(w, h, factor, pic) : rows.start(w, h, factor, pic)))
        return kTooLarge;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
    std::vector<char> done(static_cast<std::size_t>(h), 0);
    const auto add = [&](int y) {
        if (d.Interlace)
            passes.add(y, 0, 1, w, row.data(), 8, layout.palette);
        else
            rows.add(y, row.data(), 8, layout.palette);
    };
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    bool cut = false;
    std::int64_t read = 0; // rows in file order
    for (int pass = 0; pass < (d.Interlace ? 4 : 1) && !cut; ++pass)
        for (int y = d.Interlace ? start[pass] : 0; y < h; y += d.Interlace ? step[pass] : 1) {
            if (readCancelled(ctx)) {
                whole = false; // no second, full read of a picture no longer wanted
                return kCancelled;
            }
            if (DGifGetLine(gif, row.data(), w) == GIF_ERROR) {
                cut = true;
                break;
            }
            for (int x = 0; x < w; ++x)
                if (row[x] >= colours)
                    return kBadData;
            add(y);
            done[static_cast<std::size_t>(y)] = 1;
            readRows(ctx, ++read, h);
        }
    if (gif->Error == D_GIF_ERR_IMAGE_DEFECT)
        return kBadData;
    // Rows the data never reached show the clear screen, as the full picture does.
    std::fill(row.begin(), row.end(),
              static_cast<std::uint8_t>(clearIndex(table, control.transparent, gif->SBackGroundColor)));
    for (int y = 0; y < h; ++y)
        if (!done[static_cast<std::size_t>(y)])
            add(y);
    if (d.Interlace)
        passes.finish();
    else
        rows.finish();
    pic.truncated = cut;
    // The frame is this image alone when a control block closed it, or when what follows is the
    // end or an image that starts the next frame.
    if (!control.seen) {
        for (;;) {
            if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
                break;
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif) == GIF_ERROR || d.Left > 0 || d.Top > 0 || d.Left + d.Width < gif->SWidth ||
                    d.Top + d.Height < gif->SHeight)
                    return kOk;
                break;
            }
            Control ignored;
            if (type != EXTENSION_RECORD_TYPE || !readExtension(gif, ignored))
                return kOk;
        }
    }
    whole = false;
    return kOk;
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
    const std::uint32_t background = ctx ? ctx->background : 0xFFFFFFFFu;
    const int factor = detail::reduceFactor(info.width, info.height, ctx);
    for (const bool reduce : {true, false}) {
        if (reduce && factor == 1)
            continue;
        detail::File file = detail::openRead(path);
        if (!file)
            return kCannotOpen;
        Source source{file.get()};
        int err = 0;
        GifIn gif(DGifOpen(&source, readSource, &err));
        if (!gif)
            return kGifError;
        struct stat st {};
        const std::uint64_t fileSize = fstat(fileno(file.get()), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        Bitmap pic;
        bool whole = false;
        const Status status = reduce ? decodeReduced(gif.get(), fileSize, background, factor, pic, whole, ctx)
                                     : decode(gif.get(), fileSize, background, pic, ctx);
        if (status != kOk)
            return status;
        if (!whole)
            return detail::deliver(pic, bits, dither, out);
    }
    return kGifError; // not reached: the full read always decides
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
    if (const Status s = detail::checkWritable(bmp); s != kOk)
        return s;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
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
