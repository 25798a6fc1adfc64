// JPEG on libjpeg-turbo. The probe walks the markers itself, so that a file libjpeg cannot decode
// (12-bit, lossless, JPEG-LS) is still named and its reader can say why it fails. The reader
// decodes straight into the bitmap's rows, uses DCT scaling when the caller fits the picture into
// a smaller box, and stands the picture upright by its EXIF orientation.
#include "codec/Colour.h"
#include "codec/Exif.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"
#include "codec/JpegParallel.h"
#include "codec/Region.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

namespace codec {
namespace {

// A progressive file can hold thousands of tiny scans that take minutes to decode; real files
// have about ten, so we stop long before that.
constexpr int kMaxScans = 500;

// What libjpeg may hold for a whole picture's coefficients (a progressive file keeps them all
// until its last scan): enough for the largest picture we hold whole, in full colour. A larger
// progressive file, which opens only reduced, is refused before its buffer is taken.
constexpr long kMaxCoefficientMemory = 2L << 30;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endOfData = false; // the file ended before the picture did
    bool cancelled = false; // the read was called off from the progress monitor
};

// The progress monitor's view of the read: a progressive file decodes all its scans inside
// jpeg_start_decompress, so its cancel and its progress are seen only from here.
struct ProgressMonitor {
    jpeg_progress_mgr pub{};
    const ReadContext* ctx = nullptr;
    const std::atomic<bool>* cancel = nullptr; // a region read's own flag
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void silent(j_common_ptr) {}

void emitMessage(j_common_ptr cinfo, int level)
{
    // Warnings (corrupt data, premature end) still give the part of the picture that was read,
    // as every viewer does; only count them.
    if (level < 0) {
        ++cinfo->err->num_warnings;
        if (cinfo->err->msg_code == JWRN_JPEG_EOF)
            reinterpret_cast<ErrorManager*>(cinfo->err)->endOfData = true;
    }
}

void setupErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = silent;
    err.pub.emit_message = emitMessage;
}

Status statusOfError(const jpeg_error_mgr& err)
{
    switch (err.msg_code) {
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_EMPTY_IMAGE: return kJpegProcess;
    case JERR_UNKNOWN_MARKER:
        // SOF55 (0xF7) opens a JPEG-LS frame.
        return err.msg_parm.i[0] == 0xF7 ? kJpegProcess : kJpegError;
    case JERR_OUT_OF_MEMORY: return kOutOfMemory;
    case JERR_NO_BACKING_STORE: return kTooLarge; // over kMaxCoefficientMemory
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF: return kTruncated;
    default: return kJpegError;
    }
}

void progress(j_common_ptr common)
{
    if (!common->is_decompressor)
        return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* err = reinterpret_cast<ErrorManager*>(common->err);
    if (cinfo->progressive_mode && cinfo->input_scan_number > kMaxScans) {
        common->err->msg_code = JERR_BAD_PROGRESSION;
        std::longjmp(err->jump, 1);
    }
    const auto* monitor = reinterpret_cast<ProgressMonitor*>(common->progress);
    const ReadContext* ctx = monitor->ctx;
    if (readCancelled(ctx) || (monitor->cancel && monitor->cancel->load(std::memory_order_relaxed))) {
        err->cancelled = true;
        std::longjmp(err->jump, 1);
    }
    // The scans' input, counted in thousandths of a pass; the rows' loop counts afterwards.
    const jpeg_progress_mgr& p = *common->progress;
    if (cinfo->progressive_mode && !cinfo->output_scanline && p.pass_limit > 0 && p.total_passes > 0)
        readRows(ctx, p.completed_passes * 1000L + p.pass_counter * 1000L / p.pass_limit, p.total_passes * 1000L);
}

// What the markers before the first scan say.
struct Header {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;
    int sof = 0; // the SOFn marker code
    int orientation = 1;
};

Status readHeader(FILE* f, Header& h)
{
    if (std::fgetc(f) != 0xFF || std::fgetc(f) != 0xD8)
        return kNotRecognized;
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF)
            return kTruncated;
        if (c != 0xFF)
            return kBadHeader;
        while (c == 0xFF)
            c = std::fgetc(f);
        if (c == EOF)
            return kTruncated;
        const int marker = c;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return h.sof ? kOk : kBadHeader; // image end or a scan before any frame header
        const int hi = std::fgetc(f), lo = std::fgetc(f);
        if (lo == EOF)
            return kTruncated;
        const int length = hi << 8 | lo;
        if (length < 2)
            return kBadHeader;
        std::vector<std::uint8_t> seg(static_cast<std::size_t>(length - 2));
        if (!seg.empty() && std::fread(seg.data(), 1, seg.size(), f) != seg.size())
            return kTruncated;
        const bool isSof =
            (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xF7;
        if (marker == 0xE1 && h.orientation == 1) {
            h.orientation = ExifOrientation(seg.data(), seg.size());
        } else if (isSof) {
            if (seg.size() < 6)
                return kBadHeader;
            h.sof = marker;
            h.precision = seg[0];
            h.height = seg[1] << 8 | seg[2];
            h.width = seg[3] << 8 | seg[4];
            h.components = seg[5];
            return kOk; // EXIF comes before the frame header in every writer we know
        }
    }
}

