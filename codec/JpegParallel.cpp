// The parallel reduced-size JPEG decode (see JpegParallel.h). Three steps, each spread over the
// threads: (1) every byte range is Huffman-decoded from a guessed start, only counting blocks and
// summing DC differences, and logs the states (bit position, block within the MCU) it passes;
// then each thread goes on past its end until it meets a logged state of the next range. A
// short serial pass turns those meeting points into each segment's first block and its DC
// predictors. With restart markers none of that decoding is needed: segments start after a
// marker, and counting the markers before it gives its first block. (2) Each segment is decoded again from its true state, and the coefficients the
// scaled IDCT needs go straight through it into planes of the output's size. (3) Rows of the
// planes are upsampled where chroma is coarser and turned to RGB.
//
// The IDCTs are libjpeg's ISLOW ones. Those of 2 and 4 points are built as their maths defines
// them (see Tables): every output a weighted sum of the coefficients with 13-bit constants, in two
// passes with 2 extra bits between them. The others (3, 5, 6 and 7 points, and 4:2:0's chroma at
// 4/8 to 7/8: 8, 10, 12 and 14) follow libjpeg's flows (see idct8, idctFlow).
// Chroma and colour follow libjpeg: chroma gets the larger IDCT that libjpeg chooses (so 4:2:0
// needs no upsampling), 4:2:2 and 4:4:0 are upsampled with the triangle filter, and YCbCr turns
// to RGB with JFIF's constants in 16-bit fixed point.
#include "codec/JpegParallel.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace codec::detail {
namespace {

constexpr int kMinPixels = 2'000'000; // below this threads do not pay
constexpr int kMaxThreads = 8;
constexpr std::size_t kMinRange = 64 << 10; // bytes of entropy-coded data per range, at least
constexpr std::size_t kLogEntries = 4096;   // block starts a range logs for the one before it

// Zigzag to natural order, with the 16 extra entries that catch a run past the last coefficient
// as libjpeg does (the value lands on coefficient 63 and the block ends).
constexpr std::array<std::uint8_t, 80> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

int extendValue(std::uint32_t v, int s) { return static_cast<int>(v) - (v < (1u << (s - 1)) ? (1 << s) - 1 : 0); }

constexpr int kFastBits = 11; // Huffman lookahead

// A Huffman table for decoding: a lookahead table, then the canonical code's limits per length.
struct Huff {
    std::array<std::uint16_t, 1 << kFastBits> fast{}; // length << 8 | symbol; 0 for longer codes
    std::array<std::int32_t, 18> maxcode{};
    std::array<std::int32_t, 17> offset{};
    std::array<std::uint8_t, 256> values{};
    // For AC tables: a code and its value bits together when they fit the lookahead.
    struct Ac {
        std::uint8_t length = 0;  // bits of code and value; 0 when they do not fit
        std::uint8_t advance = 0; // run + 1, or 64 at the end of the block
        std::int16_t value = 0;
    };
    std::array<Ac, 1 << kFastBits> fastAc{};
    // For skipping AC codes: a code and the length of its value, which need not be in view.
    struct Skip {
        std::uint8_t length = 0; // bits of code and value; 0 for a code longer than the lookahead
        std::uint8_t advance = 0;
    };
    std::array<Skip, 1 << kFastBits> skipAc{};

    // False for tables libjpeg refuses (too many codes, a code of all ones, DC sizes over 15).
    bool build(const JHUFF_TBL* t, bool dc)
    {
        if (!t)
            return false;
        int total = 0;
        for (int l = 1; l <= 16; ++l)
            total += t->bits[l];
        if (total > 256)
            return false;
        std::copy(t->huffval, t->huffval + total, values.begin());
        if (dc)
            for (int i = 0; i < total; ++i)
                if (values[i] > 15)
                    return false;
        int lastLength = 0;
        for (int l = 1; l <= 16; ++l)
            if (t->bits[l])
                lastLength = l;
        std::int32_t code = 0;
        int k = 0;
        for (int l = 1; l <= 16; ++l) {
            offset[l] = k - code;
            for (int i = 0; i < t->bits[l]; ++i, ++code, ++k) {
                if (l <= kFastBits) {
                    const int shift = kFastBits - l;
                    for (int j = 0; j < (1 << shift); ++j)
                        fast[(code << shift) | j] = static_cast<std::uint16_t>(l << 8 | values[k]);
                }
            }
            maxcode[l] = t->bits[l] ? code - 1 : -1;
            if (l <= lastLength && code >= (1 << l))
                return false;
            code <<= 1;
        }
        maxcode[17] = 0x7FFFFFFF;
        if (!dc)
            for (int p = 0; p < (1 << kFastBits); ++p) {
                const int f = fast[static_cast<std::size_t>(p)];
                if (!f)
                    continue;
                const int l = f >> 8, rs = f & 0xFF, run = rs >> 4, size = rs & 15;
                Skip& k = skipAc[static_cast<std::size_t>(p)];
                k.length = static_cast<std::uint8_t>(l + size);
                k.advance = static_cast<std::uint8_t>(size ? run + 1 : run == 15 ? 16 : 64);
                Ac& e = fastAc[static_cast<std::size_t>(p)];
                if (size == 0) {
                    e.length = static_cast<std::uint8_t>(l);
                    e.advance = static_cast<std::uint8_t>(run == 15 ? 16 : 64); // sixteen zeros, or the end
                } else if (l + size <= kFastBits) {
                    const auto bits = static_cast<std::uint32_t>((p >> (kFastBits - l - size)) & ((1 << size) - 1));
                    e.length = static_cast<std::uint8_t>(l + size);
                    e.advance = static_cast<std::uint8_t>(run + 1);
                    e.value = static_cast<std::int16_t>(extendValue(bits, size));
                }
            }
        return true;
    }
};

// The entropy-coded bytes as bits: stuffed zeros dropped, and zeros fed once a marker (or the
// end of the data) is reached, counted so that a decode which needed them can tell.
struct Reader {
    const std::uint8_t* d = nullptr;
    std::size_t n = 0;
    std::size_t pos = 0;
    std::uint64_t buf = 0; // the next bits, from the top
    int bits = 0;
    int fake = 0;        // zero bits fed after the marker, at the bottom of buf
    bool marker = false; // pos has reached a marker (or the end of the data)
    std::size_t markerAt = 0;
    std::size_t markerEnd = 0; // just after the marker
    int markerCode = 0;        // 0 at the end of the data
    // Where the bytes in buf came from, as runs of consecutive bytes (the last eight runs
    // cover buf): the byte fed as number `fed` of a run lies at `at` plus its place in the run,
    // or at `at` itself for the zeros after a marker.
    struct Run {
        std::uint64_t fed = 0;
        std::size_t at = 0;
        bool fixed = false;
    };
    std::array<Run, 8> runs{};
    std::uint64_t runCount = 0;
    std::uint64_t fed = 0; // bytes fed so far
    void run(std::size_t at, bool fixed)
    {
        runs[runCount & 7] = Run{fed, at, fixed};
        ++runCount;
    }

