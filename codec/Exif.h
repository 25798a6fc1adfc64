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
    int orientation = 1;  // 1 to 8; 1 when absent or out of range
    bool present = false; // an "Exif" APP1 segment with a readable TIFF header was found
};

// Parses an APP1 segment's data (starting with "Exif\0\0"). Unreadable or out-of-range
// entries are left out; never reads outside [data, data + size).
ExifFacts ParseExif(const std::uint8_t* data, std::size_t size);

// The Orientation tag of IFD0 alone (1 to 8; 1 when absent or unreadable).
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// What EXIF says of the colours when no profile is embedded: ColorSpace 1 is sRGB; 0xFFFF is
// uncalibrated, and cameras that shoot Adobe RGB mark that with the interoperability index
// "R03". Unknown when the tag is absent or says something else.
enum class ExifColourSpace { Unknown, Srgb, AdobeRgb, Uncalibrated };
ExifColourSpace ExifColourSpaceOf(const std::uint8_t* data, std::size_t size);

// What a picture file's metadata holds: its EXIF facts (a JPEG's APP1, a PNG's eXIf chunk, a
// TIFF's own first directory) and the description of its embedded ICC profile (JPEG APP2
// chunks, PNG iCCP, the TIFF tag). False when the file is none of those formats.
struct PictureMetadata {
    ExifFacts exif;
    std::string iccDescription; // empty without a profile or when it has no description
};
bool ReadPictureMetadata(const char* path, PictureMetadata& out);

// The profile's description (lcms2's "description" info in English); empty when unreadable.
std::string IccDescription(const std::uint8_t* icc, std::size_t size);

} // namespace codec
