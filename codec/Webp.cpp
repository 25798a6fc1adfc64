// WebP on libwebp, in sRGB by the file's ICC profile. A still picture decodes incrementally, so a file that ends early still gives
// the rows it holds (flagged truncated), a cancel stops it part-way and its rows are counted; the
// decoder's own scaling serves the fit box. An
// animation gives its first frame composed on its canvas, and the probe counts its frames.
#include "codec/Animation.h"
#include "codec/Colour.h"
#include "codec/Container.h"
#include "codec/Decoders.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

namespace codec {
namespace {

bool isWebp(const std::uint8_t* data, std::size_t size)
{
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
struct IdecDeleter {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

// The picture's ICC profile, when the file carries one (only the extended format can).
void iccToSrgb(const std::uint8_t* data, std::size_t size, std::uint8_t* pixels, int width, int rows,
               std::size_t stride, bool alpha, const ReadContext* ctx = nullptr, PixelColours* colours = nullptr)
{
    const WebPData input{data, size};
    WebPDemuxState state;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&input, &state));
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
        PixelColours ignored;
        detail::toScreen(ctx, chunk.chunk.bytes, chunk.chunk.size, pixels, width, rows, stride, alpha,
                         colours ? *colours : ignored);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
}

const char* compressionName(int format) { return format == 1 ? "lossy" : format == 2 ? "lossless" : "mixed"; }

Status firstFrame(const std::uint8_t* data, std::size_t size, Bitmap& pic, std::uint32_t background,
                  const ReadContext* ctx)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return kUnknownError;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData input{data, size};
    std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&input, &options));
    if (!dec)
        return kBadData;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info))
        return kBadData;
    const int w = static_cast<int>(info.canvas_width), h = static_cast<int>(info.canvas_height);
    if (!Bitmap::sizeAllowed(w, h, 24))
        return kTooLarge;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &canvas, &timestamp) || !canvas)
        return kBadData;
    if (!pic.allocateUninitialized(w, h, 24))
        return kTooLarge;
    if (const std::size_t used = std::size_t(w) * 3; std::size_t(pic.stride) > used)
        for (int y = 0; y < h; ++y)
            std::memset(pic.row(y) + used, 0, std::size_t(pic.stride) - used); // the rows' padding stays clear
    iccToSrgb(data, size, canvas, w, h, std::size_t(w) * 4, true, ctx, &pic.colours);
    for (int y = 0; y < h; ++y)
        detail::composeRgba(canvas + std::size_t(y) * w * 4, pic.row(y), w, background);
    return kOk;
}

} // namespace

namespace detail {

Status describeWebp(const std::uint8_t* data, std::size_t size, FileInfo& info)
{
    if (!isWebp(data, size))
        return kNotRecognized;
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        return kTruncated;
    if (status != VP8_STATUS_OK)
        return kBadHeader;
    int width = features.width, height = features.height, format = features.format, frames = 1;
    if (features.has_animation) {
        const WebPData input{data, size};
        WebPDemuxState state;
        std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&input, &state));
        if (!demux)
            return kBadHeader;
        width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
        height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
        frames = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
        WebPIterator frame;
        if (WebPDemuxGetFrame(demux.get(), 1, &frame)) {
            WebPBitstreamFeatures first;
            if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &first) == VP8_STATUS_OK)
                format = first.format;
            WebPDemuxReleaseIterator(&frame);
        }
    }
    if (width <= 0 || height <= 0)
        return kBadHeader;
    info.name = "WebP";
    info.width = width;
    info.height = height;
    info.bits = 24;
    info.colors = 16777216;
    info.description = compressionName(format);
    if (features.has_alpha)
        info.description += ", alpha";
    if (features.has_animation)
        info.description += ", " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    return kOk;
}