    void start(std::size_t at)
    {
        pos = at;
        buf = 0;
        bits = 0;
        fake = 0;
        marker = false;
        fed = 0;
        runCount = 0;
    }
    void feed(std::uint8_t b, std::size_t at)
    {
        buf |= static_cast<std::uint64_t>(b) << (56 - bits);
        bits += 8;
        run(at, false);
        ++fed;
    }
    void refill()
    {
        while (bits <= 56) {
            if (marker) {
                run(markerAt, true);
                ++fed;
                bits += 8;
                fake += 8;
                continue;
            }
            if (pos + 8 <= n) {
                // Whole bytes at once while none of them is 0xFF.
                std::uint64_t w;
                std::memcpy(&w, d + pos, 8);
                if constexpr (std::endian::native == std::endian::little)
                    w = __builtin_bswap64(w);
                const int k = (64 - bits) >> 3;
                const std::uint64_t low = k == 8 ? 0 : (~std::uint64_t{0} >> (8 * k));
                const std::uint64_t inv = ~w | low;
                if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
                    buf |= (w & ~low) >> bits;
                    bits += 8 * k;
                    run(pos, false);
                    fed += static_cast<std::uint64_t>(k);
                    pos += k;
                    continue;
                }
            }
            if (pos >= n) {
                marker = true;
                markerAt = markerEnd = n;
                markerCode = 0;
                continue;
            }
            const std::uint8_t b = d[pos];
            if (b != 0xFF) {
                feed(b, pos);
                ++pos;
                continue;
            }
            std::size_t p = pos + 1;
            while (p < n && d[p] == 0xFF)
                ++p;
            if (p < n && d[p] == 0) {
                feed(0xFF, pos);
                pos = p + 1;
                continue;
            }
            marker = true;
            markerAt = pos;
            markerEnd = p < n ? p + 1 : n;
            markerCode = p < n ? d[p] : 0;
        }
    }
    std::uint32_t peekFast() const { return static_cast<std::uint32_t>(buf >> (64 - kFastBits)); }
    std::uint32_t peek16() const { return static_cast<std::uint32_t>(buf >> 48); }
    void skip(int k)
    {
        buf <<= k;
        bits -= k;
    }
    std::uint32_t take(int k)
    {
        const auto v = static_cast<std::uint32_t>(buf >> (64 - k));
        skip(k);
        return v;
    }
    // Where the next bit is: its byte's place in the data times 8 plus the bit.
    std::uint64_t id() const
    {
        const std::uint64_t consumed = fed * 8 - static_cast<std::uint64_t>(bits), q = consumed >> 3;
        // The unread bytes (eight at most) lie in the last eight runs.
        for (std::uint64_t c = runCount; c-- > 0 && c + 8 >= runCount;) {
            const Run& r = runs[c & 7];
            if (r.fed <= q)
                return (r.fixed ? r.at : r.at + (q - r.fed)) * 8 + (consumed & 7);
        }
        return static_cast<std::uint64_t>(pos) * 8; // nothing fed yet
    }
    bool usedFake() const { return bits < fake; }
    // Only the padding of the last byte (one bits) is left before the marker. No block fits in
    // those: no code is all ones.
    bool atMarker() const
    {
        const int left = bits - fake;
        return marker && left < 8 && (left == 0 || (~buf >> (64 - left)) == 0);
    }
    // -1 for a code that is no code of the table.
    int decode(const Huff& h)
    {
        const std::uint32_t p = peek16();
        if (const std::uint16_t f = h.fast[p >> (16 - kFastBits)]) {
            skip(f >> 8);
            return f & 0xFF;
        }
        for (int l = kFastBits + 1; l <= 16; ++l) {
            const auto code = static_cast<std::int32_t>(p >> (16 - l));
            if (code <= h.maxcode[l]) {
                skip(l);
                return h.values[static_cast<std::size_t>((code + h.offset[l]) & 0xFF)];
            }
        }
        return -1;
    }
};

// The fixed-point weights of the reduced IDCTs of 2 and 4 points (index 1, 2; 0 and 3 stand for 1
// and 8), where an output is the mean of the full-size samples it covers, and the limiter for the
// results of every IDCT.
struct Tables {
    std::array<std::array<std::array<std::int32_t, 8>, 8>, 4> w{};
    std::array<std::uint8_t, 1024> limit{};

    Tables()
    {
        const double pi = std::acos(-1.0), root2 = std::sqrt(2.0);
        for (int si = 0; si < 4; ++si) {
            const int s = 1 << si, g = 8 / s;
            for (int m = 0; m < s; ++m)
                for (int u = 0; u < 8; ++u) {
                    if (2 * m >= s && s > 1) { // the mirror image: the same constant, negated for odd u
                        w[si][m][u] = (u & 1 ? -1 : 1) * w[si][s - 1 - m][u];
                        continue;
                    }
                    const double c = u == 0 ? 1 / root2 : 1.0;
                    double v = 0;
                    for (int x = m * g; x < m * g + g; ++x)
                        v += std::cos((2 * x + 1) * u * pi / 16);
                    w[si][m][u] = static_cast<std::int32_t>(std::lround(v * root2 * c * 8192));
                }
        }
        for (int j = 0; j < 1024; ++j)
            limit[j] = static_cast<std::uint8_t>(j < 128 ? j + 128 : j < 512 ? 255 : j < 896 ? 0 : j - 896);
    }
};

// YCbCr to RGB as libjpeg does it: JFIF's constants in 16-bit fixed point, red and blue rounded
// once, green's two products summed first.
constexpr int fix16(double x) { return static_cast<int>(x * 65536 + 0.5); }
constexpr int kCrR = fix16(1.40200), kCbB = fix16(1.77200), kCrG = -fix16(0.71414), kCbG = -fix16(0.34414);
constexpr int kHalf = 1 << 15;

// One row. libjpeg's tables worked out in place, in runs the compiler turns into vector code,
// then interleaved.
void yccToRgb(const std::uint8_t* __restrict y, const std::uint8_t* __restrict cb, const std::uint8_t* __restrict cr,
              std::uint8_t* __restrict out, int n)
{
    constexpr int kRun = 64;
    alignas(16) std::uint8_t r[kRun], g[kRun], b[kRun];
    for (int at = 0; at < n; at += kRun) {
        const int k = std::min(kRun, n - at);
        for (int x = 0; x < k; ++x) {
            const int l = y[at + x], u = cb[at + x] - 128, v = cr[at + x] - 128;
            r[x] = static_cast<std::uint8_t>(std::clamp(l + ((kCrR * v + kHalf) >> 16), 0, 255));
            g[x] = static_cast<std::uint8_t>(std::clamp(l + ((kCbG * u + kHalf + kCrG * v) >> 16), 0, 255));
            b[x] = static_cast<std::uint8_t>(std::clamp(l + ((kCbB * u + kHalf) >> 16), 0, 255));
        }
        std::uint8_t* o = out + 3 * at;
        for (int x = 0; x < k; ++x) {
            o[3 * x] = r[x];
            o[3 * x + 1] = g[x];
            o[3 * x + 2] = b[x];
        }
    }
}

const Tables& tables()
{
    static const Tables t;
    return t;
}

// The coefficient indices (down or across) that carry a weight at each IDCT size, even and odd:
// at 2 outputs the even ones but the first cancel out, at 4 the fifth. Outputs m and S-1-m share
// their weights, the odd ones negated, so each pair comes from one even and one odd sum.
struct Used2 {
    static constexpr std::array<std::uint8_t, 1> even = {0};
    static constexpr std::array<std::uint8_t, 4> odd = {1, 3, 5, 7};
};
struct Used4 {
    static constexpr std::array<std::uint8_t, 3> even = {0, 2, 6};
    static constexpr std::array<std::uint8_t, 4> odd = {1, 3, 5, 7};
};

// The 2- and 4-point IDCTs, which libjpeg also has in SIMD code. coef in natural order (columns:
// those holding a coefficient), dequantised by q; S x S out.
// False for values no sound file gives, where libjpeg's SIMD and C code part ways (16-bit
// products and first-pass results, a result wrapped instead of clamped): libjpeg decodes those.
template <int S, class U>
bool idctN(const std::int16_t* coef, unsigned columns, const std::uint16_t* q, std::uint8_t* out, std::ptrdiff_t stride)
{
    bool odd = false;
    const auto outside16 = [](std::int64_t v) { return static_cast<std::uint64_t>(v + 32768) > 65535; };
    const Tables& t = tables();
    constexpr int si = S == 2 ? 1 : 2;
    constexpr int lg = 3 - si; // the mean of 2^lg samples each way
    constexpr int shift1 = 13 - 2 + lg, shift2 = 13 + 2 + 3 + lg;
    constexpr std::size_t ne = U::even.size(), no = U::odd.size();
    const auto& w = t.w[si];
    std::int32_t ws[S][8]; // [output row][coefficient column]
    auto column = [&](int u) {
        if (!(columns >> u & 1)) {
            for (int m = 0; m < S; ++m)
                ws[m][u] = 0;
            return;
        }
        std::int64_t ze[ne], zo[no];
        bool ac = false;
        for (std::size_t b = 0; b < ne; ++b) {
            ze[b] = static_cast<std::int64_t>(coef[U::even[b] * 8 + u]) * q[U::even[b] * 8 + u];
            odd = odd || outside16(ze[b]);
            ac = ac || (b > 0 && ze[b] != 0);
        }
        for (std::size_t b = 0; b < no; ++b) {
            zo[b] = static_cast<std::int64_t>(coef[U::odd[b] * 8 + u]) * q[U::odd[b] * 8 + u];
            odd = odd || outside16(zo[b]);
            ac = ac || zo[b] != 0;
        }
        if (!ac) {
            const auto dc = static_cast<std::int32_t>(ze[0] * 4);
            odd = odd || outside16(dc);
            for (int m = 0; m < S; ++m)
                ws[m][u] = dc;
            return;
        }
        for (int m = 0; m < (S + 1) / 2; ++m) {
            std::int64_t e = std::int64_t{1} << (shift1 - 1), o = 0;
            for (std::size_t b = 0; b < ne; ++b)
                e += ze[b] * w[m][U::even[b]];
            for (std::size_t b = 0; b < no; ++b)
                o += zo[b] * w[m][U::odd[b]]; // nothing at the middle of an odd size
            const std::int64_t a = (e + o) >> shift1, b = (e - o) >> shift1;
            odd = odd || outside16(a) || outside16(b);
            ws[m][u] = static_cast<std::int32_t>(a);
            ws[S - 1 - m][u] = static_cast<std::int32_t>(b);
        }
    };
    for (const std::uint8_t u : U::even)
        column(u);
    for (const std::uint8_t u : U::odd)
        column(u);
    for (int m = 0; m < S; ++m) {
        std::uint8_t* o = out + m * stride;
        for (int x = 0; x < (S + 1) / 2; ++x) {
            std::int64_t e = std::int64_t{1} << (shift2 - 1), d = 0;
            for (const std::uint8_t u : U::even)
                e += static_cast<std::int64_t>(ws[m][u]) * w[x][u];
            for (const std::uint8_t u : U::odd)
                d += static_cast<std::int64_t>(ws[m][u]) * w[x][u];
            const std::int64_t a = (e + d) >> shift2, b = (e - d) >> shift2;
            odd = odd || static_cast<std::uint64_t>(a + 512) > 1023 || static_cast<std::uint64_t>(b + 512) > 1023;
            o[x] = t.limit[static_cast<std::size_t>(a) & 1023];
            o[S - 1 - x] = t.limit[static_cast<std::size_t>(b) & 1023];
        }
    }
    return !odd;
}