const char* processName(int sof)
{
    switch (sof) {
    case 0xC0: return "Baseline";
    case 0xC1: return "Extended";
    case 0xC2: return "Progressive";
    case 0xC3: return "Lossless";
    case 0xC9: return "Extended, arithmetic";
    case 0xCA: return "Progressive, arithmetic";
    case 0xCB: return "Lossless, arithmetic";
    case 0xF7: return "JPEG-LS";
    default: return "Hierarchical";
    }
}

using detail::File;

bool isIccChunk(jpeg_saved_marker_ptr m)
{
    return m->marker == JPEG_APP0 + 2 && m->data_length > 14 && std::memcmp(m->data, "ICC_PROFILE\0", 12) == 0;
}

bool hasIccChunks(j_decompress_ptr cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
        if (isIccChunk(m))
            return true;
    return false;
}

// The profile from its APP2 chunks, joined by their sequence numbers (1 to the count each chunk
// repeats). A chunk missing, repeated or out of range leaves a profile we cannot trust: broken.
IccProfile iccOf(j_decompress_ptr cinfo, bool& broken)
{
    std::vector<jpeg_saved_marker_ptr> chunks;
    int count = 0;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (!isIccChunk(m))
            continue;
        const int seq = m->data[12], total = m->data[13];
        if (count == 0) {
            count = total;
            chunks.assign(static_cast<std::size_t>(count) + 1, nullptr);
        }
        if (total != count || seq < 1 || seq > count || chunks[seq]) {
            broken = true;
            return nullptr;
        }
        chunks[seq] = m;
    }
    if (count == 0)
        return nullptr;
    auto icc = std::make_shared<std::vector<std::uint8_t>>();
    for (int i = 1; i <= count; ++i) {
        if (!chunks[i]) {
            broken = true;
            return nullptr;
        }
        icc->insert(icc->end(), chunks[i]->data + 14, chunks[i]->data + chunks[i]->data_length);
    }
    return icc;
}

