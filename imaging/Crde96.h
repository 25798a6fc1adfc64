#pragma once
// The format table and the loader: the only caller of the codec library. Free operations with
// constant tables and no state; failures come back as false plus a text, never as exceptions.
#include "codec/Codec.h"

#include <QString>

#include <cstdint>

namespace imaging {

// The image kinds; the conversion's target formats and the "CvtType" setting are 0 to 5. Kinds
// from 16 on came later and keep the first sixteen's numbers as stored: WebP, AVIF, HEIC/HEIF,
// JPEG XL and camera RAW previews through the codec, SVG through Qt (like the metafiles).
enum ImageKind : std::uint8_t {
    ikBmp = 0,
    ikGif,
    ikJpg,
    ikPng,
    ikPcx,
    ikTif,
    ikTga,
    ikEps,
    ikPcd,
    ikIco,
    ikWmf,
    ikEmf,
    ikCur,
    ikAni,
    ikExe,
    ikNone = 15,
    ikWebp = 16,
    ikAvif,
    ikHeic,
    ikJxl,
    ikRaw,
    ikSvg
};
inline constexpr int kImageKindCount = 22;

// TIFF compression as the settings store it (0 to 5).
enum TCrTIFFCompression : std::uint8_t { coNone = 0, coCCITT, coFaxCCITT3, coFaxCCITT4, coLZW, coPackBits };
inline constexpr int kTIFFCompressionCount = 6;
// The TIFF tag value (1, 2, 3, 4, 5, 32773); a value outside the six gives 1, no compression.
int TIFFCompressionTag(TCrTIFFCompression compression);
// "None", "CCITT", "FaxCCITT3", "FaxCCITT4", "LZW", "PackBits"; a value outside the six: "None".
QString TIFFCompressionName(TCrTIFFCompression compression);
// The display name of a tag value read from a file; a tag that is none of the six shows as "None".
QString TIFFCompressionNameOfTag(int tag);

// The depth asked of a writer, in the settings' order.
enum class ColorDepthOption : std::uint8_t { BlackWhite, Colors16, Colors256, TrueColor, Automatic };

// What the probe says of a file.
struct TImageInfo {
    ImageKind Kind = ikNone;
    QString FormatName;
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    int Colors = 0;
    QString Description;
    int PageCount = 0;
};

// Initialises the codec library; `window` names the caller (the desktop, the main window).
void InitCodec(const QString& window = QString());

// Ends the helper programs that readers run (Ghostscript for EPS) and removes their files and
// the hidden temporaries of saves under way; for a program that is being ended by a signal: safe
// inside a signal handler.
void EndExternalRenders() noexcept;

// The kind whose extension equals ext lower-cased (a leading dot is dropped), searching kinds
// 0 to 13, then the later kinds with their other extensions (heif; the RAW makers'); no match
// gives ikNone.
ImageKind KindFromExtension(const QString& ext);
QString ExtensionOfKind(ImageKind kind); // "bmp" ... "---"
QString FilterOfKind(ImageKind kind);    // "Windows bitmaps (*.bmp)|*.bmp" ...
// "BMP" 0 ... "PCD" 8, "WebP" 16, "AVIF" 17, "HEIC" and "HEIF" 18, "JPEG XL" 19, "RAW" 20; any
// other text gives ikNone.
ImageKind KindFromFormatName(const QString& name);

// The screen's bits per pixel; 16 and above 24 count as 24, and so does no screen at all (the
// command line, tests, or a call from a thread other than the GUI thread).
int DisplayDepth();
// Bits per pixel of the bitmap; 0 when it holds no picture.
int BitmapDepth(const codec::Bitmap& bitmap);

// The probe; on failure, when reason is given, the codec's text for why ("The file is empty" for
// an empty file), so that every caller that refuses a file can say the same thing.
bool QueryImageInfo(const QString& path, TImageInfo& info, QString* reason = nullptr);

// How codec pictures are shown: colour managed (the default) into the screen's ICC profile, sRGB
// when the screen publishes none. The window layer sets it from the settings and the X server;
// every read takes it, on any thread.
struct TDisplayColours {
    bool Managed = true;
    codec::IccProfile ScreenProfile;
};
void SetDisplayColours(const TDisplayColours& colours);
TDisplayColours DisplayColours();
// The display colours from the setting and the screen's profile, which the X server is asked for
// once (on the window's thread; a calibration changed while we run shows from the next start).
void UseDisplayColours(bool managed);
// A read context given the display colours, unless it turns colour management off itself.
void ApplyDisplayColours(codec::ReadContext& context);

// Reads path into bitmap at the smaller of the screen's and the file's depth, with the reader
// of the format the probe finds. On failure the bitmap is left as it was. A read on a worker
// thread passes the screen's depth as the window's thread saw it (0: DisplayDepth() here).
// A reader that returned what a cut-off file held sets bitmap.truncated. The display colours
// apply unless the context turns colour management off.
bool ReadImage(const QString& path, codec::Bitmap& bitmap, bool dither, int page, QString& error,
               const codec::ReadContext* context = nullptr, int displayDepth = 0);

// The writer options, with the picture panel's values at creation.
struct TWriteOptions {
    int JPEGQuality = 80;
    int JPEGSmoothing = 0;
    bool PNGInterlaced = false;
    TCrTIFFCompression TIFFCompression = coLZW;
    bool TIFFAppend = false;
    bool Dither = true;
    int WebPQuality = -1; // 0-100; below 0 the JPEG quality serves
    bool WebPLossless = false;
};
bool WriteImage(const codec::Bitmap& bitmap, const QString& path, ImageKind kind, ColorDepthOption depth,
                int sourceBits, const TWriteOptions& options, QString& error);

// The depth that Automatic writes for a kind and the source's bits.
int AutoDepth(ImageKind kind, int bits);
// Bits of a depth option other than Automatic (1, 4, 8, 24).
int BitsOfDepthOption(ColorDepthOption depth);

// Turn or flip in place; the codec status (1 is success). A failure leaves the bitmap as it was.
codec::Status Rotate90Bitmap(codec::Bitmap& bitmap, int depth);
codec::Status Rotate180Bitmap(codec::Bitmap& bitmap, int depth);
codec::Status FlipBitmap(codec::Bitmap& bitmap, int depth);

// "" for 1; the codec's text for a code it knows; "Reading bad image" otherwise.
QString CodecErrorText(int code);

} // namespace imaging
