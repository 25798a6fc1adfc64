#include "codec/Colour.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <lcms2.h>

namespace codec::detail {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// lcms2 reports a broken profile through a global handler; the failure is in the result.
const bool kSilenced = (cmsSetLogErrorHandler(nullptr), true);

} // namespace

bool toSrgb(const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width, int height,
            std::size_t stride, bool alpha)
{
    (void)kSilenced;
    if (!icc || iccSize < 132 || iccSize > (64u << 20) || width <= 0 || height <= 0)
        return false;
    Profile in(cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(iccSize)));
    if (!in || cmsGetColorSpace(in.get()) != cmsSigRgbData)
        return false;
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return false;
    const cmsUInt32Number format = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    std::unique_ptr<void, TransformDeleter> transform(
        cmsCreateTransform(in.get(), format, srgb.get(), format, INTENT_PERCEPTUAL, alpha ? cmsFLAGS_COPY_ALPHA : 0));
    if (!transform)
        return false;
    const auto rowBytes = static_cast<cmsUInt32Number>(stride);
    cmsDoTransformLineStride(transform.get(), pixels, pixels, static_cast<cmsUInt32Number>(width),
                             static_cast<cmsUInt32Number>(height), rowBytes, rowBytes, 0, 0);
    return true;
}

} // namespace codec::detail