// CMYK to RGB. Adobe's writers store the inks inverted, so their values already read as the
// amount of light; others store ink.
void cmykRow(const std::uint8_t* in, std::uint8_t* out, int width, bool adobeInverted)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Faults a fresh picture's pages in on a second core while the decoder fills its rows: the kernel
// zeroes every new page, which would otherwise cost the decoder a third of a large picture's time.
// MADV_POPULATE_WRITE never changes what a page holds, so it cannot race with the decoder; where
// the kernel lacks it the decoder simply faults the pages itself.
class PagePopulator {
public:
    void start(std::uint8_t* data, std::size_t size)
    {
        if (size < (8u << 20))
            return; // not worth a thread
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
        if (end <= begin)
            return;
        thread_ = std::thread([this, begin, end] {
            constexpr std::uintptr_t chunk = 1u << 20;
            for (std::uintptr_t at = begin; at < end && !stop_.load(std::memory_order_relaxed); at += chunk) {
                const std::size_t len = std::min(chunk, end - at);
                if (::madvise(reinterpret_cast<void*>(at), len, MADV_POPULATE_WRITE) != 0)
                    return;
            }
        });
    }
    // Stops and waits; the picture may be freed afterwards.
    void finish()
    {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable())
            thread_.join();
    }
    ~PagePopulator() { finish(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// The decode itself, apart from the jump target so that no object with a destructor lives in
// the frame that longjmp leaves.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    ProgressMonitor progressMgr{};
    std::vector<std::uint8_t> cmyk;
    std::vector<JSAMPROW> rows;
    int orientation = 1;
    bool gray = false; // the file's colours, as the header says
    bool ink = false;  // CMYK or YCCK
    PagePopulator populator;
    // The colours: the file's profile, its transform for these pixels, and the rows' follower.
    IccProfile icc;
    detail::Transform transform;
    bool profileBroken = false;
    std::unique_ptr<detail::RowFollower> follower;

    Decoder()
    {
        setupErrors(err);
        cinfo.err = &err.pub;
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
};

// The picture at the output size, its gray palette, and the colour follower of its rows.
bool preparePicture(Decoder& d, Bitmap& pic, bool gray, bool ink)
{
    j_decompress_ptr cinfo = &d.cinfo;
    const int w = static_cast<int>(cinfo->output_width);
    const int h = static_cast<int>(cinfo->output_height);
    // Every byte of every row is written (rows, their padding, rows a short file lacks), so the
    // picture is not zeroed first.
    if (!pic.allocateUninitialized(w, h, gray ? 8 : 24))
        return false;
    d.populator.start(pic.pixels.data(), pic.pixels.size());
    if (gray)
        detail::setGrayPalette(pic, 256);
    if (d.transform && !ink)
        d.follower = std::make_unique<detail::RowFollower>(d.transform, pic);
    return true;
}

// libjpeg's rows into the picture; the rows written, or -1 when the read was cancelled.
int readScanlines(Decoder& d, const ReadContext* ctx, Bitmap& pic, bool gray, bool ink)
{
    j_decompress_ptr cinfo = &d.cinfo;
    const int w = static_cast<int>(cinfo->output_width);
    const int h = static_cast<int>(cinfo->output_height);
    const std::size_t used = static_cast<std::size_t>(w) * (gray ? 1 : 3);
    const std::size_t padding = static_cast<std::size_t>(pic.stride) - used;
    if (ink)
        d.cmyk.resize(static_cast<std::size_t>(w) * 4 * cinfo->rec_outbuf_height);
    d.rows.resize(cinfo->rec_outbuf_height);
    // A progressive file has read all its data by now; a sequential one that ends early would
    // make libjpeg decode the rest of a possibly huge picture from nothing, so we stop there.
    const bool stopAtEnd = !cinfo->progressive_mode && !cinfo->buffered_image;
    int filled = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        filled = y;
        if (readCancelled(ctx))
            return -1;
        if (stopAtEnd && d.err.endOfData) {
            // The rest shows the mid grey that libjpeg gives missing data.
            for (int r = y; r < h; ++r)
                std::memset(pic.row(r), 128, static_cast<std::size_t>(pic.stride));
            filled = h;
            pic.truncated = true;
            break;
        }
        const int n = std::min<int>(cinfo->rec_outbuf_height, h - y);
        for (int i = 0; i < n; ++i)
            d.rows[i] = ink ? d.cmyk.data() + static_cast<std::size_t>(i) * w * 4 : pic.row(y + i);
        const int got = static_cast<int>(jpeg_read_scanlines(cinfo, d.rows.data(), n));
        if (got <= 0) {
            pic.truncated = true;
            break;
        }
        if (ink && d.transform) {
            detail::applyRows(*d.transform, d.rows[0], static_cast<std::size_t>(w) * 4, pic.row(y),
                              static_cast<std::size_t>(pic.stride), w, got);
        } else if (ink) {
            for (int i = 0; i < got; ++i)
                cmykRow(d.rows[i], pic.row(y + i), w, cinfo->saw_Adobe_marker);
        }
        if (padding)
            for (int i = 0; i < got; ++i)
                std::memset(pic.row(y + i) + used, 0, padding);
        filled = y + got;
        readRows(ctx, filled, h);
        if (d.follower)
            d.follower->ready(filled);
    }
    return filled;
}

enum class Parallel { NotTried, Done, Cancelled, OutOfMemory };

// JPEG reads under way in this process. Threads pay only while the cores are free: a batch of
// reads (thumbnails, the pictures read ahead) fills them already, and the parallel decode spends
// about twice libjpeg's CPU time.
std::atomic<int> readsUnderWay{0};
struct ReadUnderWay {
    ReadUnderWay() { readsUnderWay.fetch_add(1); }
    ~ReadUnderWay() { readsUnderWay.fetch_sub(1); }
    ReadUnderWay(const ReadUnderWay&) = delete;
    ReadUnderWay& operator=(const ReadUnderWay&) = delete;
};

// Large baseline pictures at a reduced size decode on several cores. Anything irregular in the
// data leaves the file to libjpeg, which has done nothing yet, so it reads as it always did.
Parallel decodeParallel(Decoder& d, FILE* f, const ReadContext* ctx, Bitmap& pic, bool gray)
{
    j_decompress_ptr cinfo = &d.cinfo;
    if (readsUnderWay.load() > 1 || !detail::ParallelJpeg::eligible(cinfo))
        return Parallel::NotTried;
    detail::ScanBytes scan(f, cinfo);
    if (!scan.data())
        return Parallel::NotTried;
    detail::ParallelJpeg decoder;
    switch (decoder.decode(cinfo, scan.data(), scan.size(), ctx)) {
    case detail::ParallelJpeg::Result::Failed: return Parallel::NotTried;
    case detail::ParallelJpeg::Result::Cancelled: return Parallel::Cancelled;
    case detail::ParallelJpeg::Result::Done: break;
    }
    scan.release();
    if (!preparePicture(d, pic, gray, false))
        return Parallel::OutOfMemory;
    const int h = static_cast<int>(cinfo->output_height);
    const bool whole = decoder.output(pic, [&](int rows) {
        readRows(ctx, std::int64_t{h} + rows, 2 * std::int64_t{h}); // the decode was the first half
        if (d.follower)
            d.follower->ready(rows);
    });
    return whole ? Parallel::Done : Parallel::Cancelled;
}

// The header, the orientation, the profile and its transform, for a full read or a region's.
// Called after the caller's setjmp: libjpeg's errors jump straight out of here.
void setUp(Decoder& d, FILE* f, const ReadContext* ctx)
{
    j_decompress_ptr cinfo = &d.cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxCoefficientMemory;
    d.progressMgr.pub.progress_monitor = progress;
    d.progressMgr.ctx = ctx;
    cinfo->progress = &d.progressMgr.pub;
    jpeg_stdio_src(cinfo, f);
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    bool exifSeen = false;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && !exifSeen && m->data_length >= 6 && std::memcmp(m->data, "Exif\0", 6) == 0) {
            exifSeen = true;
            d.orientation = ExifOrientation(m->data, m->data_length);
            if (!hasIccChunks(cinfo) && ExifColourSpaceOf(m->data, m->data_length) == ExifColourSpace::AdobeRgb)
                d.icc = detail::adobeRgbProfile();
        }
    }
    if (!d.icc)
        d.icc = iccOf(cinfo, d.profileBroken);
    d.gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    d.ink = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    const bool gray = d.gray, ink = d.ink;
    cinfo->out_color_space = gray ? JCS_GRAYSCALE : ink ? JCS_CMYK : JCS_RGB;
    if (!gray && d.icc) {
        const auto layout = !ink                      ? detail::PixelLayout::Rgb
                            : cinfo->saw_Adobe_marker ? detail::PixelLayout::CmykInverted
                                                      : detail::PixelLayout::Cmyk;
        bool broken = false;
        d.transform = detail::transformFor(d.icc, layout, ctx, broken);
        d.profileBroken = d.profileBroken || broken;
    }
    cinfo->dct_method = JDCT_ISLOW;
}

