// Colour-depth conversion. Reducing to 4 or 8 bits keeps the picture's own colours when they
// fit, and otherwise builds a palette by median cut over a 15-bit histogram; each colour then
// maps through a 32768-entry table to its nearest palette entry, so the per-pixel work stays a
// table look-up (with Floyd-Steinberg error diffusion when dithering).
#include "codec/Codec.h"
#include "codec/Guard.h"
#include "codec/Pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace codec {
namespace {

using detail::indexAt;
using detail::putIndex;

constexpr int kBins = 32768;

inline int binOf(int r, int g, int b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }
inline std::uint32_t argb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}
inline int red(std::uint32_t c) { return (c >> 16) & 0xFF; }
inline int green(std::uint32_t c) { return (c >> 8) & 0xFF; }
inline int blue(std::uint32_t c) { return c & 0xFF; }


// Colour of a palette index; indices beyond a short palette show black, as a DIB would.
inline std::uint32_t paletteColour(const Bitmap& b, int index)
{
    return index < static_cast<int>(b.palette.size()) ? (b.palette[index] | 0xFF000000u) : 0xFF000000u;
}

// Rows of any depth as R, G, B bytes; 24-bit rows are handed out without a copy.
class RgbRows {
public:
    explicit RgbRows(const Bitmap& b) : b_(b)
    {
        if (b.bits != 24)
            buffer_.resize(static_cast<std::size_t>(b.width) * 3);
    }
    const std::uint8_t* operator()(int y)
    {
        const std::uint8_t* src = b_.row(y);
        if (b_.bits == 24)
            return src;
        std::uint8_t* out = buffer_.data();
        for (int x = 0; x < b_.width; ++x) {
            const std::uint32_t c = paletteColour(b_, indexAt(src, x, b_.bits));
            out[3 * x] = red(c);
            out[3 * x + 1] = green(c);
            out[3 * x + 2] = blue(c);
        }
        return out;
    }

private:
    const Bitmap& b_;
    std::vector<std::uint8_t> buffer_;
};

void toTrueColour(const Bitmap& in, Bitmap& out)
{
    RgbRows rows(in);
    for (int y = 0; y < in.height; ++y)
        std::memcpy(out.row(y), rows(y), static_cast<std::size_t>(in.width) * 3);
}

// Exactly the picture's colours when there are at most `limit`; empty otherwise.
std::vector<std::uint32_t> exactColours(const Bitmap& in, int limit)
{
    std::vector<std::uint32_t> colours;
    if (in.bits != 24) {
        std::array<bool, 256> used{};
        for (int y = 0; y < in.height; ++y) {
            const std::uint8_t* row = in.row(y);
            if (in.bits == 8) {
                for (int x = 0; x < in.width; ++x)
                    used[row[x]] = true;
            } else {
                for (int x = 0; x < in.width; ++x)
                    used[indexAt(row, x, in.bits)] = true;
            }
        }
        for (int i = 0; i < 256; ++i) {
            if (!used[i])
                continue;
            const std::uint32_t c = paletteColour(in, i);
            if (std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
        if (static_cast<int>(colours.size()) > limit)
            colours.clear();
        return colours;
    }
    // Open addressing over 1024 slots; 0 marks a free slot (every stored colour has alpha set).
    std::array<std::uint32_t, 1024> slots{};
    std::uint32_t last = 0;
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* p = in.row(y);
        for (int x = 0; x < in.width; ++x, p += 3) {
            const std::uint32_t c = argb(p[0], p[1], p[2]);
            if (c == last)
                continue;
            last = c;
            std::uint32_t h = (c * 2654435761u) >> 22;
            while (slots[h] && slots[h] != c)
                h = (h + 1) & 1023;
            if (!slots[h]) {
                if (static_cast<int>(colours.size()) == limit)
                    return {};
                slots[h] = c;
                colours.push_back(c);
            }
        }
    }
    return colours;
}

struct Histogram {
    std::vector<std::uint32_t> count = std::vector<std::uint32_t>(kBins, 0);
    std::vector<std::uint64_t> sum = std::vector<std::uint64_t>(kBins * 3, 0);
};

struct Box {
    std::vector<int> bins;
    std::uint64_t pixels = 0;
    int lo[3]{};
    int hi[3]{};
    void measure(const Histogram& h)
    {
        pixels = 0;
        lo[0] = lo[1] = lo[2] = 31;
        hi[0] = hi[1] = hi[2] = 0;
        for (int bin : bins) {
            const int c[3] = {bin >> 10, (bin >> 5) & 31, bin & 31};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
            pixels += h.count[bin];
        }
    }
    int longestAxis() const
    {
        // Green weighs most and blue least in what the eye sees.
        const int span[3] = {(hi[0] - lo[0]) * 3, (hi[1] - lo[1]) * 4, (hi[2] - lo[2]) * 2};
        return span[1] >= span[0] && span[1] >= span[2] ? 1 : (span[0] >= span[2] ? 0 : 2);
    }
    int longestSpan() const { return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}); }
};