// The full 8-point IDCT as libjpeg's ISLOW computes it: the Loeffler-Ligtenberg-Moschytz flow
// (12 multiplications, 13-bit constants), 2 extra bits after the columns, each pass rounded once.
// The constants are combined along the flow, not rounded per output as in idctN, which is why
// this size has its own code: a weighted sum with rounded cosines is off by a level now and then.
// False where libjpeg's SIMD code (16-bit lanes) and its C code may part ways, as in idctN.
bool idct8(const std::int16_t* coef, unsigned columns, const std::uint16_t* q, std::uint8_t* out, std::ptrdiff_t stride)
{
    // 13-bit fixed-point constants of the flow, FIX(x) = round(x * 8192).
    constexpr std::int64_t c0298 = 2446, c0390 = 3196, c0541 = 4433, c0765 = 6270, c0899 = 7373, c1175 = 9633,
                           c1501 = 12299, c1847 = 15137, c1961 = 16069, c2053 = 16819, c2562 = 20995, c3072 = 25172;
    // One pass: eight values into eight, rounded by `shift` bits.
    const auto pass = [](const std::int64_t* in, std::int64_t* o, int shift) {
        std::int64_t z2 = in[2], z3 = in[6];
        std::int64_t z1 = (z2 + z3) * c0541;
        std::int64_t tmp2 = z1 - z3 * c1847;
        std::int64_t tmp3 = z1 + z2 * c0765;
        const std::int64_t tmp0e = (in[0] + in[4]) * 8192, tmp1e = (in[0] - in[4]) * 8192;
        const std::int64_t tmp10 = tmp0e + tmp3, tmp13 = tmp0e - tmp3, tmp11 = tmp1e + tmp2, tmp12 = tmp1e - tmp2;
        std::int64_t t0 = in[7], t1 = in[5], t2 = in[3], t3 = in[1];
        z1 = t0 + t3;
        z2 = t1 + t2;
        z3 = t0 + t2;
        std::int64_t z4 = t1 + t3;
        const std::int64_t z5 = (z3 + z4) * c1175;
        t0 *= c0298;
        t1 *= c2053;
        t2 *= c3072;
        t3 *= c1501;
        z1 *= -c0899;
        z2 *= -c2562;
        z3 = z3 * -c1961 + z5;
        z4 = z4 * -c0390 + z5;
        t0 += z1 + z3;
        t1 += z2 + z4;
        t2 += z2 + z3;
        t3 += z1 + z4;
        const std::int64_t half = std::int64_t{1} << (shift - 1);
        o[0] = (tmp10 + t3 + half) >> shift;
        o[7] = (tmp10 - t3 + half) >> shift;
        o[1] = (tmp11 + t2 + half) >> shift;
        o[6] = (tmp11 - t2 + half) >> shift;
        o[2] = (tmp12 + t1 + half) >> shift;
        o[5] = (tmp12 - t1 + half) >> shift;
        o[3] = (tmp13 + t0 + half) >> shift;
        o[4] = (tmp13 - t0 + half) >> shift;
    };
    // SIMD adds pairs of inputs in 16 bits, so every input of a pass stays within 15.
    const auto outside15 = [](std::int64_t v) { return static_cast<std::uint64_t>(v + 16384) > 32767; };
    bool odd = false;
    std::int64_t ws[8][8]; // [row][column], after the columns
    for (int u = 0; u < 8; ++u) {
        if (!(columns >> u & 1)) {
            for (int m = 0; m < 8; ++m)
                ws[m][u] = 0;
            continue;
        }
        std::int64_t in[8], o[8];
        for (int m = 0; m < 8; ++m) {
            in[m] = static_cast<std::int64_t>(coef[m * 8 + u]) * q[m * 8 + u];
            odd = odd || outside15(in[m]);
        }
        pass(in, o, 13 - 2);
        for (int m = 0; m < 8; ++m) {
            ws[m][u] = o[m];
            odd = odd || outside15(o[m]);
        }
    }
    const Tables& t = tables();
    for (int m = 0; m < 8; ++m) {
        std::int64_t o[8];
        pass(ws[m], o, 13 + 2 + 3);
        std::uint8_t* row = out + m * stride;
        for (int x = 0; x < 8; ++x) {
            odd = odd || static_cast<std::uint64_t>(o[x] + 512) > 1023;
            row[x] = t.limit[static_cast<std::size_t>(o[x]) & 1023];
        }
    }
    return !odd;
}

// libjpeg's constants beyond the 8-point flow's: FIX(x) rounded at run time there, the same here.
constexpr std::int64_t fix(double x) { return static_cast<std::int64_t>(x * 8192 + 0.5); }

// The N-point IDCTs of 3/8 and 5/8 to 7/8, and those of 4:2:0's chroma there (10, 12, 14), as
// libjpeg's ISLOW computes them: each size's own flow (its constants combined as libjpeg combines
// them), the rounding added to the DC before each pass and shifted off after it, the first pass
// kept in 32 bits. libjpeg has only C code for these sizes, so every input gives its pixels,
// damaged ones too: nothing here needs to be left to libjpeg. A kernel turns the K lowest
// coefficients (in[0] unused: dc is the DC already scaled and rounded) into N sums; libjpeg
// writes some terms of its first pass pre-shifted, which gives the same values, since what it
// shifts early is a multiple of the shift.
using Kernel = void (*)(std::int64_t dc, const std::int64_t* in, std::int64_t* o);
template <int N, int K, Kernel kernel> void idctFlow(const std::int16_t* coef, unsigned columns, const std::uint16_t* q,
                                                     std::uint8_t* out, std::ptrdiff_t stride)
{
    columns &= (1u << K) - 1;
    const Tables& t = tables();
    if (columns == 1) {
        bool dcOnly = true;
        for (int m = 1; m < K; ++m)
            dcOnly = dcOnly && coef[m * 8] == 0;
        if (dcOnly) { // the DC alone, as both passes give it: a flat block
            const std::int64_t dc = std::int32_t{coef[0]} * static_cast<std::int16_t>(q[0]);
            const std::int64_t first = static_cast<std::int32_t>(dc * 4); // in 32 bits, as in the workspace
            const std::uint8_t v = t.limit[static_cast<std::size_t>((first + (1 << (2 + 2))) >> (2 + 3)) & 1023];
            for (int m = 0; m < N; ++m)
                std::memset(out + m * stride, v, N);
            return;
        }
    }
    std::int32_t ws[N][K]; // [output row][coefficient column], libjpeg's int workspace
    for (int u = 0; u < K; ++u) {
        if (!(columns >> u & 1)) {
            for (int m = 0; m < N; ++m)
                ws[m][u] = 0; // what the pass gives for zeros: its rounding shifts off
            continue;
        }
        std::int64_t in[K], o[N];
        for (int m = 0; m < K; ++m) // libjpeg-turbo with SIMD multiplies as 16-bit signed
            in[m] = std::int32_t{coef[m * 8 + u]} * static_cast<std::int16_t>(q[m * 8 + u]);
        kernel(in[0] * 8192 + (1 << (13 - 2 - 1)), in, o);
        for (int m = 0; m < N; ++m)
            ws[m][u] = static_cast<std::int32_t>(o[m] >> (13 - 2));
    }
    for (int m = 0; m < N; ++m) {
        std::uint8_t* row = out + m * stride;
        const std::int64_t dc = (std::int64_t{ws[m][0]} + (1 << (2 + 2))) * 8192;
        if (columns == 1) { // the DC alone: every output is the DC
            std::memset(row, t.limit[static_cast<std::size_t>(dc >> (13 + 2 + 3)) & 1023], N);
            continue;
        }
        std::int64_t in[K], o[N];
        for (int u = 0; u < K; ++u)
            in[u] = ws[m][u];
        kernel(dc, in, o);
        for (int x = 0; x < N; ++x)
            row[x] = t.limit[static_cast<std::size_t>(o[x] >> (13 + 2 + 3)) & 1023];
    }
}