// What the picture's colours are once its rows are in: the rows' transform ran (by the follower
// as they came, or by the reader), the gray palette is corrected, or the pixels are as stored.
void recordColours(Decoder& d, const ReadContext* ctx, Bitmap& pic)
{
    if (d.follower) {
        d.follower->finish();
        d.follower.reset();
    } else if (d.transform) {
        detail::markCorrected(*d.transform, pic);
    } else if (d.gray && d.icc) {
        detail::correctPicture(d.icc, ctx, pic); // the palette
    } else if (!d.ink && !d.profileBroken) {
        pic.colours.icc = d.icc; // as stored, in the file's colours (or sRGB)
    }
    pic.colours.profileBroken = pic.colours.profileBroken || d.profileBroken;
}

bool outputAllowed(j_decompress_ptr cinfo)
{
    return Bitmap::sizeAllowed(static_cast<int>(std::min<JDIMENSION>(cinfo->output_width, 1u << 30)),
                               static_cast<int>(std::min<JDIMENSION>(cinfo->output_height, 1u << 30)), 24);
}

Status decode(Decoder& d, FILE* f, const ReadContext* ctx, Bitmap& pic)
{
    j_decompress_ptr cinfo = &d.cinfo;
    if (setjmp(d.err.jump))
        return d.err.cancelled ? Status(kCancelled) : statusOfError(d.err.pub);
    setUp(d, f, ctx);
    const bool gray = d.gray, ink = d.ink;

    // The limit holds for the pixels decoded: a picture too large to hold whole still opens
    // reduced into a box, and its regions are read at full size when the view needs them.
    jpeg_calc_output_dimensions(cinfo);
    if (ctx && ctx->fitWidth > 0 && ctx->fitHeight > 0) {
        // The box is in the upright picture's terms; the decode happens before turning.
        const bool turned = d.orientation >= 5;
        const JDIMENSION boxW = static_cast<JDIMENSION>(turned ? ctx->fitHeight : ctx->fitWidth);
        const JDIMENSION boxH = static_cast<JDIMENSION>(turned ? ctx->fitWidth : ctx->fitHeight);
        for (unsigned num = 1; num <= 8; ++num) {
            cinfo->scale_num = num;
            cinfo->scale_denom = 8;
            jpeg_calc_output_dimensions(cinfo);
            if (cinfo->output_width >= boxW && cinfo->output_height >= boxH)
                break;
        }
        // A box larger than what can be held gets the largest scale that can.
        while (!outputAllowed(cinfo) && cinfo->scale_num > 1) {
            --cinfo->scale_num;
            jpeg_calc_output_dimensions(cinfo);
        }
    }
    if (!outputAllowed(cinfo))
        return kTooLarge;

    int filled = -1; // rows written so far
    switch (ctx && ctx->fitWidth > 0 && ctx->fitHeight > 0 && !ink ? decodeParallel(d, f, ctx, pic, gray)
                                                                   : Parallel::NotTried) {
    case Parallel::Cancelled: return kCancelled;
    case Parallel::OutOfMemory: return kTooLarge;
    case Parallel::Done: filled = static_cast<int>(cinfo->output_height); break;
    case Parallel::NotTried: break;
    }
    if (filled < 0) {
        jpeg_start_decompress(cinfo);
        if (!preparePicture(d, pic, gray, ink))
            return kTooLarge;
        filled = readScanlines(d, ctx, pic, gray, ink);
        if (filled < 0)
            return kCancelled;
    }
    // Rows the decoder never reached read as black, as a zeroed picture would.
    for (int r = filled; r < pic.height; ++r)
        std::memset(pic.row(r), 0, static_cast<std::size_t>(pic.stride));
    recordColours(d, ctx, pic);
    // A progressive file meets the end of its data before the first row.
    if (d.err.endOfData)
        pic.truncated = true;
    jpeg_abort_decompress(cinfo);
    return kOk;
}

