#pragma once
// The codec library's contract: one probe, one reader and one writer per format, turning and
// flipping, and a text for every status. Every call returns a status where 1 is success; no call
// throws. Qt-free on purpose: it is used by the command line, fuzzers and the windows alike.
#include "codec/Bitmap.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace codec {

using Status = std::int16_t;

// Status codes. 1 is success; each code has one sentence in StatusText().
enum : Status {
    kUnknownError = 0, // also: the format has no reader or writer
    kOk = 1,
    kCannotOpen = 2,    // file missing or not readable
    kCannotCreate = 3,  // output cannot be created or written
    kTruncated = 4,     // the file ends before its data does
    kNotRecognized = 5, // not a picture of any known format
    kBadHeader = 6,     // header fields are inconsistent or out of range
    kTooLarge = 7,      // beyond kMaxPixels, or a size that overflows
    kOutOfMemory = 8,
    kBadData = 9,           // corrupt compressed data
    kUnsupportedDepth = 10, // a bit depth the format or the call does not support
    kUnsupportedCompression = 11,
    kBmpCompression = 12, // "Unsupported BMP compression"
    kBadPalette = 13,
    kJpegProcess = 14, // 12-bit, lossless or other JPEG processes we cannot decode
    kJpegError = 15,   // libjpeg reported an error
    kPngError = 16,
    kTiffError = 17,
    kTiffPage = 18, // page number out of range
    kGifError = 19,
    kNoGhostscript = 20, // EPS needs Ghostscript and has no preview
    kEpsRenderFailed = 21,
    kEpsTimeout = 22,
    kBadArgument = 23, // e.g. an empty bitmap or a depth out of range
    kWriteFailed = 24, // disk full or I/O error while writing
    kCancelled = 25,   // the caller no longer wanted the picture (ReadProgress::cancel)
    kLastStatus = kCancelled
};

// A plain sentence for the status, e.g. "The file is truncated"; "" for kOk.
const char* StatusText(Status status);

// Shared between a read and the thread that asked for it: the asker sets cancel when the
// picture is no longer wanted, and readers that go row by row stop early with kCancelled and
// keep done out of total up to date for a progress bar. Readers that cannot tell leave both 0.
struct ReadProgress {
    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
};

// What a reader may know of the panel that asks for the picture (the caller's context).
struct ReadContext {
    std::uint32_t background = 0xFFFFFFFF; // alpha is composed onto this colour (0xFFRRGGBB)
    // When both are > 0, a reader that can decode at a reduced size cheaply (JPEG's DCT
    // scaling) may return the smallest such size that still covers this box, and then sets
    // Bitmap::fullWidth/fullHeight. Others ignore it and return the full picture.
    int fitWidth = 0;
    int fitHeight = 0;
    ReadProgress* progress = nullptr; // may be null
    // Pictures that carry a profile (or EXIF's colour space, or PNG's gamma and chromaticities)
    // are shown in the screen's colours: those of screenProfile, sRGB when it is null. Off
    // leaves every picture's pixels as stored, with Bitmap::colours saying what they are in.
    bool colourManaged = true;
    IccProfile screenProfile;
};

// The row loops' view of ReadProgress: true when the read is to stop; rows counts done of total.
inline bool readCancelled(const ReadContext* ctx)
{
    return ctx && ctx->progress && ctx->progress->cancel.load(std::memory_order_relaxed);
}
inline void readRows(const ReadContext* ctx, std::int64_t done, std::int64_t total)
{
    if (ctx && ctx->progress) {
        ctx->progress->total.store(total, std::memory_order_relaxed);
        ctx->progress->done.store(done, std::memory_order_relaxed);
    }
}

// What the probe says of a file.
struct FileInfo {
    // "BMP", "GIF", "JPEG", "PNG", "PCX", "TIFF", "TGA", "EPS", "PCD", "WebP", "AVIF", "HEIC",
    // "HEIF", "JPEG XL", "RAW" (a camera's embedded preview)
    std::string name;
    int width = 0;
    int height = 0;
    int bits = 0;
    int colors = 0;
    std::string description; // shown as returned
};

void InitDll(const char* text);

// Removes the hidden temporary files of the saves under way (a save then fails). Only system
// calls: safe in a signal handler, for a program that ends by SIGTERM, SIGINT or SIGHUP.
void removeSaveTemporaries() noexcept;

// Probe by content (never by extension).
Status fileinfo(const char* path, FileInfo& info);
// TIFF facts: compression is the tag value, pages the page count.
Status getinfo(const char* path, int& width, int& height, int& compression, int& pages, int& bits);

// Readers: bits is the requested depth (1, 4, 8 or 24; the reader converts, dithering when asked);
// 0 or a depth above the file's keeps the file's own. ctx may be null.
Status readbmpfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readgiffile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readjpgfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readpngfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readpcxfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readtgafile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readepsfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readpcdfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
// Read only: WebP, AVIF, HEIC/HEIF, JPEG XL (the first frame or the primary picture of a file
// that holds more), camera RAW files (their embedded preview). Always 24 bits before the
// requested depth, alpha composed onto the context's background.
Status readwebpfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readaviffile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readheiffile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readjxlfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
Status readrawfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx);
// page counts from 0.
Status readtiffile(const char* path, int bits, bool dither, int page, Bitmap& out, const ReadContext* ctx);

// Writers: bits is the depth to write (the writer converts the bitmap as needed, dithering when
// asked); the bitmap stays the caller's and is not changed.
Status writebmpfile(const char* path, int bits, bool dither, const Bitmap& bmp);
Status writegiffile(const char* path, int bits, bool dither, const Bitmap& bmp);
Status writejpgfile(const char* path, int quality, int smoothing, int bits, const Bitmap& bmp);
Status writepngfile(const char* path, int bits, bool interlaced, bool dither, const Bitmap& bmp);
Status writepcxfile(const char* path, int bits, bool dither, const Bitmap& bmp);
Status writetgafile(const char* path, int bits, bool dither, const Bitmap& bmp);
// Lossy at quality 0-100, or lossless (quality is then the effort). A bits of 1, 4 or 8 first
// reduces the colours; the file is always true colour.
Status writewebpfile(const char* path, int quality, bool lossless, int bits, bool dither, const Bitmap& bmp);
// compressionTag is the TIFF tag value (1, 2, 3, 4, 5, 32773); append adds a page.
Status writetiffile(const char* path, int compressionTag, int bits, bool append, bool dither, const Bitmap& bmp);

// Turns: the result replaces bmp only on success. bits is the caller's depth hint.
Status RotateDdb90(int bits, Bitmap& bmp); // clockwise
Status RotateDdb180(int bits, Bitmap& bmp);
Status FlipDdb(int bits, Bitmap& bmp); // mirror top to bottom

// Depth conversion used by readers and writers: to 8 and 4 bits by quantization with a palette
// built from the picture (Floyd-Steinberg when dither is set), to 1 bit by threshold or dither,
// to 24 from any depth. Same depth copies.
Status ConvertDepth(const Bitmap& in, int bits, bool dither, Bitmap& out);

} // namespace codec