// Outputs m and N-1-m from the m-th terms of the even and the odd part, the middle one of an odd
// N from the even part alone.
template <int N>
void butterfly(const std::int64_t (&even)[(N + 1) / 2], const std::int64_t (&odd)[N / 2], std::int64_t* o)
{
    for (int m = 0; m < N / 2; ++m) {
        o[m] = even[m] + odd[m];
        o[N - 1 - m] = even[m] - odd[m];
    }
    if constexpr (N % 2 == 1)
        o[N / 2] = even[N / 2];
}

[[gnu::always_inline]] inline void kernel3(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    const std::int64_t e = in[2] * fix(0.707106781);
    butterfly<3>({dc + e, dc - e * 2}, {in[1] * fix(1.224744871)}, o);
}

[[gnu::always_inline]] inline void kernel5(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    const std::int64_t z1 = (in[2] + in[4]) * fix(0.790569415), z2 = (in[2] - in[4]) * fix(0.353553391);
    const std::int64_t z3 = dc + z2;
    const std::int64_t c = (in[1] + in[3]) * fix(0.831253876);
    butterfly<5>({z3 + z1, z3 - z1, dc - z2 * 4}, {c + in[1] * fix(0.513743148), c - in[3] * fix(2.176250899)}, o);
}

[[gnu::always_inline]] inline void kernel6(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    const std::int64_t c4 = in[4] * fix(0.707106781), c2 = in[2] * fix(1.224744871);
    const std::int64_t t1 = dc + c4;
    const std::int64_t c5 = (in[1] + in[5]) * fix(0.366025404);
    butterfly<6>({t1 + c2, dc - c4 * 2, t1 - c2},
                 {c5 + (in[1] + in[3]) * 8192, (in[1] - in[3] - in[5]) * 8192, c5 + (in[5] - in[3]) * 8192}, o);
}

[[gnu::always_inline]] inline void kernel7(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    std::int64_t z1 = in[2], z2 = in[4], z3 = in[6];
    std::int64_t tmp13 = dc;
    std::int64_t tmp10 = (z2 - z3) * fix(0.881747734);
    std::int64_t tmp12 = (z1 - z2) * fix(0.314692123);
    const std::int64_t tmp11 = tmp10 + tmp12 + tmp13 - z2 * fix(1.841218003);
    std::int64_t tmp0 = z1 + z3;
    z2 -= tmp0;
    tmp0 = tmp0 * fix(1.274162392) + tmp13;
    tmp10 += tmp0 - z3 * fix(0.077722536);
    tmp12 += tmp0 - z1 * fix(2.470602249);
    tmp13 += z2 * fix(1.414213562);

    z1 = in[1];
    z2 = in[3];
    z3 = in[5];
    std::int64_t tmp1 = (z1 + z2) * fix(0.935414347);
    std::int64_t tmp2 = (z1 - z2) * fix(0.170262339);
    tmp0 = tmp1 - tmp2;
    tmp1 += tmp2;
    tmp2 = (z2 + z3) * -fix(1.378756276);
    tmp1 += tmp2;
    z2 = (z1 + z3) * fix(0.613604268);
    tmp0 += z2;
    tmp2 += z2 + z3 * fix(1.870828693);
    butterfly<7>({tmp10, tmp11, tmp12, tmp13}, {tmp0, tmp1, tmp2}, o);
}

[[gnu::always_inline]] inline void kernel10(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    std::int64_t z3 = dc, z4 = in[4];
    std::int64_t z1 = z4 * fix(1.144122806), z2 = z4 * fix(0.437016024);
    const std::int64_t tmp10 = z3 + z1, tmp11 = z3 - z2;
    const std::int64_t tmp22 = z3 - (z1 - z2) * 2;
    z2 = in[2];
    z3 = in[6];
    z1 = (z2 + z3) * fix(0.831253876);
    const std::int64_t e12 = z1 + z2 * fix(0.513743148), e13 = z1 - z3 * fix(2.176250899);
    const std::int64_t even[5] = {tmp10 + e12, tmp11 + e13, tmp22, tmp11 - e13, tmp10 - e12};

    z1 = in[1];
    z2 = in[3];
    z3 = in[5] * 8192;
    z4 = in[7];
    std::int64_t tmp11o = z2 + z4;
    std::int64_t tmp13 = z2 - z4;
    std::int64_t tmp12 = tmp13 * fix(0.309016994);
    z2 = tmp11o * fix(0.951056516);
    z4 = z3 + tmp12;
    const std::int64_t tmp10o = z1 * fix(1.396802247) + z2 + z4;
    const std::int64_t tmp14 = z1 * fix(0.221231742) - z2 + z4;
    z2 = tmp11o * fix(0.587785252);
    z4 = z3 - tmp12 - tmp13 * 4096;
    tmp12 = (z1 - tmp13) * 8192 - z3;
    tmp11o = z1 * fix(1.260073511) - z2 - z4;
    tmp13 = z1 * fix(0.642039522) - z2 + z4;
    butterfly<10>(even, {tmp10o, tmp11o, tmp12, tmp13, tmp14}, o);
}

[[gnu::always_inline]] inline void kernel12(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    std::int64_t z4 = in[4] * fix(1.224744871);
    const std::int64_t tmp10 = dc + z4, tmp11 = dc - z4;
    std::int64_t z1 = in[2];
    z4 = z1 * fix(1.366025404);
    z1 *= 8192;
    std::int64_t z2 = in[6] * 8192;
    std::int64_t tmp12 = z1 - z2;
    const std::int64_t tmp21 = dc + tmp12, tmp24 = dc - tmp12;
    tmp12 = z4 + z2;
    const std::int64_t tmp20 = tmp10 + tmp12, tmp25 = tmp10 - tmp12;
    tmp12 = z4 - z1 - z2;
    const std::int64_t tmp22 = tmp11 + tmp12, tmp23 = tmp11 - tmp12;

    z1 = in[1];
    z2 = in[3];
    std::int64_t z3 = in[5];
    z4 = in[7];
    std::int64_t t11 = z2 * fix(1.306562965);
    std::int64_t t14 = z2 * -4433;
    std::int64_t t10 = z1 + z3;
    std::int64_t t15 = (t10 + z4) * fix(0.860918669);
    std::int64_t t12 = t15 + t10 * fix(0.261052384);
    t10 = t12 + t11 + z1 * fix(0.280143716);
    std::int64_t t13 = (z3 + z4) * -fix(1.045510580);
    t12 += t13 + t14 - z3 * fix(1.478575242);
    t13 += t15 - t11 + z4 * fix(1.586706681);
    t15 += t14 - z1 * fix(0.676326758) - z4 * fix(1.982889723);
    z1 -= z4;
    z2 -= z3;
    z3 = (z1 + z2) * 4433;
    t11 = z3 + z1 * 6270;
    t14 = z3 - z2 * 15137;
    butterfly<12>({tmp20, tmp21, tmp22, tmp23, tmp24, tmp25}, {t10, t11, t12, t13, t14, t15}, o);
}

[[gnu::always_inline]] inline void kernel14(std::int64_t dc, const std::int64_t* in, std::int64_t* o)
{
    std::int64_t z1 = dc, z4 = in[4];
    std::int64_t z2 = z4 * fix(1.274162392), z3 = z4 * fix(0.314692123);
    z4 *= fix(0.881747734);
    const std::int64_t tmp10 = z1 + z2, tmp11 = z1 + z3, tmp12 = z1 - z4;
    const std::int64_t tmp23 = z1 - (z2 + z3 - z4) * 2;
    z1 = in[2];
    z2 = in[6];
    z3 = (z1 + z2) * fix(1.105676686);
    const std::int64_t e13 = z3 + z1 * fix(0.273079590), e14 = z3 - z2 * fix(1.719280954);
    const std::int64_t e15 = z1 * fix(0.613604268) - z2 * fix(1.378756276);
    const std::int64_t even[7] = {tmp10 + e13, tmp11 + e14, tmp12 + e15, tmp23, tmp12 - e15, tmp11 - e14, tmp10 - e13};

    z1 = in[1];
    z2 = in[3];
    z3 = in[5];
    z4 = in[7] * 8192;
    std::int64_t tmp14 = z1 + z3;
    std::int64_t o11 = (z1 + z2) * fix(1.334852607);
    std::int64_t o12 = tmp14 * fix(1.197448846);
    const std::int64_t o10 = o11 + o12 + z4 - z1 * fix(1.126980169);
    tmp14 *= fix(0.752406978);
    std::int64_t tmp16 = tmp14 - z1 * fix(1.061150426);
    z1 -= z2;
    std::int64_t tmp15 = z1 * fix(0.467085129) - z4;
    tmp16 += tmp15;
    std::int64_t tmp13 = (z2 + z3) * -fix(0.158341681) - z4;
    o11 += tmp13 - z2 * fix(0.424103948);
    o12 += tmp13 - z3 * fix(2.373959773);
    tmp13 = (z3 - z2) * fix(1.405321284);
    tmp14 += tmp13 + z4 - z3 * fix(1.6906431334);
    tmp15 += tmp13 + z2 * fix(0.674957567);
    tmp13 = (z1 - z3) * 8192 + z4;
    butterfly<14>(even, {o10, o11, o12, tmp13, tmp14, tmp15, tmp16}, o);
}