Status standUpright(Bitmap& pic, int orientation)
{
    if (orientation == 1)
        return kOk;
    Bitmap upright;
    const Status status = detail::orient(pic, orientation, upright);
    if (status == kOk)
        pic = std::move(upright);
    return status;
}

// Where the upright picture's pixel (x, y) lies in the stored w x h picture.
void storedPoint(int orientation, int w, int h, int x, int y, int& sx, int& sy)
{
    switch (orientation) {
    case 2: sx = w - 1 - x, sy = y; break;
    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
    case 4: sx = x, sy = h - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = h - 1 - x; break;
    case 7: sx = w - 1 - y, sy = h - 1 - x; break;
    case 8: sx = w - 1 - y, sy = x; break;
    default: sx = x, sy = y; break;
    }
}

// The stored pixels that turn into the upright area.
Area storedArea(int orientation, int w, int h, const Area& a)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    storedPoint(orientation, w, h, a.x, a.y, x0, y0);
    storedPoint(orientation, w, h, a.x + a.width - 1, a.y + a.height - 1, x1, y1);
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

// The stored area of the request at full size, in the colours of the full read: libjpeg skips
// the rows above (their data is still read, but neither transformed nor upsampled) and decodes
// only the iMCU columns under the area; rows below it are never decoded.
Status decodeRegion(Decoder& d, FILE* f, const ReadContext* ctx, detail::RegionRequest& request, Bitmap& pic)
{
    j_decompress_ptr cinfo = &d.cinfo;
    if (setjmp(d.err.jump))
        return d.err.cancelled ? Status(request.cancelled() ? kUnknownError : kCancelled) : statusOfError(d.err.pub);
    d.progressMgr.cancel = request.cancel;
    setUp(d, f, ctx);
    const bool gray = d.gray, ink = d.ink;
    const int w = static_cast<int>(cinfo->image_width), h = static_cast<int>(cinfo->image_height);
    const bool turned = d.orientation >= 5;
    if (!detail::clipArea(request.area, turned ? h : w, turned ? w : h))
        return kBadArgument;
    const Area stored = storedArea(d.orientation, w, h, request.area);
    if (!pic.allocate(stored.width, stored.height, gray ? 8 : 24))
        return kTooLarge;
    if (gray)
        detail::setGrayPalette(pic, 256);

    jpeg_start_decompress(cinfo);
    // Two columns more each side: subsampled colour is interpolated from the neighbouring
    // samples, and libjpeg repeats the last one at a crop's edges as at the picture's.
    const int from = std::max(stored.x - 2, 0), to = std::min(stored.x + stored.width + 2, w);
    JDIMENSION left = static_cast<JDIMENSION>(from), columns = static_cast<JDIMENSION>(to - from);
    jpeg_crop_scanline(cinfo, &left, &columns); // widened to whole iMCUs
    const int pixel = gray ? 1 : ink ? 4 : 3;
    d.cmyk.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(pixel)); // one cropped row
    jpeg_skip_scanlines(cinfo, static_cast<JDIMENSION>(stored.y));
    const std::size_t skip = static_cast<std::size_t>(stored.x - static_cast<int>(left)) * pixel;
    const std::size_t used = static_cast<std::size_t>(stored.width) * (gray ? 1 : 3);
    // As the full read: a sequential file that ends early shows mid grey from there on.
    const bool stopAtEnd = !cinfo->progressive_mode && !cinfo->buffered_image;
    for (int y = 0; y < stored.height; ++y) {
        if (request.cancelled())
            return kUnknownError;
        if (stopAtEnd && d.err.endOfData) {
            for (int r = y; r < stored.height; ++r)
                std::memset(pic.row(r), 128, used);
            pic.truncated = true;
            break;
        }
        JSAMPROW row = d.cmyk.data();
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            pic.truncated = true; // the rest stays black, as the full read leaves it
            break;
        }
        const std::uint8_t* from = d.cmyk.data() + skip;
        if (ink && d.transform)
            detail::applyRows(*d.transform, from, 0, pic.row(y), 0, stored.width, 1);
        else if (ink)
            cmykRow(from, pic.row(y), stored.width, cinfo->saw_Adobe_marker);
        else
            std::memcpy(pic.row(y), from, used);
    }
    if (d.transform && !ink)
        detail::applyRows(*d.transform, pic.row(0), static_cast<std::size_t>(pic.stride), pic.row(0),
                          static_cast<std::size_t>(pic.stride), pic.width, pic.height);
    recordColours(d, ctx, pic);
    if (d.err.endOfData)
        pic.truncated = true;
    jpeg_abort_decompress(cinfo);
    return kOk;
}

} // namespace

