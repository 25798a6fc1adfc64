#pragma once
// The EXIF fields a photographer looks for (camera, lens, exposure, date, orientation, GPS),
// read from the TIFF-structured block of a JPEG's APP1 segment, a PNG's eXIf chunk, a WebP's
// EXIF chunk or a TIFF file itself. Bounds-checked everywhere: a field that points outside the
// block is skipped and marks the result malformed, never read.
#include <cstddef>
#include <cstdint>
#include <string>

namespace codec {

struct ExifRational {
    std::uint32_t num = 0;
    std::uint32_t den = 0;
    bool present() const { return den != 0; }
    double value() const { return den ? double(num) / double(den) : 0.0; }
};

struct ExifFields {
    std::string make;
    std::string model;
    std::string lensMake;
    std::string lensModel;
    std::string dateTaken;     // DateTimeOriginal, else IFD0's DateTime: "YYYY:MM:DD HH:MM:SS"
    ExifRational exposureTime; // seconds
    ExifRational fNumber;
    ExifRational focalLength; // millimetres
    int focalLength35 = 0;    // 0: absent
    int iso = 0;              // 0: absent
    int orientation = 0;      // 1 to 8; 0: absent or out of range
    bool hasGps = false;      // latitude and longitude both read
    double latitude = 0;      // degrees, south negative
    double longitude = 0;     // degrees, west negative
    bool hasAltitude = false;
    double altitude = 0;      // metres, below sea level negative
    int colorSpace = 0;       // the Exif IFD's ColorSpace: 1 sRGB, 0xFFFF uncalibrated; 0: absent
    std::string interopIndex; // "R98" (sRGB), "R03" (Adobe RGB), ...; empty: absent
    // IFD0's ICC profile (TIFF files): a range of the parsed block, valid while the block is.
    const std::uint8_t* icc = nullptr;
    std::size_t iccSize = 0;
    // IFD1's JPEG thumbnail as an offset and length inside the block; 0 when there is none.
    std::uint32_t thumbnailOffset = 0;
    std::uint32_t thumbnailLength = 0;
    // Something in the block pointed outside it, looped or had the wrong type; what could be
    // read is kept.
    bool malformed = false;

    bool empty() const;
};

// A TIFF-structured block (starting with "II*\0" or "MM\0*"): IFD0, the Exif IFD with its
// interoperability IFD, the GPS IFD and IFD1's thumbnail. False when the header or IFD0 cannot be read; fields stays as far as it was filled.
bool ParseExifTiff(const std::uint8_t* data, std::size_t size, ExifFields& fields);

// The TIFF-structured EXIF block inside a file's bytes: a JPEG's APP1 "Exif" segment, a PNG's
// eXIf chunk, a WebP's EXIF chunk or a TIFF file as a whole. False when there is none.
bool FindExifBlock(const std::uint8_t* data, std::size_t size, const std::uint8_t*& block, std::size_t& blockSize);

// An APP1 segment's data (starting with "Exif\0\0"): ParseExifTiff on the block inside.
bool ParseExifSegment(const std::uint8_t* data, std::size_t size, ExifFields& fields);

// FindExifBlock and ParseExifTiff on the file at path (mapped, not copied).
bool ReadExifFields(const char* path, ExifFields& fields);

} // namespace codec