bool idct(const std::int16_t* coef, unsigned columns, const std::uint16_t* q, int s, std::uint8_t* out,
          std::ptrdiff_t stride)
{
    switch (s) {
    case 1: {
        const std::int64_t dc = (static_cast<std::int64_t>(coef[0]) * q[0] + 4) >> 3;
        out[0] = tables().limit[static_cast<std::size_t>(dc) & 1023];
        return static_cast<std::uint64_t>(dc + 512) <= 1023;
    }
    case 2: return idctN<2, Used2>(coef, columns, q, out, stride);
    case 3: idctFlow<3, 3, kernel3>(coef, columns, q, out, stride); return true;
    case 4: return idctN<4, Used4>(coef, columns, q, out, stride);
    case 5: idctFlow<5, 5, kernel5>(coef, columns, q, out, stride); return true;
    case 6: idctFlow<6, 6, kernel6>(coef, columns, q, out, stride); return true;
    case 7: idctFlow<7, 7, kernel7>(coef, columns, q, out, stride); return true;
    case 8: return idct8(coef, columns, q, out, stride);
    case 10: idctFlow<10, 8, kernel10>(coef, columns, q, out, stride); return true;
    case 12: idctFlow<12, 8, kernel12>(coef, columns, q, out, stride); return true;
    case 14: idctFlow<14, 8, kernel14>(coef, columns, q, out, stride); return true;
    default: return false; // not a size decoded here (eligible() keeps them away)
    }
}

// A decode state at a block start, as a range logs it.
struct Entry {
    std::uint64_t id = 0;
    std::uint64_t count = 0; // blocks decoded since the range's (last) start
    std::array<std::uint32_t, 3> pred{};
    std::uint32_t resets = 0; // restart markers passed
    std::uint8_t phase = 0;   // block within the MCU
    std::uint8_t restart = 0; // the restart marker just passed, or 0
};

struct Component {
    int h = 1, v = 1, s = 1; // sampling and IDCT size
    Huff* dc = nullptr;
    Huff* ac = nullptr;
    std::array<std::uint16_t, 64> q{};
    std::unique_ptr<std::uint8_t[]> plane;
    int planeW = 0, planeH = 0;
    int width = 0, height = 0; // the samples that are real (libjpeg's downsampled size)
};

// What one range found.
struct Range {
    std::size_t start = 0, end = 0;
    bool isLast = false;
    std::vector<Entry> log;
    Reader reader; // where the first pass stopped
    Entry state;
    bool failed = false;
    bool synced = false;
    std::size_t syncEntry = 0; // in the next range's log
    Entry atSync;              // this range's state there
};

struct Segment {
    std::uint64_t id = 0;
    std::uint64_t first = 0; // its first block, counted over the scan
    std::array<std::uint32_t, 3> pred{};
    int phase = 0;
    int restart = 0;
    std::size_t entry = 0; // in its range's log
};

// Runs f(0) .. f(tasks - 1) on up to `threads` threads, this one among them; false when a task
// threw (a worker must not end the program). With fewer threads than asked for, it still runs
// every task.
template <class F> bool parallelFor(int tasks, int threads, F f)
{
    std::atomic<int> next{0};
    std::atomic<bool> threw{false};
    auto work = [&]() noexcept {
        try {
            for (int t; !threw.load(std::memory_order_relaxed) && (t = next.fetch_add(1)) < tasks;)
                f(t);
        } catch (...) {
            threw.store(true);
        }
    };
    std::vector<std::thread> pool;
    try {
        const int extra = std::min(threads, tasks) - 1;
        pool.reserve(static_cast<std::size_t>(std::max(extra, 0)));
        for (int i = 0; i < extra; ++i)
            pool.emplace_back(work);
    } catch (...) {
        // No more threads to be had: the ones there are do the rest.
    }
    work();
    for (auto& th : pool)
        th.join();
    return !threw.load();
}

int threadCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, static_cast<unsigned>(kMaxThreads)));
}

} // namespace

struct ParallelJpeg::Impl {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const ReadContext* ctx = nullptr;
    std::atomic<bool> stop{false};
    int ncomp = 0;
    std::array<Component, 3> comp;
    std::array<Huff, 8> huffs; // DC tables 0-3, AC 4-7
    int maxh = 1, maxv = 1;
    int bpm = 1;                            // blocks per MCU
    std::array<int, 10> blockComp{};        // per block of an MCU: its component
    std::array<int, 10> blockX{}, blockY{}; // and its place in the component's part of the MCU
    int mcusPerRow = 0, mcuRows = 0;
    std::uint64_t totalBlocks = 0;
    unsigned restartInterval = 0;
    int outW = 0, outH = 0, minScale = 1;
    bool fancy = true;

    bool setup(j_decompress_ptr cinfo);
    bool cancelled()
    {
        if (!stop.load(std::memory_order_relaxed) && readCancelled(ctx))
            stop.store(true, std::memory_order_relaxed);
        return stop.load(std::memory_order_relaxed);
    }
    // One block's DC difference, added to its component's predictor; false on a bad code.
    bool readDc(Reader& r, int c, std::array<std::uint32_t, 3>& pred) const
    {
        r.refill();
        const int s = r.decode(*comp[static_cast<std::size_t>(c)].dc);
        if (s < 0)
            return false;
        if (s) {
            if (r.bits < s)
                r.refill();
            pred[static_cast<std::size_t>(c)] += static_cast<std::uint32_t>(extendValue(r.take(s), s));
        }
        return true;
    }
    // Skips one block's codes, adding its DC difference; false on a bad code or a marker's zeros.
    bool skipBlock(Reader& r, int c, std::array<std::uint32_t, 3>& pred) const
    {
        const Component& k = comp[static_cast<std::size_t>(c)];
        if (!readDc(r, c, pred))
            return false;
        const Huff& ac = *k.ac;
        for (int i = 1; i < 64;) {
            if (r.bits < 32) // a code and its value
                r.refill();
            if (const Huff::Skip e = ac.skipAc[r.peekFast()]; e.length) {
                r.skip(e.length);
                i += e.advance;
                continue;
            }
            const int rs = r.decode(ac);
            if (rs < 0)
                return false;
            const int run = rs >> 4, size = rs & 15;
            if (size) {
                i += run + 1;
                if (r.bits < size)
                    r.refill();
                r.skip(size);
            } else if (run != 15) {
                break;
            } else {
                i += 16;
            }
        }
        return !r.usedFake();
    }
    bool readBlock(Reader& r, int c, std::array<std::uint32_t, 3>& pred, std::int16_t* block,
                   unsigned* columnsOut) const
    {
        const Component& k = comp[static_cast<std::size_t>(c)];
        if (!readDc(r, c, pred))
            return false;
        block[0] = static_cast<std::int16_t>(pred[static_cast<std::size_t>(c)]);
        unsigned columns = 1; // the columns that hold a coefficient
        const Huff& ac = *k.ac;
        for (int i = 1; i < 64;) {
            if (r.bits < 16) // a code at most; its value is seen to below
                r.refill();
            if (const Huff::Ac e = ac.fastAc[r.peekFast()]; e.length) {
                r.skip(e.length);
                if (e.advance < 64) {
                    const int at = kNatural[static_cast<std::size_t>(i + e.advance - 1)];
                    block[at] = e.value;
                    columns |= 1u << (at & 7);
                }
                i += e.advance;
                continue;
            }
            const int rs = r.decode(ac);
            if (rs < 0)
                return false;
            const int run = rs >> 4, size = rs & 15;
            if (size) {
                i += run;
                if (r.bits < size)
                    r.refill();
                const int at = kNatural[static_cast<std::size_t>(i)];
                block[at] = static_cast<std::int16_t>(extendValue(r.take(size), size));
                columns |= 1u << (at & 7);
                ++i;
            } else if (run != 15) {
                break;
            } else {
                i += 16;
            }
        }
        *columnsOut = columns;
        return !r.usedFake();
    }
    void speculate(Range& g, const Range* next);
    ParallelJpeg::Result segmentsBySync(std::vector<Range>& ranges, int threads, std::vector<Segment>& segs);
    ParallelJpeg::Result segmentsAtRestarts(std::vector<Range>& ranges, int threads, std::vector<Segment>& segs);
    bool decodeSegment(const Segment& seg, const Segment* next, std::uint64_t end);
    // scratch: 2 * outW + 4 bytes.
    void outputRows(Bitmap& pic, int y0, int y1, std::uint8_t* scratch) const;
};