namespace detail {

Status probeJpeg(const char* path, FileInfo& info)
{
    File f = detail::openRead(path);
    if (!f)
        return kCannotOpen;
    Header h;
    const Status status = readHeader(f.get(), h);
    if (status == kNotRecognized)
        return kNotRecognized;
    if (status != kOk)
        return status;
    // A height of 0 is legal (a DNL marker gives it later); the loader refuses the file then.
    if (h.components <= 0)
        return kBadHeader;
    const bool turned = h.orientation >= 5;
    info.name = "JPEG";
    info.width = turned ? h.height : h.width;
    info.height = turned ? h.width : h.height;
    info.bits = h.components == 1 ? 8 : 24;
    info.colors = h.components == 1 ? 256 : 16777216;
    info.description = processName(h.sof);
    if (h.precision != 8)
        info.description += ", " + std::to_string(h.precision) + "-bit";
    if (h.components == 4)
        info.description += ", CMYK";
    return kOk;
}

} // namespace detail

namespace detail {

Status decodeJpegStream(FILE* f, const ReadContext* ctx, Bitmap& out)
{
    const ReadUnderWay counted;
    auto d = std::make_unique<Decoder>();
    Bitmap pic;
    Status status = decode(*d, f, ctx, pic);
    d->follower.reset(); // both before pic can go
    d->populator.finish();
    if (status != kOk)
        return status;
    const int fullW = static_cast<int>(d->cinfo.image_width);
    const int fullH = static_cast<int>(d->cinfo.image_height);
    const bool reduced = pic.width != fullW || pic.height != fullH;
    const int orientation = d->orientation;
    d.reset();
    if (status = standUpright(pic, orientation); status != kOk)
        return status;
    if (reduced) {
        pic.fullWidth = orientation >= 5 ? fullH : fullW;
        pic.fullHeight = orientation >= 5 ? fullW : fullH;
    }
    out = std::move(pic);
    return kOk;
}

} // namespace detail

