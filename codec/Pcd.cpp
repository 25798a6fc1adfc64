// Kodak Photo CD: our own reader of the Base image (768 x 512), the largest resolution stored
// without Huffman-coded residuals. The file is a run of 2048-byte sectors; the image pack
// information ("PCD_IPI") is in sector 1 and the Base image starts at sector 96, stored as pairs of
// luma rows followed by one row of each chroma channel at half resolution both ways.
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace codec {
namespace {

constexpr long kSector = 2048;
constexpr long kBaseOffset = 96 * kSector;
constexpr int kWidth = 768;
constexpr int kHeight = 512;
constexpr long kBaseBytes = long(kWidth) * kHeight * 3 / 2;
// Byte of the image pack information whose low two bits give the turn the picture needs.
constexpr long kRotationOffset = 0x0E02;

struct Layout {
    int turns = 0; // quarter turns counter-clockwise that stand the picture upright
};

Status readLayout(FILE* f, Layout& layout)
{
    unsigned char sig[7];
    if (std::fseek(f, kSector, SEEK_SET) != 0 || std::fread(sig, 1, 7, f) != 7 || std::memcmp(sig, "PCD_IPI", 7) != 0)
        return kNotRecognized;
    if (std::fseek(f, kRotationOffset, SEEK_SET) != 0)
        return kTruncated;
    const int attributes = std::fgetc(f);
    if (attributes == EOF)
        return kTruncated;
    layout.turns = attributes & 3;
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) < kBaseOffset + kBaseBytes)
        return kTruncated;
    return kOk;
}

std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Chroma at full resolution from a half-resolution row, by linear interpolation between
// neighbouring samples (each sample sits over two luma pixels).
double chromaAt(const std::uint8_t* row, int x)
{
    const int i = x >> 1;
    if ((x & 1) == 0 || i + 1 >= kWidth / 2)
        return row[i];
    return (row[i] + row[i + 1]) / 2.0;
}

} // namespace

namespace detail {

Status probePcd(const char* path, FileInfo& info)
{
    File f = openRead(path);
    if (!f)
        return kCannotOpen;
    Layout layout;
    const Status status = readLayout(f.get(), layout);
    if (status != kOk)
        return status;
    const bool upright = layout.turns % 2 == 0;
    info.name = "PCD";
    info.width = upright ? kWidth : kHeight;
    info.height = upright ? kHeight : kWidth;
    info.bits = 24;
    info.colors = 16777216;
    info.description = "Photo CD Base";
    return kOk;
}

} // namespace detail

static Status readpcdfileBody(const char* path, int bits, bool dither, Bitmap& out)
{
    detail::File f = detail::openRead(path);
    if (!f)
        return kCannotOpen;
    Layout layout;
    Status status = readLayout(f.get(), layout);
    if (status != kOk)
        return status;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(kBaseBytes));
    if (std::fseek(f.get(), kBaseOffset, SEEK_SET) != 0 ||
        std::fread(data.data(), 1, data.size(), f.get()) != data.size())
        return kTruncated;
    Bitmap pic;
    if (!pic.allocate(kWidth, kHeight, 24))
        return kOutOfMemory;
    constexpr int pairBytes = kWidth * 2 + kWidth; // two luma rows, then the two half chroma rows
    for (int pair = 0; pair < kHeight / 2; ++pair) {
        const std::uint8_t* base = data.data() + static_cast<std::size_t>(pair) * pairBytes;
        const std::uint8_t* c1 = base + 2 * kWidth;
        const std::uint8_t* c2 = c1 + kWidth / 2;
        for (int r = 0; r < 2; ++r) {
            const std::uint8_t* luma = base + r * kWidth;
            std::uint8_t* outRow = pic.row(pair * 2 + r);
            for (int x = 0; x < kWidth; ++x) {
                // Kodak's PhotoYCC for display: luma scaled by 1.3584, chroma centred on 156 and 137.
                const double y = 1.3584 * luma[x];
                const double blue = 2.2179 * (chromaAt(c1, x) - 156);
                const double red = 1.8215 * (chromaAt(c2, x) - 137);
                outRow[3 * x] = clamp8(y + red);
                outRow[3 * x + 1] = clamp8(y - 0.194 * blue - 0.509 * red);
                outRow[3 * x + 2] = clamp8(y + blue);
            }
        }
    }
    if (layout.turns != 0) {
        // Quarter turns counter-clockwise: 1 needs orientation 8, 2 is upside down, 3 is 6.
        static const int orientation[] = {1, 8, 3, 6};
        Bitmap upright;
        status = detail::orient(pic, orientation[layout.turns], upright);
        if (status != kOk)
            return status;
        pic = std::move(upright);
    }
    return detail::deliver(pic, bits, dither, out);
}

Status readpcdfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext*)
{
    return detail::guarded([&] { return readpcdfileBody(path, bits, dither, out); });
}

} // namespace codec