namespace {
std::atomic<std::uint64_t> completedDecodes{0};

std::atomic<bool> enabled{true};
}

std::uint64_t ParallelJpeg::completed() { return completedDecodes.load(); }
void ParallelJpeg::setEnabled(bool on) { enabled.store(on); }

ParallelJpeg::ParallelJpeg() : impl_(std::make_unique<Impl>()) {}
ParallelJpeg::~ParallelJpeg() = default;

bool ParallelJpeg::eligible(j_decompress_ptr cinfo)
{
    if (!enabled.load() || cinfo->progressive_mode || cinfo->arith_code || cinfo->data_precision != 8)
        return false;
    if (static_cast<std::uint64_t>(cinfo->image_width) * cinfo->image_height < kMinPixels || threadCount() < 2)
        return false;
    const bool gray = cinfo->num_components == 1 && cinfo->jpeg_color_space == JCS_GRAYSCALE &&
                      cinfo->out_color_space == JCS_GRAYSCALE;
    const bool ycc =
        cinfo->num_components == 3 && cinfo->jpeg_color_space == JCS_YCbCr && cinfo->out_color_space == JCS_RGB;
    if (!gray && !ycc)
        return false;
    if (cinfo->comps_in_scan != cinfo->num_components || cinfo->Ss != 0 || cinfo->Se != 63 || cinfo->Ah != 0 ||
        cinfo->Al != 0)
        return false;
    const int m = cinfo->min_DCT_scaled_size;
    if (m < 1 || m > 7)
        return false;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& k = cinfo->comp_info[c];
        if (cinfo->cur_comp_info[c] != &k)
            return false;
        // Above 7 only for 4:2:0's chroma at 4/8 to 7/8: twice the luma's.
        const int s = k.DCT_scaled_size;
        if (s < 1 || (s > 8 && s != 10 && s != 12 && s != 14))
            return false;
        if (!cinfo->quant_tbl_ptrs[k.quant_tbl_no] || !cinfo->dc_huff_tbl_ptrs[k.dc_tbl_no] ||
            !cinfo->ac_huff_tbl_ptrs[k.ac_tbl_no])
            return false;
    }
    if (ycc) {
        const jpeg_component_info* k = cinfo->comp_info;
        if (k[0].h_samp_factor > 2 || k[0].v_samp_factor > 2)
            return false;
        for (int c = 1; c < 3; ++c)
            if (k[c].h_samp_factor != 1 || k[c].v_samp_factor != 1)
                return false;
        // Chroma at the luma's resolution, or half of it across or down (not both).
        const int rh = k[0].h_samp_factor * m / k[1].DCT_scaled_size;
        const int rv = k[0].v_samp_factor * m / k[1].DCT_scaled_size;
        if (rh * k[1].DCT_scaled_size != k[0].h_samp_factor * m || rv * k[1].DCT_scaled_size != k[0].v_samp_factor * m)
            return false;
        if (rh < 1 || rv < 1 || rh * rv > 2 || k[2].DCT_scaled_size != k[1].DCT_scaled_size)
            return false;
    }
    return true;
}

bool ParallelJpeg::Impl::setup(j_decompress_ptr cinfo)
{
    ncomp = cinfo->num_components;
    maxh = cinfo->max_h_samp_factor;
    maxv = cinfo->max_v_samp_factor;
    outW = static_cast<int>(cinfo->output_width);
    outH = static_cast<int>(cinfo->output_height);
    minScale = cinfo->min_DCT_scaled_size;
    fancy = cinfo->do_fancy_upsampling && minScale > 1;
    restartInterval = cinfo->restart_interval;
    const int w = static_cast<int>(cinfo->image_width), h = static_cast<int>(cinfo->image_height);
    if (ncomp == 1) {
        // One component alone is coded block by block, without padding to the sampling.
        const jpeg_component_info& k = cinfo->comp_info[0];
        const int cw = (w * k.h_samp_factor + maxh - 1) / maxh, ch = (h * k.v_samp_factor + maxv - 1) / maxv;
        mcusPerRow = (cw + 7) / 8;
        mcuRows = (ch + 7) / 8;
        bpm = 1;
        blockComp[0] = 0;
        comp[0].h = comp[0].v = 1;
    } else {
        mcusPerRow = (w + 8 * maxh - 1) / (8 * maxh);
        mcuRows = (h + 8 * maxv - 1) / (8 * maxv);
        bpm = 0;
        for (int c = 0; c < ncomp; ++c) {
            const jpeg_component_info& k = cinfo->comp_info[c];
            comp[static_cast<std::size_t>(c)].h = k.h_samp_factor;
            comp[static_cast<std::size_t>(c)].v = k.v_samp_factor;
            for (int y = 0; y < k.v_samp_factor; ++y)
                for (int x = 0; x < k.h_samp_factor; ++x) {
                    blockComp[static_cast<std::size_t>(bpm)] = c;
                    blockX[static_cast<std::size_t>(bpm)] = x;
                    blockY[static_cast<std::size_t>(bpm)] = y;
                    ++bpm;
                }
        }
    }
    totalBlocks =
        static_cast<std::uint64_t>(mcusPerRow) * static_cast<std::uint64_t>(mcuRows) * static_cast<std::uint64_t>(bpm);
    for (int c = 0; c < ncomp; ++c) {
        const jpeg_component_info& k = cinfo->comp_info[c];
        Component& p = comp[static_cast<std::size_t>(c)];
        p.s = k.DCT_scaled_size;
        p.width = static_cast<int>(k.downsampled_width);
        p.height = static_cast<int>(k.downsampled_height);
        const std::size_t dci = static_cast<std::size_t>(k.dc_tbl_no), aci = static_cast<std::size_t>(k.ac_tbl_no);
        if (!huffs[dci].build(cinfo->dc_huff_tbl_ptrs[dci], true) ||
            !huffs[4 + aci].build(cinfo->ac_huff_tbl_ptrs[aci], false))
            return false;
        p.dc = &huffs[dci];
        p.ac = &huffs[4 + aci];
        const JQUANT_TBL* qt = cinfo->quant_tbl_ptrs[k.quant_tbl_no];
        for (int i = 0; i < 64; ++i)
            p.q[static_cast<std::size_t>(i)] = qt->quantval[i];
        p.planeW = mcusPerRow * p.h * p.s;
        p.planeH = mcuRows * p.v * p.s;
    }
    return true;
}

// Step 1 for one range. First (next null) from a guess at its start: log the first block
// starts and stop at its end (the last range once its log is full). Then, with the next range's
// log complete, go on from there until a state the next range logged comes up.
void ParallelJpeg::Impl::speculate(Range& g, const Range* next)
{
    Reader& r = g.reader;
    Entry& st = g.state;
    const bool last = next == nullptr && g.isLast;
    auto begin = [&](std::size_t from) {
        r.d = data;
        r.n = size;
        r.start(from);
        st = Entry{};
        g.log.clear();
    };
    if (!next)
        begin(g.start);
    const std::uint64_t endId = static_cast<std::uint64_t>(g.end) * 8;
    std::size_t j = 0; // in next->log
    for (std::uint64_t blocks = 0;; ++blocks) {
        if ((blocks & 4095) == 4095 && cancelled()) {
            g.failed = true;
            return;
        }
        r.refill();
        if (r.atMarker()) {
            // In a sound file the decoder needs no bit past a marker: this is the end of a
            // restart interval, or of the scan.
            if (r.markerCode < 0xD0 || r.markerCode > 0xD7) {
                g.failed = !last;
                return;
            }
            const int code = r.markerCode;
            r.start(r.markerEnd);
            r.refill();
            st.pred = {};
            ++st.resets;
            st.phase = 0;
            st.restart = static_cast<std::uint8_t>(code);
        }
        st.id = r.id();
        if (!next) {
            if (!last && st.id >= endId)
                return; // the meeting comes later
            if (g.log.size() < kLogEntries)
                g.log.push_back(st);
            else if (last)
                return;
        } else {
            const auto& log = next->log;
            while (j < log.size() && log[j].id < st.id)
                ++j;
            if (j == log.size()) {
                g.failed = true; // past all the next range logged
                return;
            }
            if (log[j].id == st.id && log[j].phase == st.phase) {
                g.synced = true;
                g.syncEntry = j;
                g.atSync = st;
                return;
            }
        }
        if (!skipBlock(r, blockComp[st.phase], st.pred)) {
            if (next) {
                g.failed = true;
                return;
            }
            // A guess gone wrong: start again a byte later, never just after 0xFF.
            std::size_t p = static_cast<std::size_t>(st.id / 8) + 1;
            if (r.marker && p >= r.markerAt)
                p = r.markerEnd;
            while (p < size && data[p - 1] == 0xFF)
                ++p;
            if (p >= g.end) {
                g.failed = true;
                return;
            }
            begin(p);
            continue;
        }
        ++st.count;
        st.restart = 0;
        st.phase = static_cast<std::uint8_t>(st.phase + 1 == bpm ? 0 : st.phase + 1);
    }
}