Status detail::readJpegRegion(const char* path, RegionRequest& request, Bitmap& out, const ReadContext* ctx)
{
    File f = detail::openRead(path);
    if (!f)
        return kCannotOpen;
    auto d = std::make_unique<Decoder>();
    Bitmap pic;
    Status status = decodeRegion(*d, f.get(), ctx, request, pic);
    const int orientation = d->orientation;
    d.reset();
    if (status != kOk)
        return status;
    if (status = standUpright(pic, orientation); status != kOk)
        return status;
    return detail::deliver(pic, 24, false, out);
}

static Status readjpgfileBody(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    File f = detail::openRead(path);
    if (!f)
        return kCannotOpen;
    Bitmap pic;
    if (const Status status = detail::decodeJpegStream(f.get(), ctx, pic); status != kOk)
        return status;
    return detail::deliver(pic, bits, dither, out);
}

Status readjpgfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::guarded([&] { return readjpgfileBody(path, bits, dither, out, ctx); });
}

namespace {

// As with the decoder, whatever has a destructor lives here and not in the frame that longjmp
// leaves: a write error (a full disk) jumps out of the middle of the rows.
struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    std::vector<std::uint8_t> grayRow;
    std::vector<std::uint8_t> marker;
    Encoder()
    {
        setupErrors(err);
        cinfo.err = &err.pub;
    }
    ~Encoder() { jpeg_destroy_compress(&cinfo); }
};

