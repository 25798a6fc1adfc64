// HEIC and HEIF on libheif (linked dynamically: it is LGPL): the primary picture, turned as the
// file says, at 8 bits per channel (8-bit gray for monochrome ones), in the screen's colours (sRGB unless told otherwise) by its ICC profile or nclx code points, alpha composed on the background.
// The probe counts the file's top-level pictures. For a fit box a stored thumbnail that still
// covers it is decoded instead of the picture: the only reduced decode HEVC offers cheaply.
#include "codec/Colour.h"
#include "codec/Container.h"
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace codec {
namespace {

constexpr int kHeifMaxSide = 16384; // its square is kMaxPixels
static_assert(std::int64_t(kHeifMaxSide) * kHeifMaxSide <= kMaxPixels);

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

Status statusOf(const heif_error& e)
{
    switch (e.code) {
    case heif_error_Ok: return kOk;
    case heif_error_Invalid_input: return e.subcode == heif_suberror_End_of_data ? kTruncated : kBadData;
    case heif_error_Unsupported_filetype: return kNotRecognized;
    case heif_error_Unsupported_feature: return kUnsupportedCompression;
    case heif_error_Memory_allocation_error: return kOutOfMemory;
    default: return kBadData;
    }
}

// AVIF is HEIF too, yet has its own reader (and kind); it is left to that one.
bool isHeif(const std::uint8_t* data, std::size_t size)
{
    if (size < 12 || size > std::size_t(INT32_MAX))
        return false;
    if (detail::hasBrand(data, size, "avif") || detail::hasBrand(data, size, "avis"))
        return false;
    // Every HEIF file opens with its ftyp box; other files are told apart without loading libheif.
    if (std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const heif_filetype_result r = heif_check_filetype(data, static_cast<int>(size));
    return r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported;
}

// "HEIC" for HEVC files, "HEIF" for the other codings in the container.
const char* nameOf(const std::uint8_t* data, std::size_t size)
{
    switch (heif_main_brand(data, static_cast<int>(size))) {
    case heif_heic:
    case heif_heix:
    case heif_hevc:
    case heif_hevx:
    case heif_heim:
    case heif_heis:
    case heif_hevm:
    case heif_hevs: return "HEIC";
    default: return "HEIF";
    }
}

Status open(const std::uint8_t* data, std::size_t size, Context& ctx, Handle& primary)
{
    if (!isHeif(data, size))
        return kNotRecognized;
    ctx.reset(heif_context_alloc());
    if (!ctx)
        return kOutOfMemory;
    // libheif sizes a grid picture by the grid's own header, not by the size the file declares
    // for the picture, so our check of the declared size cannot guard the allocation: a tiny
    // file could make it ask for gigabytes. Its own limit, on each side, keeps every picture
    // within our pixel limit.
    heif_context_set_maximum_image_size_limit(ctx.get(), kHeifMaxSide);
    if (const Status s = statusOf(heif_context_read_from_memory_without_copy(ctx.get(), data, size, nullptr)); s != kOk)
        return s;
    heif_image_handle* h = nullptr;
    if (const Status s = statusOf(heif_context_get_primary_image_handle(ctx.get(), &h)); s != kOk)
        return s;
    primary.reset(h);
    return kOk;
}

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The child boxes of [begin, end): calls found(type, payload, payloadSize) for each whole one.
template <class Found> void forEachBox(const std::uint8_t* begin, const std::uint8_t* end, Found found)
{
    while (end - begin >= 8) {
        std::uint64_t size = be32(begin);
        std::size_t header = 8;
        if (size == 1 && end - begin >= 16) {
            size = std::uint64_t(be32(begin + 8)) << 32 | be32(begin + 12);
            header = 16;
        } else if (size == 0) {
            size = std::uint64_t(end - begin);
        }
        if (size < header || size > std::uint64_t(end - begin))
            return;
        found(begin + 4, begin + header, std::size_t(size - header));
        begin += size;
    }
}

// libheif 1.15 tells no chroma format, so a monochrome HEVC picture is found in its coding
// configurations (meta / iprp / ipco / hvcC, chroma_format_idc 0): true when there is one and
// every one of them is monochrome.
bool monochromeHevc(const std::uint8_t* data, std::size_t size)
{
    int mono = 0, colour = 0;
    const auto is = [](const std::uint8_t* type, const char* name) { return std::equal(type, type + 4, name); };
    forEachBox(data, data + size, [&](const std::uint8_t* type, const std::uint8_t* meta, std::size_t metaSize) {
        if (!is(type, "meta") || metaSize < 4)
            return;
        forEachBox(meta + 4, meta + metaSize, [&](const std::uint8_t* t, const std::uint8_t* iprp, std::size_t n) {
            if (!is(t, "iprp"))
                return;
            forEachBox(iprp, iprp + n, [&](const std::uint8_t* t2, const std::uint8_t* ipco, std::size_t m) {
                if (!is(t2, "ipco"))
                    return;
                forEachBox(ipco, ipco + m, [&](const std::uint8_t* t3, const std::uint8_t* hvcc, std::size_t k) {
                    if (is(t3, "hvcC") && k > 16)
                        ++((hvcc[16] & 3) == 0 ? mono : colour);
                });
            });
        });
    });
    return mono > 0 && colour == 0;
}

// A thumbnail of the primary picture that covers the fit box, when the file stores one.
Handle coveringThumbnail(heif_image_handle* primary, const ReadContext* ctx)
{
    int w = 0, h = 0;
    const int fullW = heif_image_handle_get_width(primary), fullH = heif_image_handle_get_height(primary);
    if (!detail::reducedSize(fullW, fullH, ctx, w, h))
        return nullptr;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return nullptr;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (heif_item_id id : ids) {
        heif_image_handle* t = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &t).code != heif_error_Ok)
            continue;
        Handle thumb(t);
        const int tw = heif_image_handle_get_width(t), th = heif_image_handle_get_height(t);
        if (tw < w || th < h)
            continue;
        if (!best || tw < heif_image_handle_get_width(best.get()))
            best = std::move(thumb);
    }
    return best;
}

} // namespace

