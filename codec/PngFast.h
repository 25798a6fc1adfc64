#pragma once
// The PNG reader's own pixel data path for the common files (8 bits per sample, not interlaced):
// zlib inflates the IDAT chunks on a thread of its own while the caller's thread unfilters the
// rows and hands them on, where libpng would do both on one thread with a plain C unfilter.
#include "codec/Codec.h"

#include <cstdint>
#include <cstdio>
#include <optional>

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

struct PngRows {
    int width = 0;
    int height = 0;
    int channels = 1; // bytes per pixel: 1, 3 or 4
    int rows = 0;     // rows to read from the top; the stream is finished only when all are
    bool checkAdler = false;
};

// The first IDAT chunk's length, for a file whose reading libpng has left just after that
// chunk's length and type; nullopt, with the file where it was, when it is not there.
std::optional<std::uint32_t> firstIdatLength(std::FILE* f);

// Reads the pixel data from there. The status is kPngError for every fault libpng refuses the
// file for (a chunk's CRC, a cut file, bad deflate data, a bad filter, too little data), or what
// the sink stopped with.
Status readPngRows(std::FILE* f, std::uint32_t firstLength, const PngRows& shape, PngRowSink& sink);

// The reads this thread has made through readPngRows, for tests of which path a file takes.
std::uint64_t pngFastReads();

// One row's unfilter, in place of the filtered bytes in `raw` put into `out`; prior is the row
// above (all zero for the first). False for an unknown filter type.
bool unfilterPngRow(int filter, const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out,
                    std::size_t bytes, int bpp);

} // namespace codec::detail