// Step 2 for one segment: decode blocks [seg.first, end) from the segment's true state, the
// restarts where the interval says, each block through its IDCT into its plane.
bool ParallelJpeg::Impl::decodeSegment(const Segment& seg, const Segment* next, std::uint64_t end)
{
    Reader r;
    r.d = data;
    r.n = size;
    r.start(static_cast<std::size_t>(seg.id / 8));
    r.refill();
    r.skip(static_cast<int>(seg.id % 8));
    std::array<std::uint32_t, 3> pred = seg.pred;
    alignas(16) std::int16_t block[64];
    std::memset(block, 0, sizeof block);
    const std::uint64_t bpmu = static_cast<std::uint64_t>(bpm);
    std::uint64_t mcu = seg.first / bpmu;
    int phase = static_cast<int>(seg.first % bpmu);
    int mx = static_cast<int>(mcu % static_cast<std::uint64_t>(mcusPerRow));
    int my = static_cast<int>(mcu / static_cast<std::uint64_t>(mcusPerRow));
    for (std::uint64_t b = seg.first; b < end; ++b) {
        if (phase == 0 && (mcu & 255) == 0 && cancelled())
            return false;
        const bool restartDue = phase == 0 && restartInterval && mcu && mcu % restartInterval == 0;
        const int expected = restartDue ? 0xD0 + static_cast<int>((mcu / restartInterval - 1) & 7) : 0;
        if (b == seg.first) {
            if (seg.restart != expected)
                return false;
        } else if (restartDue) {
            r.refill();
            // libjpeg drops what is left of the byte, whatever it holds.
            if (!r.marker || r.bits - r.fake >= 8 || r.markerCode != expected)
                return false;
            r.start(r.markerEnd);
            pred = {};
        }
        const auto ph = static_cast<std::size_t>(phase);
        const int c = blockComp[ph];
        Component& k = comp[static_cast<std::size_t>(c)];
        const auto x = static_cast<std::size_t>((mx * k.h + blockX[ph]) * k.s);
        const auto y = static_cast<std::size_t>((my * k.v + blockY[ph]) * k.s);
        std::uint8_t* const to = k.plane.get() + y * static_cast<std::size_t>(k.planeW) + x;
        if (k.s == 1) {
            // One sample per block: only the DC counts, the rest is skipped.
            if (!skipBlock(r, c, pred))
                return false;
            block[0] = static_cast<std::int16_t>(pred[static_cast<std::size_t>(c)]);
            const bool sound = idct(block, 1, k.q.data(), 1, to, k.planeW);
            block[0] = 0;
            if (!sound)
                return false;
        } else {
            unsigned columns = 0;
            if (!readBlock(r, c, pred, block, &columns) || !idct(block, columns, k.q.data(), k.s, to, k.planeW))
                return false;
            std::memset(block, 0, sizeof block);
        }
        if (++phase == bpm) {
            phase = 0;
            ++mcu;
            if (++mx == mcusPerRow) {
                mx = 0;
                ++my;
            }
        }
    }
    if (next) {
        // Where the next segment starts must be where this one ended (before the restart
        // marker the next one has passed).
        r.refill();
        if (next->restart) {
            if (!r.marker || r.bits - r.fake >= 8 || static_cast<std::uint64_t>(r.markerEnd) * 8 != next->id)
                return false;
        } else if (r.id() != next->id) {
            return false;
        }
    }
    return true;
}

// Step 1 without restart markers: each range decoded from a guess, then the meeting points.
ParallelJpeg::Result ParallelJpeg::Impl::segmentsBySync(std::vector<Range>& ranges, int threads,
                                                        std::vector<Segment>& segs)
{
    const int nRanges = static_cast<int>(ranges.size());
    for (Range& g : ranges)
        g.log.reserve(kLogEntries); // here, where running out of memory is an answer
    if (!parallelFor(nRanges, threads, [&](int i) { speculate(ranges[static_cast<std::size_t>(i)], nullptr); }))
        return ParallelJpeg::Result::Failed;
    if (cancelled())
        return ParallelJpeg::Result::Cancelled;
    for (const Range& g : ranges)
        if (g.failed)
            return ParallelJpeg::Result::Failed;
    if (!parallelFor(nRanges - 1, threads, [&](int i) {
            speculate(ranges[static_cast<std::size_t>(i)], &ranges[static_cast<std::size_t>(i) + 1]);
        }))
        return ParallelJpeg::Result::Failed;
    if (cancelled())
        return ParallelJpeg::Result::Cancelled;

    // Each range's true first block and DC predictors, from the one before it.
    const auto& first = ranges[0].log;
    if (first.empty() || first[0].id != 0 || first[0].count != 0)
        return ParallelJpeg::Result::Failed; // the scan's very start did not decode
    segs.assign(1, Segment{});
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const Range& prev = ranges[i - 1];
        if (prev.failed || !prev.synced)
            return ParallelJpeg::Result::Failed;
        const Segment& ps = segs.back();
        const Entry& from = prev.log[ps.entry];
        const Entry& at = prev.atSync;
        const Entry& there = ranges[i].log[prev.syncEntry];
        Segment s;
        s.first = ps.first + (at.count - from.count);
        for (std::size_t c = 0; c < 3; ++c)
            s.pred[c] = at.resets == from.resets ? ps.pred[c] + (at.pred[c] - from.pred[c]) : at.pred[c];
        s.id = there.id;
        s.phase = there.phase;
        s.restart = at.restart; // the range may have started just after the marker, unaware of it
        s.entry = prev.syncEntry;
        if (s.first < ps.first || s.id < ps.id ||
            s.first % static_cast<std::uint64_t>(bpm) != static_cast<std::uint64_t>(s.phase))
            return ParallelJpeg::Result::Failed;
        if (s.first >= totalBlocks)
            break; // the rest is past the scan's last block
        segs.push_back(s);
    }
    return ParallelJpeg::Result::Done;
}

// Step 1 with restart markers: a segment starts after the first marker of each range, where
// the DC predictors are zero and the markers before it give its first MCU. Finding them needs no
// decoding; the decode checks every marker against its place.
ParallelJpeg::Result ParallelJpeg::Impl::segmentsAtRestarts(std::vector<Range>& ranges, int threads,
                                                            std::vector<Segment>& segs)
{
    struct Markers {
        std::uint64_t count = 0; // restart markers before the scan's end
        std::size_t first = 0;   // just after the first of them, 0 for none
        int firstCode = 0;
        bool ended = false; // another marker (the image's end) came in the range
    };
    std::vector<Markers> found(ranges.size());
    if (!parallelFor(static_cast<int>(ranges.size()), threads, [&](int i) {
            const Range& g = ranges[static_cast<std::size_t>(i)];
            Markers& m = found[static_cast<std::size_t>(i)];
            for (std::size_t p = g.start; p < g.end && p + 1 < size;) {
                const std::uint8_t* hit = static_cast<const std::uint8_t*>(std::memchr(data + p, 0xFF, g.end - p));
                if (!hit)
                    break;
                std::size_t q = static_cast<std::size_t>(hit - data) + 1;
                while (q < size && data[q] == 0xFF)
                    ++q; // fill before a marker
                if (q >= size)
                    break;
                const std::uint8_t code = data[q];
                p = q + 1;
                if (code == 0)
                    continue; // a stuffed zero
                if (code >= 0xD0 && code <= 0xD7) {
                    if (m.count++ == 0) {
                        m.first = q + 1;
                        m.firstCode = code;
                    }
                } else {
                    m.ended = true;
                    break;
                }
            }
        }))
        return ParallelJpeg::Result::Failed;
    if (cancelled())
        return ParallelJpeg::Result::Cancelled;
    segs.assign(1, Segment{});
    const std::uint64_t perInterval = static_cast<std::uint64_t>(restartInterval) * static_cast<std::uint64_t>(bpm);
    std::uint64_t before = 0; // markers in the ranges before this one
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Markers& m = found[i];
        if (i > 0 && m.count > 0) {
            Segment s;
            s.id = static_cast<std::uint64_t>(m.first) * 8;
            s.first = (before + 1) * perInterval;
            s.restart = m.firstCode;
            if (s.first >= totalBlocks)
                break; // the rest is past the scan's last block
            segs.push_back(s);
        }
        before += m.count;
        if (m.ended)
            break;
    }
    return ParallelJpeg::Result::Done;
}

