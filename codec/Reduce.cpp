#include "codec/Reduce.h"

#include "codec/Pixels.h"

#include <algorithm>
#include <cstring>

namespace codec::detail {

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
    const int w = (width + factor_ - 1) / factor_, h = (height + factor_ - 1) / factor_;
    if (!out.allocate(w, h, 24))
        return false;
    out.fullWidth = width;
    out.fullHeight = height;
    out_ = &out;
    sums_.assign(static_cast<std::size_t>(w) * 3, 0);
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
    if (bits != 24) {
        rgb_.resize(static_cast<std::size_t>(width_) * 3);
        const std::size_t colours = palette.size();
        for (int x = 0; x < width_; ++x) {
            const std::size_t i = static_cast<std::size_t>(indexAt(row, x, bits));
            const std::uint32_t c = i < colours ? palette[i] : 0;
            rgb_[3 * x] = static_cast<std::uint8_t>(c >> 16);
            rgb_[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            rgb_[3 * x + 2] = static_cast<std::uint8_t>(c);
        }
        row = rgb_.data();
    }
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
    std::uint8_t* dst = out_->row(block_);
    const int w = out_->width;
    for (int ox = 0; ox < w; ++ox) {
        const std::uint64_t count = static_cast<std::uint64_t>(std::min(factor_, width_ - ox * factor_)) * rows_;
        for (int c = 0; c < 3; ++c) {
            std::uint64_t& s = sums_[3 * ox + c];
            dst[3 * ox + c] = static_cast<std::uint8_t>((s + count / 2) / count);
            s = 0;
        }
    }
    rows_ = 0;
}

bool RowTarget::start(int width, int height, int bits, int factor)
{
    factor_ = std::max(1, factor);
    if (factor_ == 1)
        return layout_.allocate(width, height, bits);
    layout_.bits = bits;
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