Status decodeWebp(const std::uint8_t* data, std::size_t size, Bitmap& out, const ReadContext* ctx)
{
    if (!isWebp(data, size))
        return kNotRecognized;
    const std::uint32_t background = backgroundOf(ctx);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return kUnknownError;
    const VP8StatusCode head = WebPGetFeatures(data, size, &config.input);
    if (head == VP8_STATUS_NOT_ENOUGH_DATA)
        return kTruncated;
    if (head != VP8_STATUS_OK)
        return kBadHeader;
    Bitmap pic;
    if (config.input.has_animation) {
        // The canvas's size first: libwebp's animation decoder allocates the canvas before we see
        // it, and a few bytes can declare one of gigabytes.
        if (!Bitmap::sizeAllowed(config.input.width, config.input.height, 24))
            return kTooLarge;
        const Status s = firstFrame(data, size, pic, background, ctx);
        if (s != kOk)
            return s;
        out = std::move(pic);
        return kOk;
    }
    const int fullW = config.input.width, fullH = config.input.height;
    if (!Bitmap::sizeAllowed(fullW, fullH, 24))
        return kTooLarge;
    int w = fullW, h = fullH;
    if (reducedSize(fullW, fullH, ctx, w, h)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = w;
        config.options.scaled_height = h;
    }
    // Left as they come: the decoder writes the rows it reaches and the rest get the background,
    // so a few bytes that declare a big picture cost no pass over all of it first.
    if (!pic.allocateUninitialized(w, h, 24))
        return kTooLarge;
    if (const std::size_t used = std::size_t(w) * 3; std::size_t(pic.stride) > used)
        for (int y = 0; y < h; ++y)
            std::memset(pic.row(y) + used, 0, std::size_t(pic.stride) - used); // the rows' padding stays clear
    const bool alpha = config.input.has_alpha != 0;
    PixelBuffer rgba;
    config.output.is_external_memory = 1;
    if (alpha) {
        rgba.resize(std::size_t(w) * h * 4);
        config.output.colorspace = MODE_RGBA;
        config.output.u.RGBA.rgba = rgba.data();
        config.output.u.RGBA.stride = w * 4;
        config.output.u.RGBA.size = rgba.size();
    } else {
        config.output.colorspace = MODE_RGB;
        config.output.u.RGBA.rgba = pic.pixels.data();
        config.output.u.RGBA.stride = pic.stride;
        config.output.u.RGBA.size = pic.pixels.size();
    }
    int rows = h;
    {
        std::unique_ptr<WebPIDecoder, IdecDeleter> idec(WebPIDecode(nullptr, 0, &config));
        if (!idec)
            return kOutOfMemory;
        // The data goes in a part at a time, so that a cancel is seen and the rows are counted as
        // the decoder finishes them.
        const std::size_t part = std::max<std::size_t>(4 << 10, size / 8);
        VP8StatusCode status = VP8_STATUS_SUSPENDED;
        for (std::size_t fed = 0; fed < size && status == VP8_STATUS_SUSPENDED;) {
            if (readCancelled(ctx))
                return kCancelled;
            fed = std::min(size, fed + part);
            status = WebPIUpdate(idec.get(), data, fed);
            int lastY = 0;
            if (status == VP8_STATUS_SUSPENDED && WebPIDecGetRGB(idec.get(), &lastY, nullptr, nullptr, nullptr))
                readRows(ctx, std::clamp(lastY, 0, h), h);
        }
        if (status == VP8_STATUS_OK)
            readRows(ctx, h, h);
        if (status == VP8_STATUS_SUSPENDED) {
            int lastY = 0;
            if (!WebPIDecGetRGB(idec.get(), &lastY, nullptr, nullptr, nullptr) || lastY <= 0)
                return kTruncated;
            rows = std::min(lastY, h);
            pic.truncated = true;
        } else if (status != VP8_STATUS_OK) {
            return status == VP8_STATUS_OUT_OF_MEMORY ? kOutOfMemory : kBadData;
        }
    }
    WebPFreeDecBuffer(&config.output);
    if (alpha)
        iccToSrgb(data, size, rgba.data(), w, rows, std::size_t(w) * 4, true, ctx, &pic.colours);
    else
        iccToSrgb(data, size, pic.pixels.data(), w, rows, std::size_t(pic.stride), false, ctx, &pic.colours);
    if (alpha)
        for (int y = 0; y < rows; ++y)
            composeRgba(rgba.data() + std::size_t(y) * w * 4, pic.row(y), w, background);
    fillBackground(pic, rows, background);
    if (w != fullW || h != fullH) {
        pic.fullWidth = fullW;
        pic.fullHeight = fullH;
    }
    out = std::move(pic);
    return kOk;
}

} // namespace detail

Status readwebpfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::readWith(detail::decodeWebp, path, bits, dither, out, ctx);
}

