#include "codec/Reduce.h"

#include "codec/Pixels.h"

#include <algorithm>
#include <cstring>

namespace codec::detail {

namespace {

// The row as 24-bit RGB: itself, or its indices expanded through the palette into `rgb`.
const std::uint8_t* asRgb(const std::uint8_t* row, int width, int bits, const std::vector<std::uint32_t>& palette,
                          std::vector<std::uint8_t>& rgb)
{
    if (bits == 24)
        return row;
    rgb.resize(static_cast<std::size_t>(width) * 3);
    const std::size_t colours = palette.size();
    for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(indexAt(row, x, bits));
        const std::uint32_t c = i < colours ? palette[i] : 0;
        rgb[3 * x] = static_cast<std::uint8_t>(c >> 16);
        rgb[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        rgb[3 * x + 2] = static_cast<std::uint8_t>(c);
    }
    return rgb.data();
}

// Writes the block averages of `sums` (R, G, B per output pixel of one output row) into dst.
void writeAverages(std::uint8_t* dst, int outWidth, int width, int factor, std::uint64_t rows,
                   const std::uint64_t* sums)
{
    for (int ox = 0; ox < outWidth; ++ox) {
        const std::uint64_t count = static_cast<std::uint64_t>(std::min(factor, width - ox * factor)) * rows;
        for (int c = 0; c < 3; ++c)
            dst[3 * ox + c] = static_cast<std::uint8_t>((sums[3 * ox + c] + count / 2) / count);
    }
}

// The reduced picture, zeroed, with the full size recorded.
bool allocateReduced(int width, int height, int factor, Bitmap& out)
{
    if (!out.allocate((width + factor - 1) / factor, (height + factor - 1) / factor, 24))
        return false;
    out.fullWidth = width;
    out.fullHeight = height;
    return true;
}

} // namespace

int reduceFactor(int width, int height, const ReadContext* ctx)
{
    if (!ctx || ctx->fitWidth <= 0 || ctx->fitHeight <= 0 || width <= 0 || height <= 0)
        return 1;
    const auto covers = [&](int n) {
        return (width + n - 1) / n >= ctx->fitWidth && (height + n - 1) / n >= ctx->fitHeight;
    };
    int n = std::max(1, std::min(width / ctx->fitWidth, height / ctx->fitHeight));
    while (covers(n + 1))
        ++n;
    return n;
}

bool RowReducer::start(int width, int height, int factor, Bitmap& out)
{
    factor_ = std::max(1, factor);
    width_ = width;
    height_ = height;
    if (!allocateReduced(width, height, factor_, out))
        return false;
    out_ = &out;
    sums_.assign(static_cast<std::size_t>(out.width) * 3, 0);
    block_ = -1;
    rows_ = 0;
    return true;
}

void RowReducer::add(int y, const std::uint8_t* row, int bits, const std::vector<std::uint32_t>& palette)
{
    if (!out_ || y < 0 || y >= height_)
        return;
    if (y / factor_ != block_) {
        flush();
        block_ = y / factor_;
    }
    row = asRgb(row, width_, bits, palette, rgb_);
    std::uint64_t* sum = sums_.data();
    for (int x = 0; x < width_; sum += 3) {
        const int stop = std::min(width_, x + factor_);
        std::uint32_t r = 0, g = 0, b = 0;
        for (const std::uint8_t* p = row + 3 * x; x < stop; ++x, p += 3) {
            r += p[0];
            g += p[1];
            b += p[2];
        }
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
    }
    ++rows_;
}

std::uint8_t* RowReducer::rowBuffer(int bits)
{
    source_.resize(static_cast<std::size_t>(Bitmap::strideFor(width_, bits)));
    return source_.data();
}

void RowReducer::finish() { flush(); }

void RowReducer::flush()
{
    if (!out_ || rows_ == 0 || block_ < 0)
        return;
    writeAverages(out_->row(block_), out_->width, width_, factor_, static_cast<std::uint64_t>(rows_), sums_.data());
    std::fill(sums_.begin(), sums_.end(), 0);
    rows_ = 0;
}

bool ScatteredReducer::start(int width, int height, int factor, Bitmap& out)
{
    factor_ = std::clamp(factor, 1, 4096); // 4096 * 4096 * 255 fits 32 bits
    width_ = width;
    height_ = height;
    if (!allocateReduced(width, height, factor_, out))
        return false;
    out_ = &out;
    sums_.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    return true;
}

void ScatteredReducer::add(int y, int first, int step, int count, const std::uint8_t* row, int bits,
                           const std::vector<std::uint32_t>& palette)
{
    if (!out_ || y < 0 || y >= height_ || count <= 0)
        return;
    row = asRgb(row, count, bits, palette, rgb_);
    std::uint32_t* line = sums_.data() + static_cast<std::size_t>(y / factor_) * out_->width * 3;
    for (int i = 0, x = first; i < count && x < width_; ++i, x += step) {
        std::uint32_t* sum = line + 3 * (x / factor_);
        sum[0] += row[3 * i];
        sum[1] += row[3 * i + 1];
        sum[2] += row[3 * i + 2];
    }
}

void ScatteredReducer::finish()
{
    if (!out_)
        return;
    std::vector<std::uint64_t> wide(static_cast<std::size_t>(out_->width) * 3);
    for (int oy = 0; oy < out_->height; ++oy) {
        const std::uint32_t* line = sums_.data() + static_cast<std::size_t>(oy) * out_->width * 3;
        std::copy(line, line + wide.size(), wide.begin());
        writeAverages(out_->row(oy), out_->width, width_, factor_,
                      static_cast<std::uint64_t>(std::min(factor_, height_ - oy * factor_)), wide.data());
    }
    sums_.clear();
    sums_.shrink_to_fit();
}

bool RowTarget::start(int width, int height, int bits, int factor)
{
    factor_ = std::max(1, factor);
    if (factor_ == 1)
        return layout_.allocate(width, height, bits);
    layout_.bits = bits;
    layout_.width = width;
    if (!reducer_.start(width, height, factor_, reduced_))
        return false;
    buffer_ = reducer_.rowBuffer(bits);
    return true;
}

Bitmap RowTarget::take()
{
    if (factor_ == 1)
        return std::move(layout_);
    reducer_.finish();
    return std::move(reduced_);
}

} // namespace codec::detail
