#pragma once
// Inside the codec: pictures that carry an ICC profile are shown in sRGB, as the screen (and
// every other reader's output) is taken to be. lcms2 does the transform.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec::detail {

// Turns rows of 8-bit R, G, B (or R, G, B, A, alpha kept) from the colours of the profile into
// sRGB, in place. False, with the pixels as they were, when the profile is not an RGB profile
// lcms2 can use: the picture then shows as if it were sRGB.
bool toSrgb(const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width, int height,
            std::size_t stride, bool alpha);

} // namespace codec::detail

namespace codec::detail {

// Pictures described by CICP code points (an nclx box: colour primaries and transfer
// characteristics, ITU-T H.273) instead of an ICC profile. Unspecified values count as sRGB.
bool cicpIsSrgb(int primaries, int transfer);
// Whether cicpToSrgb knows both code points.
bool cicpSupported(int primaries, int transfer);
// The conversion from such colours to sRGB, prepared once for a picture and then applied to
// any of its rows, from any thread. Input rows are 16-bit R, G, B (or R, G, B, A) samples of
// 0 ... maxValue; output rows 8-bit of the same layout; strides in samples for the input, bytes
// for the output. PQ and HLG are shown with their reference white (203 cd/m2) as sRGB white;
// brighter light is clipped in the picture's primaries (highlights go to white).
class CicpConversion {
public:
    // False for code points it does not know.
    bool prepare(int primaries, int transfer, int maxValue);
    void apply(const std::uint16_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride, int width,
               int height, bool alpha) const;

private:
    std::vector<float> linear_;         // light of each 16-bit value
    std::vector<std::uint8_t> encoded_; // sRGB byte of linear light in 65535 steps
    float matrix_[3][3] = {};           // the primaries' linear light to linear sRGB
    bool hlg_ = false;
    int maxValue_ = 0;
};

// Prepares the conversion and applies it to a whole picture, large ones in strips on several
// threads. False, nothing written, for code points it does not know.
bool cicpToSrgb(int primaries, int transfer, const std::uint16_t* in, std::size_t inStride, int maxValue,
                std::uint8_t* out, std::size_t outStride, int width, int height, bool alpha);

} // namespace codec::detail