namespace {

// The frames through the demuxer, each decoded on its own and blended by the viewer, so that any
// frame is reached from a composed checkpoint instead of from the first frame.
class WebpSequence : public FrameSequence {
public:
    Status open(std::vector<std::uint8_t>& bytes)
    {
        data_ = std::move(bytes);
        const WebPData input{data_.data(), data_.size()};
        WebPDemuxState state;
        demux_.reset(WebPDemuxPartial(&input, &state));
        if (!demux_ || state < WEBP_DEMUX_PARSED_HEADER)
            return state == WEBP_DEMUX_PARSING_HEADER ? kTruncated : kBadHeader;
        if (!(WebPDemuxGetI(demux_.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG))
            return kNotRecognized;
        width_ = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_WIDTH));
        height_ = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_HEIGHT));
        if (width_ <= 0 || height_ <= 0)
            return kBadHeader;
        if (!Bitmap::sizeAllowed(width_, height_, 24))
            return kTooLarge;
        loops_ = static_cast<int>(WebPDemuxGetI(demux_.get(), WEBP_FF_LOOP_COUNT));
        truncated_ = state != WEBP_DEMUX_DONE;
        WebPIterator it;
        if (WebPDemuxGetFrame(demux_.get(), 1, &it)) {
            do {
                // A frame the file cut off, or one outside the canvas, ends the list.
                if (!it.complete || it.x_offset + it.width > width_ || it.y_offset + it.height > height_) {
                    truncated_ = true;
                    break;
                }
                AnimationFrame f;
                f.x = it.x_offset;
                f.y = it.y_offset;
                f.width = it.width;
                f.height = it.height;
                f.delayMs = it.duration;
                f.blend = it.blend_method == WEBP_MUX_BLEND;
                f.disposeToBackground = it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
                f.alpha = it.has_alpha != 0;
                frames_.push_back(f);
            } while (WebPDemuxNextFrame(&it));
            WebPDemuxReleaseIterator(&it);
        }
        if (frames_.empty())
            return truncated_ ? kTruncated : kBadData;
        if (WebPDemuxGetI(demux_.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
            WebPChunkIterator chunk;
            if (WebPDemuxGetChunk(demux_.get(), "ICCP", 1, &chunk)) {
                icc_.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
                WebPDemuxReleaseChunkIterator(&chunk);
            }
        }
        return kOk;
    }

protected:
    bool decode(int i, std::vector<std::uint32_t>& out) override
    {
        WebPIterator it;
        if (!WebPDemuxGetFrame(demux_.get(), i + 1, &it))
            return false;
        const AnimationFrame& f = frames_[std::size_t(i)];
        out.assign(std::size_t(f.width) * f.height, 0);
        WebPDecoderConfig config;
        bool ok = WebPInitDecoderConfig(&config) &&
                  WebPGetFeatures(it.fragment.bytes, it.fragment.size, &config.input) == VP8_STATUS_OK &&
                  config.input.width == f.width && config.input.height == f.height;
        std::vector<std::uint8_t> rgba;
        if (ok) {
            config.output.is_external_memory = 1;
            if (icc_.empty() || !colourManaged()) {
                // Straight into premultiplied pixels in the canvas's byte order.
                config.output.colorspace = std::endian::native == std::endian::little ? MODE_bgrA : MODE_Argb;
                config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(out.data());
            } else {
                rgba.resize(out.size() * 4);
                config.output.colorspace = MODE_RGBA;
                config.output.u.RGBA.rgba = rgba.data();
            }
            config.output.u.RGBA.stride = f.width * 4;
            config.output.u.RGBA.size = out.size() * 4;
            ok = WebPDecode(it.fragment.bytes, it.fragment.size, &config) == VP8_STATUS_OK;
            WebPFreeDecBuffer(&config.output);
        }
        WebPDemuxReleaseIterator(&it);
        if (ok && !rgba.empty()) {
            toOutputColours(icc_, rgba.data(), f.width, f.height);
            detail::premultiplyRgba(rgba.data(), out.size(), out.data());
        }
        return ok;
    }

private:
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux_; // reads data_, which never moves again
    std::vector<std::uint8_t> icc_;
};

} // namespace

namespace detail {

std::unique_ptr<FrameSequence> openWebpAnimation(std::vector<std::uint8_t>& bytes, Status& status)
{
    auto seq = std::make_unique<WebpSequence>();
    status = seq->open(bytes);
    return status == kOk ? std::move(seq) : nullptr;
}

Status probeWebp(const char* path, FileInfo& info) { return describeFile(describeWebp, path, info); }

} // namespace detail

