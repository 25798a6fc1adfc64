#pragma once
// Inside the codec: pictures that carry an ICC profile are shown in sRGB, as the screen (and
// every other reader's output) is taken to be. lcms2 does the transform.
#include <cstddef>
#include <cstdint>

namespace codec::detail {

// Turns rows of 8-bit R, G, B (or R, G, B, A, alpha kept) from the colours of the profile into
// sRGB, in place. False, with the pixels as they were, when the profile is not an RGB profile
// lcms2 can use: the picture then shows as if it were sRGB.
bool toSrgb(const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width, int height,
            std::size_t stride, bool alpha);

} // namespace codec::detail