ParallelJpeg::Result ParallelJpeg::decode(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size,
                                          const ReadContext* ctx)
{
    Impl& d = *impl_;
    d.data = data;
    d.size = size;
    d.ctx = ctx;
    if (!data || size == 0 || !d.setup(cinfo))
        return Result::Failed;
    const int threads = threadCount();
    const auto nRanges =
        static_cast<int>(std::clamp<std::size_t>(size / kMinRange, 1, static_cast<std::size_t>(threads) * 2));
    if (nRanges < 2)
        return Result::Failed;
    std::vector<Range> ranges(static_cast<std::size_t>(nRanges));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        Range& g = ranges[i];
        g.start = size * i / ranges.size();
        g.end = size * (i + 1) / ranges.size();
        g.isLast = i + 1 == ranges.size();
        // Never start just after 0xFF: a stuffed zero or a marker's code comes next.
        while (i > 0 && g.start < g.end && data[g.start - 1] == 0xFF)
            ++g.start;
    }
    std::vector<Segment> segs;
    const Result found =
        d.restartInterval ? d.segmentsAtRestarts(ranges, threads, segs) : d.segmentsBySync(ranges, threads, segs);
    if (found != Result::Done)
        return found;

    for (int c = 0; c < d.ncomp; ++c) {
        Component& k = d.comp[static_cast<std::size_t>(c)];
        k.plane.reset(new (std::nothrow)
                          std::uint8_t[static_cast<std::size_t>(k.planeW) * static_cast<std::size_t>(k.planeH)]);
        if (!k.plane)
            return Result::Failed;
    }
    std::atomic<bool> ok{true};
    // The decode is most of the work: its progress is the first half of the read's, by the blocks
    // of the segments done (the rows put out are the second half).
    std::mutex progressMutex;
    std::uint64_t blocksDone = 0;
    const bool ran = parallelFor(static_cast<int>(segs.size()), threads, [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        const Segment* next = at + 1 < segs.size() ? &segs[at + 1] : nullptr;
        const std::uint64_t end = next ? next->first : d.totalBlocks;
        if (!ok.load(std::memory_order_relaxed) || !d.decodeSegment(segs[at], next, end)) {
            ok.store(false, std::memory_order_relaxed);
            return;
        }
        if (d.cancelled() || d.totalBlocks == 0)
            return;
        const std::lock_guard lock(progressMutex); // told in order, never backwards
        blocksDone += end - segs[at].first;
        readRows(ctx, static_cast<std::int64_t>(blocksDone * static_cast<std::uint64_t>(d.outH) / d.totalBlocks),
                 2 * std::int64_t{d.outH});
    });
    if (d.cancelled())
        return Result::Cancelled;
    return ran && ok ? Result::Done : Result::Failed;
}

void ParallelJpeg::Impl::outputRows(Bitmap& pic, int y0, int y1, std::uint8_t* scratch) const
{
    const std::size_t used = static_cast<std::size_t>(outW) * (ncomp == 1 ? 1 : 3);
    const std::size_t padding = static_cast<std::size_t>(pic.stride) - used;
    const Component& lum = comp[0];
    const int rh = ncomp == 3 ? lum.h * lum.s / comp[1].s : 1;
    const int rv = ncomp == 3 ? lum.v * lum.s / comp[1].s : 1;
    std::uint8_t* const cbRow = scratch;
    std::uint8_t* const crRow = scratch + outW + 2;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* out = pic.row(y);
        const std::uint8_t* yr = lum.plane.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(lum.planeW);
        if (ncomp == 1) {
            std::memcpy(out, yr, used);
        } else {
            const std::uint8_t* cb;
            const std::uint8_t* cr;
            if (rh == 1 && rv == 1) {
                cb = comp[1].plane.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(comp[1].planeW);
                cr = comp[2].plane.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(comp[2].planeW);
            } else if (rh == 2) {
                // Across: each sample makes two, 3/4 of the nearer and 1/4 of the other.
                for (int c = 1; c < 3; ++c) {
                    const Component& k = comp[static_cast<std::size_t>(c)];
                    const std::uint8_t* in =
                        k.plane.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(k.planeW);
                    std::uint8_t* o = (c == 1 ? cbRow : crRow);
                    const int n = k.width;
                    for (int i = 0; i < n && 2 * i < outW; ++i) {
                        const int here = in[i];
                        if (!fancy) {
                            o[2 * i] = o[2 * i + 1] = static_cast<std::uint8_t>(here);
                            continue;
                        }
                        const int left = in[i > 0 ? i - 1 : 0], right = in[i + 1 < n ? i + 1 : n - 1];
                        o[2 * i] = static_cast<std::uint8_t>((3 * here + left + 1) >> 2);
                        o[2 * i + 1] = static_cast<std::uint8_t>((3 * here + right + 2) >> 2);
                    }
                }
                cb = cbRow;
                cr = crRow;
            } else {
                // Down: the nearer row 3/4, the other 1/4, rounding up on the lower row.
                for (int c = 1; c < 3; ++c) {
                    const Component& k = comp[static_cast<std::size_t>(c)];
                    const int near = y / 2;
                    const int far = std::clamp(y % 2 ? near + 1 : near - 1, 0, k.height - 1);
                    const std::uint8_t* a =
                        k.plane.get() + static_cast<std::size_t>(near) * static_cast<std::size_t>(k.planeW);
                    const std::uint8_t* b =
                        k.plane.get() + static_cast<std::size_t>(far) * static_cast<std::size_t>(k.planeW);
                    std::uint8_t* o = (c == 1 ? cbRow : crRow);
                    const int bias = y % 2 ? 2 : 1;
                    for (int x = 0; x < outW; ++x)
                        o[x] = fancy ? static_cast<std::uint8_t>((3 * a[x] + b[x] + bias) >> 2) : a[x];
                }
                cb = cbRow;
                cr = crRow;
            }
            yccToRgb(yr, cb, cr, out, outW);
        }
        if (padding)
            std::memset(out + used, 0, padding);
    }
}

bool ParallelJpeg::output(Bitmap& pic, const std::function<void(int)>& rowsDone)
{
    Impl& d = *impl_;
    const int threads = threadCount();
    constexpr int kBandRows = 32;
    const int bands = (d.outH + kBandRows - 1) / kBandRows;
    std::vector<std::atomic<bool>> done(static_cast<std::size_t>(bands));
    std::atomic<int> next{0};
    int reported = 0; // bands told, on this thread only
    const int workers = std::max(1, std::min(threads, bands));
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(workers) * (2 * static_cast<std::size_t>(d.outW) + 4));
    auto work = [&](int worker) {
        std::uint8_t* own =
            scratch.data() + static_cast<std::size_t>(worker) * (2 * static_cast<std::size_t>(d.outW) + 4);
        const bool caller = worker == 0;
        for (int b; !d.cancelled() && (b = next.fetch_add(1)) < bands;) {
            d.outputRows(pic, b * kBandRows, std::min(d.outH, (b + 1) * kBandRows), own);
            done[static_cast<std::size_t>(b)].store(true, std::memory_order_release);
            if (caller) {
                const int before = reported;
                while (reported < bands && done[static_cast<std::size_t>(reported)].load(std::memory_order_acquire))
                    ++reported;
                if (reported != before)
                    rowsDone(std::min(d.outH, reported * kBandRows));
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<std::size_t>(workers));
        for (int i = 1; i < workers; ++i)
            pool.emplace_back(work, i);
    } catch (...) {
        // No more threads to be had: the ones there are do the rest.
    }
    work(0);
    for (auto& th : pool)
        th.join();
    if (d.cancelled())
        return false;
    rowsDone(d.outH);
    completedDecodes.fetch_add(1);
    return true;
}

// The scan's data read with pread: a file mapped into memory would fault (SIGBUS) if another
// program cut it short meanwhile.
ScanBytes::ScanBytes(FILE* f, j_decompress_ptr cinfo)
{
    const int fd = ::fileno(f);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return;
    const long at = std::ftell(f);
    if (at < 0 || static_cast<std::size_t>(at) < cinfo->src->bytes_in_buffer)
        return;
    const auto length = static_cast<std::size_t>(st.st_size);
    const std::size_t offset = static_cast<std::size_t>(at) - cinfo->src->bytes_in_buffer;
    if (offset >= length)
        return;
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[length - offset]);
    if (!bytes)
        return;
    std::size_t got = 0;
    while (got < length - offset) {
        const ssize_t n = ::pread(fd, bytes.get() + got, length - offset - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // cut short meanwhile: what was read is the data
        got += static_cast<std::size_t>(n);
    }
    if (got == 0)
        return;
    bytes_ = std::move(bytes);
    size_ = got;
}

} // namespace codec::detail
