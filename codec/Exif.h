#pragma once
// EXIF facts of a JPEG's APP1 segment, and the ICC profile's description, read with our own
// walk of the TIFF structure inside: the JPEG reader takes the orientation from it, the
// command line's inventory every field a photo collection is searched by.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace codec {

struct ExifFacts {
    std::string make, model, lensMake, lensModel;
    std::string dateTaken; // DateTimeOriginal, else DateTime: "YYYY:MM:DD HH:MM:SS" as stored
    std::optional<double> exposureSeconds, fNumber, focalLengthMm, latitude, longitude, altitudeM;
    std::optional<int> iso;
    int orientation = 1; // 1 to 8; 1 when absent or out of range
    bool present = false; // an "Exif" APP1 segment with a readable TIFF header was found
};

// Parses an APP1 segment's data (starting with "Exif\0\0"). Unreadable or out-of-range
// entries are left out; never reads outside [data, data + size).
ExifFacts ParseExif(const std::uint8_t* data, std::size_t size);

// The Orientation tag of IFD0 alone (1 to 8; 1 when absent or unreadable).
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// What a JPEG file's header markers hold: its EXIF facts and the description of its embedded
// ICC profile (the APP2 "ICC_PROFILE" chunks joined). False when path is no JPEG file.
struct JpegMetadata {
    ExifFacts exif;
    std::string iccDescription; // empty without a profile or when it has no description
};
bool ReadJpegMetadata(const char* path, JpegMetadata& out);

// The profile's description (lcms2's "description" info in English); empty when unreadable.
std::string IccDescription(const std::uint8_t* icc, std::size_t size);

} // namespace codec
