#pragma once
// The PNG reader's own pixel data path for the common files (8 bits per sample, not interlaced):
// zlib inflates the IDAT chunks on a thread of its own while the caller's thread unfilters the
// rows and hands them on, where libpng would do both on one thread with a plain C unfilter.
#include "codec/Codec.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace codec::detail {

// Where the unfiltered rows go, in order from row 0. Each row is unfiltered into target(y);
// the previous target must keep its bytes until the next row is done, as it is that row's
// prior row.
class PngRowSink {
public:
    virtual ~PngRowSink() = default;
    virtual std::uint8_t* target(int y) = 0;
    // The row is ready; anything but kOk stops the read with that status.
    virtual Status done(int y, const std::uint8_t* row) = 0;
};

// A place in the pixel data where a read can begin again without inflating what lies before it:
// a deflate block boundary, with the inflated window before it, the filtered bytes of its row
// before it and the row above unfiltered. A picture too large to hold keeps a few of them, so
// that each part of it read at full size starts near that part instead of at the first row.
struct PngSeekPoint {
    int row = 0;                       // the row the point falls in
    std::uint32_t inRow = 0;           // that row's filtered bytes before the point (its filter type too)
    long bufferOffset = 0;             // the file read the point falls in: where it began,
    std::uint32_t bufferBytes = 0;     // how long it was,
    std::uint32_t skip = 0;            // and the bytes of it inflated before the point
    std::uint32_t chunkLeft = 0;       // bytes of the IDAT chunk from bufferOffset on, its CRC not counted
    std::uint32_t crc = 0;             // that chunk's CRC over its type and its data before bufferOffset
    int bits = 0;                      // bits of the byte before the point that are still to be inflated
    std::uint8_t lastByte = 0;         // that byte
    std::vector<std::uint8_t> window;  // up to 32 KB inflated before the point
    std::vector<std::uint8_t> partial; // the row's filtered bytes before the point
    std::vector<std::uint8_t> prior;   // the row above unfiltered; empty for the first row
};

struct PngRows {
    int width = 0;
    int height = 0;
    int channels = 1; // bytes per pixel: 1, 3 or 4
    int rows = 0;     // rows to read from the top; the stream is finished only when all are
    bool checkAdler = false;
    // Where the read begins: a point an earlier read of the same file left (the first row read
    // is its row), or the first IDAT chunk.
    const PngSeekPoint* from = nullptr;
    // Where to add points while reading, one every pointSpacing inflated bytes or more.
    std::vector<PngSeekPoint>* points = nullptr;
    std::uint64_t pointSpacing = 0;
};

// The first IDAT chunk's length, for a file whose reading libpng has left just after that
// chunk's length and type; nullopt, with the file where it was, when it is not there.
std::optional<std::uint32_t> firstIdatLength(std::FILE* f);

// Reads the pixel data from there (or from shape.from, where firstLength is not used). The status is kPngError for every fault libpng refuses the
// file for (a chunk's CRC, a cut file, bad deflate data, a bad filter, too little data), or what
// the sink stopped with.
Status readPngRows(std::FILE* f, std::uint32_t firstLength, const PngRows& shape, PngRowSink& sink);

// The reads this thread has made through readPngRows, for tests of which path a file takes, and
// the rows they unfiltered, for tests of where a read began.
std::uint64_t pngFastReads();
std::uint64_t pngFastRows();

// One row's unfilter, in place of the filtered bytes in `raw` put into `out`; prior is the row
// above (all zero for the first). False for an unknown filter type.
bool unfilterPngRow(int filter, const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out,
                    std::size_t bytes, int bpp);

} // namespace codec::detail
