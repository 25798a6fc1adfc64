#pragma once
// Inside the codec: pictures that carry an ICC profile are shown in the screen's colours (sRGB
// unless the caller hands down the screen's profile). lcms2 builds the transforms; the common
// case, one matrix-and-curves profile to another, runs through tables of our own, several
// times faster than lcms2's 8-bit path. Built transforms are kept by profile bytes, so a folder
// of one camera's files builds one.
#include "codec/Codec.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace codec::detail {

// How the pixels handed to a transform are laid out. CMYK comes in as ink (0 = none), or
// inverted as Adobe's JPEG writers store it.
enum class PixelLayout { Rgb, Rgba, Cmyk, CmykInverted };

class ColourTransform;
using Transform = std::shared_ptr<const ColourTransform>;

// The transform from the profile to the caller's screen for pixels of this layout. Null when
// none is wanted (colour management is off, or a grey profile on a grey picture) and when
// the profile cannot be used; broken then says the latter.
Transform transformFor(const IccProfile& profile, PixelLayout layout, const ReadContext* ctx, bool& broken);

// Runs rows through the transform: in and out may be the same rows when the layout has three
// or four bytes a pixel both ways (RGB, RGBA); CMYK rows go to separate RGB rows.
void applyRows(const ColourTransform& t, const std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
               std::size_t outStride, int width, int rows);

// The picture's colours after the transform: icc becomes the screen's (null for sRGB) and
// corrected is set; the file's profile stays what a read without colour management gives.
void markCorrected(const ColourTransform& t, Bitmap& pic);

// Everything a reader does once it has the file's profile (or none) and the decoded picture:
// 24-bit rows or the palette go through the transform, or the picture is marked as in the
// file's profile (colour management off) or as broken. Big pictures split over threads.
void correctPicture(const IccProfile& profile, const ReadContext* ctx, Bitmap& pic);

// Follows a decoder down its rows on a second thread, so that the transform of each band
// overlaps the decode of the next and costs almost no time of its own.
class RowFollower {
public:
    RowFollower(Transform t, Bitmap& pic);
    ~RowFollower();
    RowFollower(const RowFollower&) = delete;
    RowFollower& operator=(const RowFollower&) = delete;
    // Rows [0, rows) are final.
    void ready(int rows);
    // Transforms what is left and waits; the picture is then marked.
    void finish();

private:
    static constexpr int kBand = 16; // rows a wake-up waits for, so no thread is woken each row
    void run();
    void stop(); // the threads finish the ready rows and end
    Transform t_;
    Bitmap& pic_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int ready_ = 0;
    int done_ = 0; // rows claimed by a thread (or, without threads, transformed)
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};

// Profiles built for files that describe their colours without one: Adobe RGB (1998) for
// EXIF's "R03" mark, and PNG's gamma and chromaticities. Empty when lcms2 cannot build it.
IccProfile adobeRgbProfile();
// gamma is the file's (the encoding exponent, 0.45455 for 2.2); chrm, when not null, holds the
// white point and the red, green and blue x, y pairs.
IccProfile profileFromGamma(double gamma, const double* chrm);

// The profile of a PNG iCCP chunk's data (name, NUL, method 0, the zlib stream); null, with
// broken set, when the chunk is malformed or its stream broken.
IccProfile iccOfIccpChunk(const std::uint8_t* data, std::size_t size, bool& broken);

// What a writer may embed with RGB or palette pixels: a profile of RGB colours (a grey picture's
// grey profile, say, would misdescribe the RGB file it is written to).
bool embeddable(const IccProfile& profile);

// Rows of 8-bit RGB (or RGBA, alpha kept) in the profile's colours into the caller's screen's,
// in place, for the formats whose library hands us the profile and the rows; colours says what
// the rows are in afterwards. False, with the pixels as they were, when nothing was done.
bool toScreen(const ReadContext* ctx, const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width,
              int height, std::size_t stride, bool alpha, PixelColours& colours);
// The same into sRGB, for callers without a context.
bool toSrgb(const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width, int height,
            std::size_t stride, bool alpha);

} // namespace codec::detail

namespace codec::detail {

// Pictures described by CICP code points (an nclx box: colour primaries and transfer
// characteristics, ITU-T H.273) instead of an ICC profile. Unspecified values count as sRGB.
bool cicpIsSrgb(int primaries, int transfer);
// Whether the conversion knows both code points.
bool cicpSupported(int primaries, int transfer);
// The conversion from such colours to the screen's (sRGB unless the context hands down a
// matrix-and-curves profile of the screen), prepared once for a picture and then applied to
// any of its rows, from any thread. Input rows are 16-bit R, G, B (or R, G, B, A) samples of
// 0 ... maxValue; output rows 8-bit of the same layout; strides in samples for the input, bytes
// for the output. PQ and HLG are shown with their reference white (203 cd/m2) as white;
// brighter light is clipped in the picture's primaries (highlights go to white).
class CicpConversion {
public:
    // False for code points it does not know.
    bool prepare(int primaries, int transfer, int maxValue, const ReadContext* ctx = nullptr);
    void apply(const std::uint16_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride, int width,
               int height, bool alpha) const;
    // The profile the output is in: the screen's, or null for sRGB.
    const IccProfile& target() const { return target_; }

private:
    static constexpr std::size_t kSteps = 65536;
    std::vector<float> linear_;         // light of each 16-bit value
    std::vector<std::uint8_t> encoded_; // each output channel's byte of linear light in 65535 steps
    float matrix_[3][3] = {};           // the primaries' linear light to the output's
    IccProfile target_;
    bool hlg_ = false;
    int maxValue_ = 0;
};

// Prepares the conversion and applies it to a whole picture, large ones in strips on several
// threads; colours says what the output is in. False, nothing written, for code points it does
// not know.
bool cicpToScreen(const ReadContext* ctx, int primaries, int transfer, const std::uint16_t* in, std::size_t inStride,
                  int maxValue, std::uint8_t* out, std::size_t outStride, int width, int height, bool alpha,
                  PixelColours& colours);

} // namespace codec::detail