// The profile in APP2 chunks of at most 65519 bytes, numbered from 1; a profile needing more than
// 255 chunks (16 MB) cannot be stored and is left out.
void writeIcc(j_compress_ptr cinfo, const std::vector<std::uint8_t>& icc, std::vector<std::uint8_t>& marker)
{
    constexpr std::size_t kChunk = 65533 - 14;
    const std::size_t count = (icc.size() + kChunk - 1) / kChunk;
    if (count == 0 || count > 255)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * kChunk, n = std::min(kChunk, icc.size() - at);
        marker.assign(reinterpret_cast<const std::uint8_t*>("ICC_PROFILE"),
                      reinterpret_cast<const std::uint8_t*>("ICC_PROFILE") + 12);
        marker.push_back(static_cast<std::uint8_t>(i + 1));
        marker.push_back(static_cast<std::uint8_t>(count));
        marker.insert(marker.end(), icc.begin() + static_cast<std::ptrdiff_t>(at),
                      icc.begin() + static_cast<std::ptrdiff_t>(at + n));
        jpeg_write_marker(cinfo, JPEG_APP0 + 2, marker.data(), static_cast<unsigned>(marker.size()));
    }
}

Status encode(Encoder& e, FILE* f, int quality, int smoothing, bool gray, const Bitmap& src)
{
    j_compress_ptr cinfo = &e.cinfo;
    if (setjmp(e.err.jump)) {
        if (e.err.pub.msg_code == JERR_FILE_WRITE || std::ferror(f))
            return kWriteFailed;
        return e.err.pub.msg_code == JERR_OUT_OF_MEMORY ? kOutOfMemory : kJpegError;
    }
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, f);
    cinfo->image_width = static_cast<JDIMENSION>(src.width);
    cinfo->image_height = static_cast<JDIMENSION>(src.height);
    cinfo->input_components = gray ? 1 : 3;
    cinfo->in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo->smoothing_factor = std::clamp(smoothing, 0, 100);
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_compress(cinfo, TRUE);
    if (!gray && detail::embeddable(src.colours.icc))
        writeIcc(cinfo, *src.colours.icc, e.marker);
    e.grayRow.resize(gray ? static_cast<std::size_t>(src.width) : 0);
    while (cinfo->next_scanline < cinfo->image_height) {
        const std::uint8_t* in = src.row(static_cast<int>(cinfo->next_scanline));
        JSAMPROW row;
        if (gray) {
            for (int x = 0; x < src.width; ++x) {
                const int r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
                e.grayRow[x] = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
            }
            row = e.grayRow.data();
        } else {
            row = const_cast<JSAMPROW>(in);
        }
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return kOk;
}

} // namespace

// bits 1 (black and white) writes an 8-bit grayscale file; every other depth writes 24-bit colour.
static Status writejpgfileBody(const char* path, int quality, int smoothing, int bits, const Bitmap& bmp)
{
    if (const Status s = detail::checkWritable(bmp); s != kOk)
        return s;
    // libjpeg refuses larger sides with a generic error; say what is wrong, and before any work.
    if (bmp.width > JPEG_MAX_DIMENSION || bmp.height > JPEG_MAX_DIMENSION)
        return kTooLarge;
    Bitmap rgb;
    Status conversion;
    const Bitmap* src = detail::atDepth(bmp, 24, false, rgb, conversion);
    if (!src)
        return conversion;
    detail::OutputFile out(path);
    if (!out.ok() || !out.stream())
        return out.openFailure();
    auto e = std::make_unique<Encoder>();
    const Status status = encode(*e, out.stream(), quality, smoothing, bits == 1, *src);
    e.reset();
    if (status != kOk)
        return status;
    return out.commit();
}

Status writejpgfile(const char* path, int quality, int smoothing, int bits, const Bitmap& bmp)
{
    return detail::guarded([&] { return writejpgfileBody(path, quality, smoothing, bits, bmp); });
}

} // namespace codec
