// AVIF on libavif: the primary picture (the first of a sequence), converted to 8 bits per channel,
// to the screen's colours (sRGB unless told otherwise) by its ICC profile or its colour code points, and composed on the background. AV1 has no cheap reduced decode, so the fit box is ignored.
#include "codec/Colour.h"
#include "codec/Container.h"
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <avif/avif.h>

namespace codec {
namespace {

int threadCount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

struct DecoderDeleter {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using AvifDecoder = std::unique_ptr<avifDecoder, DecoderDeleter>;

bool isAvif(const std::uint8_t* data, std::size_t size)
{
    return detail::hasBrand(data, size, "avif") || detail::hasBrand(data, size, "avis");
}

Status statusOf(avifResult r)
{
    switch (r) {
    case AVIF_RESULT_OK: return kOk;
    case AVIF_RESULT_TRUNCATED_DATA: return kTruncated;
    case AVIF_RESULT_OUT_OF_MEMORY: return kOutOfMemory;
    case AVIF_RESULT_INVALID_FTYP:
    case AVIF_RESULT_BMFF_PARSE_FAILED:
    case AVIF_RESULT_NO_CONTENT:
    case AVIF_RESULT_NO_AV1_ITEMS_FOUND: return kBadHeader;
    case AVIF_RESULT_NO_CODEC_AVAILABLE: return kUnsupportedCompression;
    default: return kBadData;
    }
}

// A decoder parsed over the bytes, with our size limits; null with the status on failure.
AvifDecoder parse(const std::uint8_t* data, std::size_t size, Status& status)
{
    AvifDecoder d(avifDecoderCreate());
    if (!d) {
        status = kOutOfMemory;
        return nullptr;
    }
    d->maxThreads = threadCount(); // dav1d's threads
    d->imageSizeLimit = static_cast<std::uint32_t>(kMaxPixels);
    d->imageDimensionLimit = kMaxDimension;
    d->ignoreExif = AVIF_TRUE;
    d->ignoreXMP = AVIF_TRUE;
    status = statusOf(avifDecoderSetIOMemory(d.get(), data, size));
    if (status == kOk)
        status = statusOf(avifDecoderParse(d.get()));
    if (status != kOk)
        return nullptr;
    return d;
}

// What takes each band of converted rows: rows (laid out as the RGB image's), the first row's
// number and the count; false when it failed.
using BandSink = std::function<bool(const std::uint8_t*, std::uint32_t, std::uint32_t)>;

// libavif 0.11 turns YUV into RGB on one thread, which costs as much as the decode that dav1d
// spreads over all of them. So each strip of rows goes to a thread of its own, through a view of
// the picture's rows. 4:2:0 chroma is upsampled from the chroma rows on either side: such a
// strip converts with two rows more at each end, into rows of its own, and keeps the inner
// ones, so that every row comes out exactly as from the whole picture. With a sink, the rows go
// in bands of a few hundred through such rows of its own to the sink, and rgb.pixels is unused.
Status yuvToRgb(const avifImage* image, avifRGBImage& rgb, const BandSink& sink = {})
{
    const std::uint32_t h = image->height;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Under the fuzzer's coverage counters, which all threads would share, one thread is faster.
    const std::uint32_t strips = 1;
#else
    const std::uint32_t strips = std::clamp<std::uint32_t>(h / 128, 1, std::uint32_t(threadCount()));
#endif
    if (strips <= 1 && !sink)
        return statusOf(avifImageYUVToRGB(image, &rgb));
    const bool vertical = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420;
    const std::uint32_t context = vertical ? 2 : 0;
    const std::uint32_t step = ((h + strips - 1) / strips + 1) & ~1u; // even: whole chroma rows
    const std::uint32_t band = sink ? 256 : step;
    std::vector<avifResult> results(strips, AVIF_RESULT_OK);
    // Rows [y0, y1) through a view of [from, to); into rgb's own rows when no copy is needed.
    const auto convert = [&](std::uint32_t y0, std::uint32_t y1, std::vector<std::uint8_t>& own) -> avifResult {
        const std::uint32_t from = y0 >= context ? y0 - context : 0, to = std::min(h, y1 + context);
        avifImage view = *image; // shares the planes, owns nothing
        view.height = to - from;
        view.imageOwnsYUVPlanes = AVIF_FALSE;
        view.imageOwnsAlphaPlane = AVIF_FALSE;
        for (int p = 0; p < AVIF_PLANE_COUNT_YUV; ++p)
            if (image->yuvPlanes[p])
                view.yuvPlanes[p] =
                    image->yuvPlanes[p] + std::size_t(from >> (p && vertical ? 1 : 0)) * image->yuvRowBytes[p];
        if (image->alphaPlane)
            view.alphaPlane = image->alphaPlane + std::size_t(from) * image->alphaRowBytes;
        avifRGBImage part = rgb;
        part.height = view.height;
        const bool copy = context || sink;
        if (copy) {
            own.resize(std::size_t(band + 2 * context) * rgb.rowBytes);
            part.pixels = own.data();
        } else {
            part.pixels = rgb.pixels + std::size_t(from) * rgb.rowBytes;
        }
        if (const avifResult r = avifImageYUVToRGB(&view, &part); r != AVIF_RESULT_OK)
            return r;
        const std::uint8_t* inner = own.data() + std::size_t(y0 - from) * rgb.rowBytes;
        if (sink)
            return sink(inner, y0, y1 - y0) ? AVIF_RESULT_OK : AVIF_RESULT_UNKNOWN_ERROR;
        if (copy)
            std::copy_n(inner, std::size_t(y1 - y0) * rgb.rowBytes, rgb.pixels + std::size_t(y0) * rgb.rowBytes);
        return AVIF_RESULT_OK;
    };
    const auto strip = [&](std::uint32_t s) {
        std::vector<std::uint8_t> own;
        try { // nothing may leave a worker's thread
            for (std::uint32_t y = s * step; y < std::min(h, (s + 1) * step) && results[s] == AVIF_RESULT_OK; y += band)
                results[s] = convert(y, std::min({h, y + band, (s + 1) * step}), own);
        } catch (...) {
            results[s] = AVIF_RESULT_OUT_OF_MEMORY;
        }
    };
    std::vector<std::thread> workers;
    std::uint32_t started = 1;
    try {
        workers.reserve(strips - 1);
        for (; started < strips; ++started)
            workers.emplace_back(strip, started);
    } catch (...) {
        // No more threads to be had: the strips left convert here.
    }
    strip(0);
    for (std::uint32_t s = started; s < strips; ++s)
        strip(s);
    for (std::thread& t : workers)
        t.join();
    for (avifResult r : results)
        if (r != AVIF_RESULT_OK)
            return statusOf(r);
    return kOk;
}

const char* subsampling(avifPixelFormat f)
{
    switch (f) {
    case AVIF_PIXEL_FORMAT_YUV444: return "4:4:4";
    case AVIF_PIXEL_FORMAT_YUV422: return "4:2:2";
    case AVIF_PIXEL_FORMAT_YUV420: return "4:2:0";
    case AVIF_PIXEL_FORMAT_YUV400: return "monochrome";
    default: return "";
    }
}

} // namespace

namespace detail {

Status describeAvif(const std::uint8_t* data, std::size_t size, FileInfo& info)
{
    if (!isAvif(data, size))
        return kNotRecognized;
    Status status = kOk;
    AvifDecoder d = parse(data, size, status);
    if (!d)
        return status;
    const avifImage* image = d->image;
    if (image->width == 0 || image->height == 0)
        return kBadHeader;
    info.name = "AVIF";
    info.width = static_cast<int>(image->width);
    info.height = static_cast<int>(image->height);
    // Monochrome without alpha reads as 8-bit gray, as a gray PNG does.
    const bool gray = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && !d->alphaPresent;
    info.bits = gray ? 8 : 24;
    info.colors = gray ? 256 : 16777216;
    info.description = std::to_string(image->depth) + "-bit";
    if (const char* s = subsampling(image->yuvFormat); *s)
        info.description += std::string(", ") + s;
    if (d->alphaPresent)
        info.description += ", alpha";
    if (d->imageCount > 1)
        info.description += ", " + std::to_string(d->imageCount) + " images";
    return kOk;
}

Status decodeAvif(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    if (!isAvif(data, size))
        return kNotRecognized;
    Status status = kOk;
    AvifDecoder d = parse(data, size, status);
    if (!d)
        return status;
    if (const Status s = statusOf(avifDecoderNextImage(d.get())); s != kOk)
        return s;
    avifImage* image = d->image;
    const int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
    if (!Bitmap::sizeAllowed(w, h, 24))
        return kTooLarge;
    Bitmap pic;
    if (!pic.allocateUninitialized(w, h, 24))
        return kTooLarge;
    const bool alpha = image->alphaPlane != nullptr;
    PixelBuffer rgba;
    std::uint8_t* target = pic.pixels.data();
    std::size_t targetStride = pic.stride;
    if (alpha) {
        rgba.resize(std::size_t(w) * h * 4);
        target = rgba.data();
        targetStride = std::size_t(w) * 4;
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    // Colours given by code points other than sRGB's are decoded at 16 bits, so that the
    // transform (PQ above all) has the precision it needs, and then turned into the screen's
    // colours (unless colour management is off: the pixels then stay as stored).
    const int primaries = image->colorPrimaries, transfer = image->transferCharacteristics;
    if (!image->icc.size && (!ctx || ctx->colourManaged) && !cicpIsSrgb(primaries, transfer) &&
        cicpSupported(primaries, transfer)) {
        CicpConversion conversion;
        if (!conversion.prepare(primaries, transfer, 65535, ctx))
            return kBadData;
        pic.colours.icc = conversion.target();
        pic.colours.corrected = true;
        const std::size_t channels = alpha ? 4 : 3;
        rgb.depth = 16;
        rgb.pixels = nullptr; // the bands go through rows of their own
        rgb.rowBytes = static_cast<std::uint32_t>(std::size_t(w) * channels * 2);
        const BandSink intoSrgb = [&](const std::uint8_t* rows, std::uint32_t first, std::uint32_t count) {
            conversion.apply(reinterpret_cast<const std::uint16_t*>(rows), std::size_t(w) * channels,
                             target + std::size_t(first) * targetStride, targetStride, w, int(count), alpha);
            return true;
        };
        if (const Status s = yuvToRgb(image, rgb, intoSrgb); s != kOk)
            return s;
    } else {
        rgb.depth = 8;
        rgb.pixels = target;
        rgb.rowBytes = static_cast<std::uint32_t>(targetStride);
        if (const Status s = yuvToRgb(image, rgb); s != kOk)
            return s;
        if (image->icc.size)
            toScreen(ctx, image->icc.data, image->icc.size, rgb.pixels, w, h, rgb.rowBytes, alpha, pic.colours);
    }
    if (alpha)
        for (int y = 0; y < h; ++y)
            composeRgba(rgba.data() + std::size_t(y) * w * 4, pic.row(y), w, backgroundOf(ctx));
    else if (image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400)
        return grayFromRgb(pic, out);
    out = std::move(pic);
    return kOk;
}

Status probeAvif(const char* path, FileInfo& info) { return describeFile(describeAvif, path, info); }

} // namespace detail

Status readaviffile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeAvif, path, bits, dither, out, ctx);
}

} // namespace codec