std::vector<std::uint32_t> medianCut(const Histogram& h, int colours)
{
    std::vector<Box> boxes(1);
    for (int bin = 0; bin < kBins; ++bin)
        if (h.count[bin])
            boxes[0].bins.push_back(bin);
    boxes[0].measure(h);
    while (static_cast<int>(boxes.size()) < colours) {
        int pick = -1;
        double best = 0;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            if (boxes[i].bins.size() < 2)
                continue;
            const double score = static_cast<double>(boxes[i].pixels) * (boxes[i].longestSpan() + 1);
            if (score > best) {
                best = score;
                pick = i;
            }
        }
        if (pick < 0)
            break;
        Box& box = boxes[pick];
        const int axis = box.longestAxis();
        const int shift = axis == 0 ? 10 : axis == 1 ? 5 : 0;
        std::sort(box.bins.begin(), box.bins.end(),
                  [shift](int a, int b) { return ((a >> shift) & 31) < ((b >> shift) & 31); });
        std::uint64_t half = box.pixels / 2, run = 0;
        std::size_t cut = 0;
        while (cut < box.bins.size() - 1 && run + h.count[box.bins[cut]] <= half)
            run += h.count[box.bins[cut++]];
        if (cut == 0)
            cut = 1;
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        box.measure(h);
        upper.measure(h);
        boxes.push_back(std::move(upper));
    }
    std::vector<std::uint32_t> palette;
    for (const Box& box : boxes) {
        std::uint64_t s[3] = {0, 0, 0};
        for (int bin : box.bins)
            for (int k = 0; k < 3; ++k)
                s[k] += h.sum[bin * 3 + k];
        const std::uint64_t n = std::max<std::uint64_t>(box.pixels, 1);
        palette.push_back(argb(static_cast<int>((s[0] + n / 2) / n), static_cast<int>((s[1] + n / 2) / n),
                               static_cast<int>((s[2] + n / 2) / n)));
    }
    return palette;
}

// For each 15-bit colour, the nearest palette entry to the centre of its bin, found the first
// time the colour is met: a photo meets a fraction of the 32768 bins.
class NearestTable {
public:
    explicit NearestTable(const std::vector<std::uint32_t>& palette) : table_(kBins, -1)
    {
        for (std::uint32_t c : palette)
            entries_.push_back({red(c), green(c), blue(c)});
    }
    int operator()(int bin)
    {
        std::int16_t& slot = table_[bin];
        if (slot < 0)
            slot = static_cast<std::int16_t>(search(bin));
        return slot;
    }

private:
    int search(int bin) const
    {
        const int r = ((bin >> 10) << 3) | 4, g = (((bin >> 5) & 31) << 3) | 4, b = ((bin & 31) << 3) | 4;
        int best = 0, bestDist = 1 << 30;
        for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
            const int dr = r - entries_[i][0], dg = g - entries_[i][1], db = b - entries_[i][2];
            const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    }
    std::vector<std::int16_t> table_;
    std::vector<std::array<int, 3>> entries_;
};

