#pragma once
// Decoding for the screen: a reader that meets a fit box reduces the picture by an integer box
// filter as its rows come, so a picture far larger than the screen is never held at full size.
#include "codec/Codec.h"

#include <cstdint>
#include <vector>

namespace codec::detail {

// The largest integer n for which a width x height picture shrunk n times (rounding up) still
// covers the context's fit box in both directions; 1 without a box or when none is smaller.
int reduceFactor(int width, int height, const ReadContext* ctx);

// Averages n x n blocks of source rows into a 24-bit picture of ceil(width / n) x
// ceil(height / n); blocks at the right and bottom edges average what they have. Rows may come
// top-down or bottom-up (one direction per picture), and only one block's column sums are kept.
class RowReducer {
public:
    // Allocates `out` (zeroed: rows that never come stay black) and records the full size in
    // it. False when the picture cannot be allocated.
    bool start(int width, int height, int factor, Bitmap& out);
    // Source row y in a bitmap row's layout: 24-bit RGB, or 1, 2, 4 or 8-bit indices into the
    // palette (an index beyond it counts as black).
    void add(int y, const std::uint8_t* row, int bits, const std::vector<std::uint32_t>& palette);
    // A buffer for one source row of this width at the given depth, for a reader to decode into.
    std::uint8_t* rowBuffer(int bits);
    // Writes the block still being gathered.
    void finish();

private:
    void flush();
    Bitmap* out_ = nullptr;
    int width_ = 0, height_ = 0, factor_ = 1;
    int block_ = -1, rows_ = 0;
    std::vector<std::uint64_t> sums_; // R, G, B per output column
    std::vector<std::uint8_t> rgb_;   // an indexed row expanded
    std::vector<std::uint8_t> source_;
};

// The same averages for pixels that come scattered, as the passes of an interlaced picture
// give them: sums for every output pixel are kept until the end (four times the reduced
// picture, never the full one). Each source pixel must come once.
class ScatteredReducer {
public:
    // As RowReducer::start; factors above 4096 are taken as 4096, so no sum can overflow.
    bool start(int width, int height, int factor, Bitmap& out);
    // `count` pixels of source row y at x = first, first + step, ..., in a row layout as
    // RowReducer::add takes.
    void add(int y, int first, int step, int count, const std::uint8_t* row, int bits,
             const std::vector<std::uint32_t>& palette);
    void finish();

private:
    Bitmap* out_ = nullptr;
    int width_ = 0, height_ = 0, factor_ = 1;
    std::vector<std::uint32_t> sums_; // R, G, B per output pixel
    std::vector<std::uint8_t> rgb_;
};

// Where a reader that decodes row by row puts its rows: the full picture, or, with a factor
// above 1, a row buffer handed to the reducer as each row is done.
class RowTarget {
public:
    // Sets up a width x height picture whose rows have `bits`; false when it cannot be allocated.
    bool start(int width, int height, int bits, int factor);
    bool reducing() const { return factor_ > 1; }
    // The rows' depth and palette; the picture itself when not reducing.
    Bitmap& layout() { return layout_; }
    std::uint8_t* row(int y) { return factor_ > 1 ? buffer_ : layout_.row(y); }
    // The bytes of one row in that layout.
    std::size_t rowBytes() const { return static_cast<std::size_t>(Bitmap::strideFor(layout_.width, layout_.bits)); }
    void done(int y)
    {
        if (factor_ > 1)
            reducer_.add(y, buffer_, layout_.bits, layout_.palette);
    }
    // The picture, full or reduced.
    Bitmap take();

private:
    int factor_ = 1;
    Bitmap layout_, reduced_;
    RowReducer reducer_;
    std::uint8_t* buffer_ = nullptr;
};

} // namespace codec::detail