namespace codec::detail {
namespace {

struct Primaries {
    cmsCIExyYTRIPLE rgb;
    cmsCIExyY white;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// The chromaticities of the H.273 colour primaries we show; false for any other.
bool primariesOf(int code, Primaries& p)
{
    switch (code) {
    case 1:
    case 2: p = {{{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}, kD65}; return true; // BT.709, sRGB
    case 5: p = {{{0.640, 0.330, 1}, {0.290, 0.600, 1}, {0.150, 0.060, 1}}, kD65}; return true; // BT.470 B/G
    case 6:
    case 7: p = {{{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}, kD65}; return true; // BT.601, 240M
    case 9: p = {{{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, kD65}; return true; // BT.2020
    case 11: // DCI-P3, with its own white
        p = {{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, {0.314, 0.351, 1}};
        return true;
    case 12: p = {{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, kD65}; return true; // Display P3
    default: return false;
    }
}

constexpr double kReferenceWhite = 203.0; // cd/m2 of SDR white in PQ and HLG pictures

double pqToLinear(double v)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(v, 1 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / kReferenceWhite;
}

// HLG's inverse OETF: scene light 0 ... 1; the display's OOTF follows per pixel.
double hlgToScene(double v)
{
    constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073; // c = 0.5 - a ln(4a)
    return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
}

// Code value 0 ... 1 to linear light (1 is white); false for a transfer we do not know.
bool linearOf(int transfer, double v, double& out)
{
    switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15: out = v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45); return true; // BT.709
    case 4: out = std::pow(v, 2.2); return true;
    case 5: out = std::pow(v, 2.8); return true;
    case 7: out = v < 0.0913 ? v / 4.0 : std::pow((v + 0.1115) / 1.1115, 1 / 0.45); return true; // 240M
    case 8: out = v; return true;
    case 2:
    case 13: out = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); return true; // sRGB
    case 16: out = pqToLinear(v); return true;
    case 18: out = hlgToScene(v); return true;
    default: return false;
    }
}

} // namespace

bool cicpIsSrgb(int primaries, int transfer)
{
    return (primaries == 1 || primaries == 2) && (transfer == 13 || transfer == 2);
}

bool cicpSupported(int primaries, int transfer)
{
    Primaries p;
    double v = 0;
    return primariesOf(primaries, p) && linearOf(transfer, 0.5, v);
}

bool CicpConversion::prepare(int primaries, int transfer, int maxValue)
{
    (void)kSilenced;
    Primaries p, bt709;
    if (!primariesOf(primaries, p) || !primariesOf(1, bt709) || maxValue <= 0 || maxValue > 65535)
        return false;
    // One table over every 16-bit value (those above maxValue count as maxValue): the curve and,
    // but for HLG, whose gain comes first, the clip of light above white cost nothing per pixel.
    hlg_ = transfer == 18;
    maxValue_ = maxValue;
    linear_.resize(65536);
    for (int i = 0; i <= 65535; ++i) {
        double v = 0;
        if (!linearOf(transfer, double(std::min(i, maxValue)) / maxValue, v))
            return false;
        linear_[std::size_t(i)] = static_cast<float>(hlg_ ? v : std::min(v, 1.0));
    }
    // lcms2 gives the matrix from linear light in the picture's primaries to linear sRGB (with
    // the adaptation between white points): the images of the three primaries through the
    // transform between the two profiles with linear curves. A float transform per pixel would
    // take seconds for a large picture; the matrix and two tables take a fraction of that.
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    if (!identity)
        return false;
    cmsToneCurve* curves[3] = {identity, identity, identity};
    Profile source(cmsCreateRGBProfile(&p.white, &p.rgb, curves));
    Profile linearSrgb(cmsCreateRGBProfile(&bt709.white, &bt709.rgb, curves));
    cmsFreeToneCurve(identity);
    if (!source || !linearSrgb)
        return false;
    std::unique_ptr<void, TransformDeleter> transform(cmsCreateTransform(
        source.get(), TYPE_RGB_DBL, linearSrgb.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform)
        return false;
    const double unit[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double images[9] = {};
    cmsDoTransform(transform.get(), unit, images, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix_[r][c] = static_cast<float>(images[c * 3 + r]);
    // sRGB's encoding of linear light 0 ... 1, in steps fine enough for its steep start.
    encoded_.resize(65536);
    for (int i = 0; i <= 65535; ++i) {
        const double v = double(i) / 65535;
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        encoded_[std::size_t(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255));
    }
    return true;
}

void CicpConversion::apply(const std::uint16_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
                           int width, int height, bool alpha) const
{
    const float* toLinear = linear_.data();
    const std::uint8_t* toByte = encoded_.data();
    const auto& m = matrix_;
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* src = in + std::size_t(y) * inStride;
        std::uint8_t* dst = out + std::size_t(y) * outStride;
        for (int x = 0; x < width; ++x, src += channels, dst += channels) {
            float v[3] = {toLinear[src[0]], toLinear[src[1]], toLinear[src[2]]};
            if (hlg_) {
                // The display's OOTF on a 1000 cd/m2 screen, system gamma 1.2, by the luminance
                // of BT.2020 (HLG's primaries); then the clip above white.
                const float ys = 0.2627f * v[0] + 0.6780f * v[1] + 0.0593f * v[2];
                const float gain = ys > 0 ? float(1000.0 / kReferenceWhite) * std::pow(ys, 0.2f) : 0;
                for (float& c : v)
                    c = std::fmin(c * gain, 1.0f);
            }
            // Light above white was clipped in the picture's own primaries, so that highlights
            // go to white rather than to a saturated hue.
            for (int r = 0; r < 3; ++r) {
                const float e = std::fmin(std::fmax(m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2], 0.0f), 1.0f);
                dst[r] = toByte[int(e * 65535.0f + 0.5f)];
            }
            if (alpha)
                dst[3] =
                    static_cast<std::uint8_t>((std::min<int>(src[3], maxValue_) * 255 + maxValue_ / 2) / maxValue_);
        }
    }
}

bool cicpToSrgb(int primaries, int transfer, const std::uint16_t* in, std::size_t inStride, int maxValue,
                std::uint8_t* out, std::size_t outStride, int width, int height, bool alpha)
{
    CicpConversion conversion;
    if (width <= 0 || height <= 0 || !conversion.prepare(primaries, transfer, maxValue))
        return false;
    const auto rows = [&](int from, int to) {
        conversion.apply(in + std::size_t(from) * inStride, inStride, out + std::size_t(from) * outStride, outStride,
                         width, to - from, alpha);
    };
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Under the fuzzer's coverage counters, which all threads would share, one thread is faster.
    const int strips = 1;
#else
    // Large pictures in strips on several threads; where no thread can be had, here.
    const int strips =
        std::clamp(height / 256, 1, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
#endif
    const int step = (height + strips - 1) / strips;
    std::vector<std::thread> workers;
    int started = 1;
    try {
        workers.reserve(std::size_t(strips - 1));
        for (; started < strips; ++started)
            workers.emplace_back(rows, started * step, std::min(height, (started + 1) * step));
    } catch (...) {
    }
    rows(0, std::min(height, step));
    for (int s = started; s < strips; ++s)
        rows(s * step, std::min(height, (s + 1) * step));
    for (std::thread& t : workers)
        t.join();
    return true;
}

} // namespace codec::detail
