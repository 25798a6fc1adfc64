#pragma once
// Decoder of packed device-independent bitmaps, the pixel format inside icons, cursors and
// metafile bitmap records. Every size is checked against the bytes at hand before anything is
// read or allocated, since all three come from outside.
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace imaging::dib {

// Largest side and area a DIB may have; beyond them the header is refused unread.
inline constexpr int kMaxSide = 32768;
inline constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;

struct Header {
    int width = 0;
    int height = 0; // always positive; topDown says the row order
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha bit fields
    int headerSize = 0;
    int paletteEntries = 0;     // entries stored after the header
    int paletteEntrySize = 4;   // 3 for the old core header
    std::size_t bitsOffset = 0; // from the start of the header, for a packed DIB
};

// Reads the header and the size of the colour table. heightDivisor is 2 for icon and cursor
// images, whose stored height counts the AND mask too.
bool parseHeader(const std::uint8_t* data, std::size_t size, Header& header, QString& error, int heightDivisor = 1);

// Bytes of one stored row at this width and depth (rows are padded to 4 bytes); 0 on overflow.
std::size_t rowBytes(int width, int bits);

// Decodes a packed DIB (header, colour table, pixels in one block) into an ARGB32 image.
// When useAlpha is set, a 32-bit DIB's fourth byte is taken as alpha (icons); otherwise the
// picture is opaque. Uncompressed pixels must all be there; RLE runs stop where the data does.
QImage decodePacked(const std::uint8_t* data, std::size_t size, QString& error, int heightDivisor = 1,
                    bool useAlpha = false);

// As decodePacked, with the header and colour table in one block and the pixels in another
// (the metafile records that store them apart).
QImage decodeSplit(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize,
                   QString& error, bool useAlpha = false);

// Decodes pixel data given an already parsed header and palette; shared by the two above.
QImage decodePixels(const Header& header, const QList<QRgb>& palette, const std::uint8_t* bits, std::size_t bitsSize,
                    bool useAlpha, QString& error);

QList<QRgb> readPalette(const Header& header, const std::uint8_t* data, std::size_t size);

// True when every chunk of the PNG stream in data fits in it, up to IEND. libpng allocates
// what a chunk's length claims before it reads the chunk, so a stream is checked first.
bool pngChunksFit(const std::uint8_t* data, std::size_t size);

} // namespace imaging::dib