// Maps every pixel to `palette`. `exact` says the palette holds every colour of the picture, so
// a colour is looked up as it is rather than by its nearest match.
void mapToPalette(const Bitmap& in, const std::vector<std::uint32_t>& palette, bool exact, bool dither, Bitmap& out)
{
    out.palette = palette;
    RgbRows rows(in);
    if (exact) {
        // Small hash from colour to index; the palette has at most 256 entries.
        std::array<std::uint32_t, 1024> key{};
        std::array<std::uint8_t, 1024> value{};
        for (std::size_t i = 0; i < palette.size(); ++i) {
            std::uint32_t h = (palette[i] * 2654435761u) >> 22;
            while (key[h])
                h = (h + 1) & 1023;
            key[h] = palette[i];
            value[h] = static_cast<std::uint8_t>(i);
        }
        const auto lookUp = [&](std::uint32_t c) -> int {
            std::uint32_t h = (c * 2654435761u) >> 22;
            for (int probes = 0; probes < 1024 && key[h] != c; ++probes)
                h = (h + 1) & 1023;
            return key[h] == c ? value[h] : 0;
        };
        if (in.bits != 24) {
            // An indexed picture maps each index once; only indices the picture uses matter.
            std::array<std::uint8_t, 256> map{};
            for (int i = 0; i < 256; ++i)
                map[i] = static_cast<std::uint8_t>(lookUp(paletteColour(in, i)));
            for (int y = 0; y < in.height; ++y) {
                const std::uint8_t* src = in.row(y);
                std::uint8_t* o = out.row(y);
                if (in.bits == 8 && out.bits == 4) { // the common case, two pixels a byte
                    int x = 0;
                    for (; x + 1 < in.width; x += 2)
                        o[x >> 1] = static_cast<std::uint8_t>(map[src[x]] << 4 | map[src[x + 1]]);
                    if (x < in.width)
                        o[x >> 1] = static_cast<std::uint8_t>(map[src[x]] << 4);
                } else {
                    for (int x = 0; x < in.width; ++x)
                        putIndex(o, x, out.bits, map[indexAt(src, x, in.bits)]);
                }
            }
            return;
        }
        for (int y = 0; y < in.height; ++y) {
            const std::uint8_t* p = rows(y);
            std::uint8_t* o = out.row(y);
            std::uint32_t last = 0;
            int lastIndex = 0;
            for (int x = 0; x < in.width; ++x, p += 3) {
                const std::uint32_t c = argb(p[0], p[1], p[2]);
                if (c != last) {
                    std::uint32_t h = (c * 2654435761u) >> 22;
                    while (key[h] != c)
                        h = (h + 1) & 1023;
                    last = c;
                    lastIndex = value[h];
                }
                putIndex(o, x, out.bits, lastIndex);
            }
        }
        return;
    }
    NearestTable table(palette);
    if (!dither) {
        for (int y = 0; y < in.height; ++y) {
            const std::uint8_t* p = rows(y);
            std::uint8_t* o = out.row(y);
            if (out.bits == 8) {
                for (int x = 0; x < in.width; ++x, p += 3)
                    o[x] = static_cast<std::uint8_t>(table(binOf(p[0], p[1], p[2])));
            } else {
                for (int x = 0; x < in.width; ++x, p += 3)
                    putIndex(o, x, out.bits, table(binOf(p[0], p[1], p[2])));
            }
        }
        return;
    }
    // Floyd-Steinberg, serpentine, errors kept in 1/16 units for the current and next row.
    const int w = in.width;
    std::vector<int> cur((w + 2) * 3, 0), next((w + 2) * 3, 0);
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* p = rows(y);
        std::uint8_t* o = out.row(y);
        std::fill(next.begin(), next.end(), 0);
        const bool ltr = (y & 1) == 0;
        const int dir = ltr ? 1 : -1;
        for (int i = 0; i < w; ++i) {
            const int x = ltr ? i : w - 1 - i;
            int* e = &cur[(x + 1) * 3];
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(p[3 * x + k] + (e[k] + 8) / 16, 0, 255);
            const int index = table(binOf(c[0], c[1], c[2]));
            putIndex(o, x, out.bits, index);
            const std::uint32_t q = palette[index];
            const int err[3] = {c[0] - red(q), c[1] - green(q), c[2] - blue(q)};
            int* ahead = &cur[(x + 1 + dir) * 3];
            int* below = &next[(x + 1) * 3];
            for (int k = 0; k < 3; ++k) {
                ahead[k] += err[k] * 7;
                below[k - 3 * dir] += err[k] * 3;
                below[k] += err[k] * 5;
                below[k + 3 * dir] += err[k];
            }
        }
        std::swap(cur, next);
    }
}