namespace {

struct PictureFree {
    void operator()(WebPPicture* p) const { WebPPictureFree(p); }
};

void putLe32(std::string& out, std::size_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The encoder's file with the profile added: a simple file becomes the extended format (a VP8X
// chunk with the ICC flag, then the ICCP chunk, then the picture's chunks); an extended one gets
// the flag and the chunk after its VP8X. Empty when the file is not laid out as expected.
std::string withProfile(const std::uint8_t* file, std::size_t size, int width, int height,
                        const std::vector<std::uint8_t>& icc)
{
    constexpr std::uint8_t kIccFlag = 0x20;
    if (size < 20 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WEBP", 4) != 0 ||
        icc.size() > 0x7FFFFF00u)
        return {};
    std::string vp8x;
    std::size_t rest = 12;
    if (std::memcmp(file + 12, "VP8X", 4) == 0) {
        if (size < 30)
            return {};
        vp8x.assign(reinterpret_cast<const char*>(file + 12), 18);
        vp8x[8] = static_cast<char>(vp8x[8] | kIccFlag);
        rest = 30;
    } else {
        vp8x = "VP8X";
        putLe32(vp8x, 10);
        vp8x.push_back(static_cast<char>(kIccFlag));
        vp8x.append(3, '\0');
        for (const int side : {width - 1, height - 1})
            for (int i = 0; i < 3; ++i)
                vp8x.push_back(static_cast<char>((side >> (8 * i)) & 0xFF));
    }
    std::string chunks = vp8x + "ICCP";
    putLe32(chunks, icc.size());
    chunks.append(icc.begin(), icc.end());
    if (icc.size() % 2)
        chunks.push_back('\0');
    chunks.append(reinterpret_cast<const char*>(file + rest), size - rest);
    std::string out = "RIFF";
    putLe32(out, chunks.size() + 4);
    out += "WEBP";
    return out + chunks;
}

} // namespace

// Always true colour: an indexed picture is widened, and a depth below 24 first reduces the
// colours as the other writers do, so the file shows what was asked for.
static Status writewebpfileBody(const char* path, int quality, bool lossless, int bits, bool dither, const Bitmap& bmp)
{
    if (const Status s = detail::checkWritable(bmp); s != kOk)
        return s;
    if (bmp.width > WEBP_MAX_DIMENSION || bmp.height > WEBP_MAX_DIMENSION)
        return kTooLarge;
    Bitmap reduced, wide;
    const Bitmap* src = &bmp;
    if ((bits == 1 || bits == 4 || bits == 8) && bits < bmp.bits) {
        if (const Status s = ConvertDepth(bmp, bits, dither, reduced); s != kOk)
            return s;
        src = &reduced;
    }
    if (src->bits != 24) {
        if (const Status s = ConvertDepth(*src, 24, false, wide); s != kOk)
            return s;
        src = &wide;
    }
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return kUnknownError;
    config.quality = static_cast<float>(std::clamp(quality, 0, 100));
    config.lossless = lossless ? 1 : 0;
    config.method = 4;
    if (!WebPValidateConfig(&config))
        return kBadArgument;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return kUnknownError;
    picture.width = src->width;
    picture.height = src->height;
    picture.use_argb = lossless ? 1 : 0;
    std::unique_ptr<WebPPicture, PictureFree> owned(&picture);
    if (!WebPPictureImportRGB(&picture, src->pixels.data(), src->stride))
        return kOutOfMemory;
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    const int encoded = WebPEncode(&config, &picture);
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> bytes(memory.mem, [](std::uint8_t* p) { WebPFree(p); });
    if (!encoded)
        return picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? kOutOfMemory : kUnknownError;
    // The pixels' profile goes with them; the file is written without it only if the encoder's
    // layout is not one we know, which a save then says rather than changing the colours.
    std::string tagged;
    if (const IccProfile& icc = src->colours.icc; detail::embeddable(icc)) {
        tagged = withProfile(memory.mem, memory.size, src->width, src->height, *icc);
        if (tagged.empty())
            return kUnknownError;
    }
    detail::OutputFile out(path);
    if (!out.ok())
        return out.openFailure();
    const bool written = tagged.empty() ? out.write(memory.mem, memory.size) : out.write(tagged.data(), tagged.size());
    if (!written)
        return kWriteFailed;
    return out.commit();
}

Status writewebpfile(const char* path, int quality, bool lossless, int bits, bool dither, const Bitmap& bmp)
{
    return detail::guarded([&] { return writewebpfileBody(path, quality, lossless, bits, dither, bmp); });
}

} // namespace codec