namespace detail {

Status describeHeif(const std::uint8_t* data, std::size_t size, FileInfo& info)
{
    Context ctx;
    Handle primary;
    if (const Status s = open(data, size, ctx, primary); s != kOk)
        return s;
    const int w = heif_image_handle_get_width(primary.get()), h = heif_image_handle_get_height(primary.get());
    if (w <= 0 || h <= 0)
        return kBadHeader;
    info.name = nameOf(data, size);
    info.width = w;
    info.height = h;
    // Monochrome without alpha reads as 8-bit gray, as a gray PNG does.
    const bool gray = !heif_image_handle_has_alpha_channel(primary.get()) && monochromeHevc(data, size);
    info.bits = gray ? 8 : 24;
    info.colors = gray ? 256 : 16777216;
    const int depth = heif_image_handle_get_luma_bits_per_pixel(primary.get());
    info.description = depth > 0 ? std::to_string(depth) + "-bit" : std::string();
    const auto add = [&](const std::string& fact) {
        info.description += (info.description.empty() ? "" : ", ") + fact;
    };
    if (heif_image_handle_has_alpha_channel(primary.get()))
        add("alpha");
    const int images = heif_context_get_number_of_top_level_images(ctx.get());
    if (images > 1)
        add(std::to_string(images) + " images");
    return kOk;
}

Status decodeHeif(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    Context context;
    Handle primary;
    if (const Status s = open(data, size, context, primary); s != kOk)
        return s;
    const int fullW = heif_image_handle_get_width(primary.get()), fullH = heif_image_handle_get_height(primary.get());
    if (!Bitmap::sizeAllowed(fullW, fullH, 24))
        return kTooLarge;
    Handle thumb = coveringThumbnail(primary.get(), ctx);
    heif_image_handle* source = thumb ? thumb.get() : primary.get();
    const bool alpha = heif_image_handle_has_alpha_channel(source) != 0;
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        return kOutOfMemory;
    // The colours: an ICC profile, else the nclx code points, which libheif reports apart.
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(primary.get());
    const bool icc = profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC;
    int primaries = 2, transfer = 2;
    if (heif_color_profile_nclx* nclx = nullptr;
        !icc && heif_image_handle_get_nclx_color_profile(primary.get(), &nclx).code == heif_error_Ok && nclx) {
        primaries = nclx->color_primaries;
        transfer = nclx->transfer_characteristics;
        heif_nclx_color_profile_free(nclx);
    }
    // Turned into the screen's colours unless colour management is off, which leaves the pixels
    // as stored.
    const bool cicp =
        !icc && (!ctx || ctx->colourManaged) && !cicpIsSrgb(primaries, transfer) && cicpSupported(primaries, transfer);
    // Deeper pictures in such colours are decoded at their depth, for the precision PQ needs.
    const int depth = heif_image_handle_get_luma_bits_per_pixel(source);
    const bool wide = cicp && depth > 8 && depth <= 16;
    options->convert_hdr_to_8bit = wide ? 0 : 1;
    const heif_chroma chroma = wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    if (const Status s = statusOf(heif_decode_image(source, &raw, heif_colorspace_RGB, chroma, options.get()));
        s != kOk)
        return s;
    Image image(raw);
    const int w = heif_image_get_width(raw, heif_channel_interleaved);
    const int h = heif_image_get_height(raw, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
    const int bits = heif_image_get_bits_per_pixel_range(raw, heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || stride <= 0 || (wide ? bits != depth : bits != 8))
        return kBadData;
    Bitmap pic;
    if (!pic.allocateUninitialized(w, h, 24))
        return kTooLarge;
    PixelBuffer converted;
    if (cicp) {
        // To 16-bit samples (little-endian rows from libheif, or the 8-bit ones widened), then
        // through the transform into 8-bit rows in the screen's colours of the same layout.
        const std::size_t channels = alpha ? 4 : 3, samples = std::size_t(w) * channels;
        std::vector<std::uint16_t> in(samples * std::size_t(h));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = plane + std::size_t(y) * static_cast<std::size_t>(stride);
            std::uint16_t* dst = in.data() + std::size_t(y) * samples;
            for (std::size_t i = 0; i < samples; ++i)
                dst[i] = wide ? std::uint16_t(src[2 * i] | src[2 * i + 1] << 8) : src[i];
        }
        converted.resize(samples * std::size_t(h));
        if (!cicpToScreen(ctx, primaries, transfer, in.data(), samples, wide ? (1 << depth) - 1 : 255, converted.data(),
                          samples, w, h, alpha, pic.colours))
            return kBadData;
        plane = converted.data();
        stride = static_cast<int>(samples);
    } else if (icc) {
        // The profile is the picture's; heif_image_get_plane gives rows we may change.
        std::vector<std::uint8_t> profileData(heif_image_handle_get_raw_color_profile_size(primary.get()));
        std::uint8_t* rows = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
        if (!profileData.empty() && rows &&
            heif_image_handle_get_raw_color_profile(primary.get(), profileData.data()).code == heif_error_Ok)
            toScreen(ctx, profileData.data(), profileData.size(), rows, w, h, static_cast<std::size_t>(stride), alpha,
                     pic.colours);
        plane = rows ? rows : plane;
    }
    const std::uint32_t background = backgroundOf(ctx);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = plane + std::size_t(y) * static_cast<std::size_t>(stride);
        if (alpha)
            composeRgba(src, pic.row(y), w, background);
        else
            std::copy(src, src + std::size_t(w) * 3, pic.row(y));
    }
    if (thumb) {
        // Both sizes are as the file turns its pictures.
        pic.fullWidth = fullW;
        pic.fullHeight = fullH;
    }
    if (!alpha && monochromeHevc(data, size))
        return grayFromRgb(pic, out);
    out = std::move(pic);
    return kOk;
}

Status probeHeif(const char* path, FileInfo& info) { return describeFile(describeHeif, path, info); }

} // namespace detail

Status readheiffile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeHeif, path, bits, dither, out, ctx);
}

} // namespace codec