void toMono(const Bitmap& in, bool dither, Bitmap& out)
{
    out.palette = {0xFF000000u, 0xFFFFFFFFu};
    RgbRows rows(in);
    const int w = in.width;
    std::vector<int> cur(w + 2, 0), next(w + 2, 0);
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* p = rows(y);
        std::uint8_t* o = out.row(y);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x, p += 3) {
            // Rec. 601 luma in 1/256 units.
            int v = (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
            if (dither)
                v = std::clamp(v + (cur[x + 1] + 8) / 16, 0, 255);
            const int bit = v >= 128 ? 1 : 0;
            putIndex(o, x, 1, bit);
            if (dither) {
                const int err = v - (bit ? 255 : 0);
                cur[x + 2] += err * 7;
                next[x] += err * 3;
                next[x + 1] += err * 5;
                next[x + 2] += err;
            }
        }
        if (dither)
            std::swap(cur, next);
    }
}

void widenIndexed(const Bitmap& in, Bitmap& out)
{
    out.palette = in.palette;
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* src = in.row(y);
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < in.width; ++x)
            putIndex(dst, x, out.bits, indexAt(src, x, in.bits));
    }
}

Status convertDepthBody(const Bitmap& in, int bits, bool dither, Bitmap& out)
{
    if (!detail::usable(in) || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return kBadArgument;
    if (bits == in.bits) {
        if (&out != &in)
            out = in;
        return kOk;
    }
    Bitmap result;
    if (!result.allocate(in.width, in.height, bits))
        return kOutOfMemory;
    result.fullWidth = in.fullWidth;
    result.fullHeight = in.fullHeight;
    result.truncated = in.truncated;
    result.colours = in.colours;
    result.colours.corrected = false; // a fresh read would not give these pixels
    if (bits == 24) {
        toTrueColour(in, result);
    } else if (in.bits < bits) {
        widenIndexed(in, result);
    } else if (bits == 1) {
        toMono(in, dither, result);
    } else {
        const int limit = 1 << bits;
        std::vector<std::uint32_t> colours = exactColours(in, limit);
        if (!colours.empty()) {
            mapToPalette(in, colours, true, false, result);
        } else {
            Histogram h;
            RgbRows rows(in);
            for (int y = 0; y < in.height; ++y) {
                const std::uint8_t* p = rows(y);
                for (int x = 0; x < in.width; ++x, p += 3) {
                    const int bin = binOf(p[0], p[1], p[2]);
                    ++h.count[bin];
                    h.sum[bin * 3] += p[0];
                    h.sum[bin * 3 + 1] += p[1];
                    h.sum[bin * 3 + 2] += p[2];
                }
            }
            mapToPalette(in, medianCut(h, limit), false, dither, result);
        }
    }
    out = std::move(result);
    return kOk;
}

} // namespace

Status ConvertDepth(const Bitmap& in, int bits, bool dither, Bitmap& out)
{
    return detail::guarded([&] { return convertDepthBody(in, bits, dither, out); });
}

} // namespace codec
