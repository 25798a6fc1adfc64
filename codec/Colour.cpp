#include "codec/Colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <utility>

#include <lcms2.h>

namespace codec::detail {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
struct CurveFreer {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// lcms2 reports a broken profile through a global handler; the failure is in the result.
const bool kSilenced = (cmsSetLogErrorHandler(nullptr), true);

constexpr std::size_t kMaxProfile = 64u << 20;
// Our own path works in fixed point, linear light in 14 bits: its tables stay in the first cache,
// and integer steps are what keep up with the decoder.
constexpr int kShift = 14;
constexpr int kOutSteps = 1 << kShift;

using Matrix = std::array<double, 9>; // row major

Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

bool inverse(const Matrix& a, Matrix& out)
{
    const double det =
        a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
    if (std::fabs(det) < 1e-12)
        return false;
    out = {(a[4] * a[8] - a[5] * a[7]) / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
           (a[5] * a[6] - a[3] * a[8]) / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
           (a[3] * a[7] - a[4] * a[6]) / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
    return true;
}

// A matrix-and-curves profile whose perceptual intent is those (no tables take its place).
bool matrixShaper(cmsHPROFILE p, bool asInput)
{
    return cmsGetColorSpace(p) == cmsSigRgbData && cmsIsMatrixShaper(p) &&
           !cmsIsCLUT(p, INTENT_PERCEPTUAL, asInput ? LCMS_USED_AS_INPUT : LCMS_USED_AS_OUTPUT);
}

// The colorants as the columns of linear RGB to the connection space's XYZ.
bool colorants(cmsHPROFILE p, Matrix& m)
{
    const auto* r = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigRedColorantTag));
    const auto* g = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigGreenColorantTag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigBlueColorantTag));
    if (!r || !g || !b)
        return false;
    m = {r->X, g->X, b->X, r->Y, g->Y, b->Y, r->Z, g->Z, b->Z};
    return true;
}

std::array<const cmsToneCurve*, 3> curves(cmsHPROFILE p)
{
    return {static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigRedTRCTag)),
            static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigGreenTRCTag)),
            static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigBlueTRCTag))};
}

} // namespace

class ColourTransform {
public:
    ~ColourTransform()
    {
        if (lcms)
            cmsDeleteTransform(lcms);
    }

    // Our own path: curves to linear light, one matrix, curves back.
    bool fast = false;
    std::array<std::array<std::int32_t, 256>, 3> in{};
    std::array<std::int32_t, 9> m{};
    std::array<std::vector<std::uint8_t>, 3> out;
    std::array<int, 3> outOf{0, 1, 2}; // the table of each channel: equal curves share one, to stay in cache
    // lcms2's, for everything else.
    cmsHTRANSFORM lcms = nullptr;

    int inBytes = 3;   // a pixel's bytes in and out
    int outBytes = 3;  // an alpha byte, when both are 4, is copied
    IccProfile target; // the screen's profile; null for sRGB

    void rows(const std::uint8_t* src, std::size_t inStride, std::uint8_t* dst, std::size_t outStride, int width,
              int count) const
    {
        if (!fast) {
            cmsDoTransformLineStride(lcms, src, dst, static_cast<cmsUInt32Number>(width),
                                     static_cast<cmsUInt32Number>(count), static_cast<cmsUInt32Number>(inStride),
                                     static_cast<cmsUInt32Number>(outStride), 0, 0);
            return;
        }
        const std::int32_t m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
                           m8 = m[8];
        const std::int32_t *inR = in[0].data(), *inG = in[1].data(), *inB = in[2].data();
        const std::uint8_t *outR = out[outOf[0]].data(), *outG = out[outOf[1]].data(), *outB = out[outOf[2]].data();
        const auto index = [](std::int32_t v) {
            return std::min(std::max((v + (1 << (kShift - 1))) >> kShift, 0), kOutSteps);
        };
        // In chunks: the table lookups stay scalar, while the matrix between them runs over
        // whole arrays, which the compiler turns into vector instructions.
        constexpr int kChunk = 256;
        alignas(32) std::int32_t lr[kChunk], lg[kChunk], lb[kChunk], xr[kChunk], xg[kChunk], xb[kChunk];
        const auto run = [&](auto step) {
            for (int y = 0; y < count; ++y) {
                const std::uint8_t* row = src + static_cast<std::size_t>(y) * inStride;
                std::uint8_t* to = dst + static_cast<std::size_t>(y) * outStride;
                for (int x0 = 0; x0 < width; x0 += kChunk) {
                    const int n = std::min(kChunk, width - x0);
                    const std::uint8_t* p = row + static_cast<std::size_t>(x0) * step;
                    std::uint8_t* q = to + static_cast<std::size_t>(x0) * step;
                    for (int i = 0; i < n; ++i) {
                        lr[i] = inR[p[i * step]];
                        lg[i] = inG[p[i * step + 1]];
                        lb[i] = inB[p[i * step + 2]];
                    }
                    for (int i = 0; i < n; ++i) {
                        xr[i] = index(m0 * lr[i] + m1 * lg[i] + m2 * lb[i]);
                        xg[i] = index(m3 * lr[i] + m4 * lg[i] + m5 * lb[i]);
                        xb[i] = index(m6 * lr[i] + m7 * lg[i] + m8 * lb[i]);
                    }
                    for (int i = 0; i < n; ++i) {
                        if constexpr (step == 4)
                            q[i * step + 3] = p[i * step + 3];
                        q[i * step] = outR[xr[i]];
                        q[i * step + 1] = outG[xg[i]];
                        q[i * step + 2] = outB[xb[i]];
                    }
                }
            }
        };
        if (inBytes == 4)
            run(std::integral_constant<int, 4>{});
        else
            run(std::integral_constant<int, 3>{});
    }
};

namespace {

// The tables of a matrix-and-curves pair; false where lcms2 would do more than that (black
// point compensation of a profile whose black is not zero).
bool buildFast(cmsHPROFILE src, cmsHPROFILE dst, ColourTransform& t)
{
    if (!matrixShaper(src, true) || !matrixShaper(dst, false))
        return false;
    Matrix from, to, back;
    if (!colorants(src, from) || !colorants(dst, to) || !inverse(to, back))
        return false;
    const auto srcCurves = curves(src);
    const auto dstCurves = curves(dst);
    for (int c = 0; c < 3; ++c) {
        if (!srcCurves[c] || !dstCurves[c])
            return false;
        for (int v = 0; v < 256; ++v)
            t.in[c][v] = static_cast<std::int32_t>(std::lround(
                std::clamp<double>(cmsEvalToneCurveFloat(srcCurves[c], static_cast<cmsFloat32Number>(v / 255.0)), 0.0,
                                   1.0) *
                kOutSteps));
        if (t.in[c][0] != 0 || std::fabs(cmsEvalToneCurveFloat(dstCurves[c], 0.0f)) > 1e-4f)
            return false;
        const Curve reversed(cmsReverseToneCurve(dstCurves[c]));
        if (!reversed)
            return false;
        t.out[c].resize(kOutSteps + 1);
        for (int i = 0; i <= kOutSteps; ++i) {
            const double v =
                cmsEvalToneCurveFloat(reversed.get(), static_cast<cmsFloat32Number>(double(i) / kOutSteps));
            t.out[c][i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
        }
        for (int e = 0; e < c; ++e) {
            if (t.out[e] == t.out[c]) {
                t.out[c].clear();
                t.outOf[c] = e;
                break;
            }
        }
    }
    const Matrix m = product(back, from);
    for (int i = 0; i < 9; ++i)
        t.m[i] = static_cast<std::int32_t>(std::lround(m[i] * kOutSteps));
    t.fast = true;
    return true;
}

cmsUInt32Number lcmsFormat(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Rgba: return TYPE_RGBA_8;
    case PixelLayout::Cmyk: return TYPE_CMYK_8;
    case PixelLayout::CmykInverted: return TYPE_CMYK_8_REV;
    default: return TYPE_RGB_8;
    }
}

// What a cache entry holds: the transform, or the verdict that none applies.
struct Built {
    Transform transform;
    bool broken = false;
};

Built build(const IccProfile& profile, PixelLayout layout, const IccProfile& screen)
{
    (void)kSilenced;
    if (profile->size() < 132 || profile->size() > kMaxProfile)
        return {nullptr, true};
    Profile src(cmsOpenProfileFromMem(profile->data(), static_cast<cmsUInt32Number>(profile->size())));
    if (!src)
        return {nullptr, true};
    const bool ink = layout == PixelLayout::Cmyk || layout == PixelLayout::CmykInverted;
    const cmsColorSpaceSignature space = cmsGetColorSpace(src.get());
    if (space == cmsSigGrayData && !ink)
        return {nullptr, false}; // a grey picture's own tone curve: close enough to the screen's
    if (space != (ink ? cmsSigCmykData : cmsSigRgbData))
        return {nullptr, true};
    auto t = std::make_shared<ColourTransform>();
    // The screen's profile when it is one we can draw into; sRGB otherwise.
    Profile dst;
    if (screen && screen->size() >= 132 && screen->size() <= kMaxProfile) {
        dst.reset(cmsOpenProfileFromMem(screen->data(), static_cast<cmsUInt32Number>(screen->size())));
        if (dst && (cmsGetColorSpace(dst.get()) != cmsSigRgbData ||
                    !cmsIsIntentSupported(dst.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT)))
            dst.reset();
        if (dst)
            t->target = screen;
    }
    if (!dst)
        dst.reset(cmsCreate_sRGBProfile());
    if (!dst)
        return {nullptr, true};
    t->inBytes = layout == PixelLayout::Rgb ? 3 : 4;
    t->outBytes = layout == PixelLayout::Rgba ? 4 : 3;
    if (ink || !buildFast(src.get(), dst.get(), *t)) {
        const cmsUInt32Number in = lcmsFormat(layout);
        const cmsUInt32Number out = layout == PixelLayout::Rgba ? TYPE_RGBA_8 : TYPE_RGB_8;
        cmsUInt32Number flags = cmsFLAGS_NOCACHE;
        if (layout == PixelLayout::Rgba)
            flags |= cmsFLAGS_COPY_ALPHA;
        t->lcms = cmsCreateTransform(src.get(), in, dst.get(), out, INTENT_PERCEPTUAL, flags);
        if (!t->lcms)
            return {nullptr, true};
    }
    return {std::move(t), false};
}

// Recently built transforms by source profile, layout and screen profile. Profiles are a few
// kilobytes; a folder's files share one or two.
class Cache {
public:
    Built get(const IccProfile& profile, PixelLayout layout, const IccProfile& screen)
    {
        std::string key(1, static_cast<char>(layout));
        const std::uint64_t size = profile->size();
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        key.append(profile->begin(), profile->end());
        if (screen)
            key.append(screen->begin(), screen->end());
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->first == key) {
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->second;
                }
            }
        }
        // Built outside the lock: two threads may build the same one, and one copy stays.
        Built made = build(profile, layout, screen);
        std::lock_guard lock(mutex_);
        entries_.emplace_front(std::move(key), made);
        if (entries_.size() > kEntries)
            entries_.pop_back();
        return made;
    }

private:
    static constexpr std::size_t kEntries = 16;
    std::mutex mutex_;
    std::list<std::pair<std::string, Built>> entries_;
};

Cache& cache()
{
    static Cache c;
    return c;
}

// Rows of a big picture split over a few threads; the transform is read-only, so they share it.
void rowsOnThreads(const ColourTransform& t, Bitmap& pic)
{
    const std::size_t stride = static_cast<std::size_t>(pic.stride);
    const std::int64_t pixels = std::int64_t(pic.width) * pic.height;
    const int threads =
        pixels < (1 << 21) ? 1 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    const int band = (pic.height + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        const int y = i * band;
        const int n = std::min(band, pic.height - y);
        if (n > 0)
            helpers.emplace_back(
                [&t, &pic, y, n, stride] { t.rows(pic.row(y), stride, pic.row(y), stride, pic.width, n); });
    }
    t.rows(pic.row(0), stride, pic.row(0), stride, pic.width, std::min(band, pic.height));
    for (auto& h : helpers)
        h.join();
}

IccProfile saved(cmsHPROFILE p)
{
    if (!p)
        return nullptr;
    cmsUInt32Number n = 0;
    if (!cmsSaveProfileToMem(p, nullptr, &n) || n == 0)
        return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(n);
    if (!cmsSaveProfileToMem(p, bytes->data(), &n))
        return nullptr;
    bytes->resize(n);
    return bytes;
}

void describe(cmsHPROFILE p, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu)
        return;
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

IccProfile rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                      const char* description)
{
    if (!curve)
        return nullptr;
    cmsToneCurve* three[3] = {curve, curve, curve};
    Profile p(cmsCreateRGBProfile(&white, &primaries, three));
    cmsFreeToneCurve(curve);
    if (!p)
        return nullptr;
    describe(p.get(), description);
    return saved(p.get());
}

} // namespace

Transform transformFor(const IccProfile& profile, PixelLayout layout, const ReadContext* ctx, bool& broken)
{
    broken = false;
    if (!profile || (ctx && !ctx->colourManaged))
        return nullptr;
    Built b = cache().get(profile, layout, ctx ? ctx->screenProfile : nullptr);
    broken = b.broken;
    return b.transform;
}

void applyRows(const ColourTransform& t, const std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
               std::size_t outStride, int width, int rows)
{
    if (width > 0 && rows > 0)
        t.rows(in, inStride, out, outStride, width, rows);
}

void markCorrected(const ColourTransform& t, Bitmap& pic)
{
    pic.colours.icc = t.target;
    pic.colours.corrected = true;
    pic.colours.profileBroken = false;
}

void correctPicture(const IccProfile& profile, const ReadContext* ctx, Bitmap& pic)
{
    if (!profile || pic.empty())
        return;
    bool broken = false;
    const Transform t = transformFor(profile, PixelLayout::Rgb, ctx, broken);
    if (!t) {
        // Off, or not for these pixels: they keep the file's profile. A broken one is dropped,
        // so a save does not pass it on.
        pic.colours.icc = broken ? nullptr : profile;
        pic.colours.profileBroken = broken;
        return;
    }
    if (pic.bits == 24) {
        rowsOnThreads(*t, pic);
    } else {
        std::vector<std::uint8_t> rgb(pic.palette.size() * 3);
        for (std::size_t i = 0; i < pic.palette.size(); ++i) {
            rgb[3 * i] = static_cast<std::uint8_t>(pic.palette[i] >> 16);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(pic.palette[i] >> 8);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(pic.palette[i]);
        }
        applyRows(*t, rgb.data(), rgb.size(), rgb.data(), rgb.size(), static_cast<int>(pic.palette.size()), 1);
        for (std::size_t i = 0; i < pic.palette.size(); ++i)
            pic.palette[i] = (pic.palette[i] & 0xFF000000u) | std::uint32_t(rgb[3 * i]) << 16 |
                             std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    markCorrected(*t, pic);
}

RowFollower::RowFollower(Transform t, Bitmap& pic) : t_(std::move(t)), pic_(pic)
{
    // A small picture is not worth a thread: its rows are done as they come. A photograph's
    // rows take one thread about as long as the decode takes to make them, so two share them.
    const std::int64_t pixels = std::int64_t(pic.width) * pic.height;
    const int threads = pixels < (1 << 20) ? 0 : std::thread::hardware_concurrency() < 4 ? 1 : 2;
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

RowFollower::~RowFollower() { stop(); }

void RowFollower::stop()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

void RowFollower::ready(int rows)
{
    if (threads_.empty()) {
        if (rows > done_) {
            t_->rows(pic_.row(done_), pic_.stride, pic_.row(done_), pic_.stride, pic_.width, rows - done_);
            done_ = rows;
        }
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ready_ = std::max(ready_, rows);
        wake = ready_ - done_ >= kBand;
    }
    if (wake)
        wake_.notify_one();
}

void RowFollower::run()
{
    // Each thread claims the next band of ready rows; the bands are disjoint, so no two threads
    // touch the same row.
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return finishing_ || ready_ - done_ >= kBand; });
        const int from = done_, to = std::min(ready_, done_ + 4 * kBand);
        if (to > from) {
            done_ = to;
            lock.unlock();
            t_->rows(pic_.row(from), pic_.stride, pic_.row(from), pic_.stride, pic_.width, to - from);
            lock.lock();
            continue;
        }
        if (finishing_)
            return;
    }
}

void RowFollower::finish()
{
    ready(pic_.height);
    stop();
    markCorrected(*t_, pic_);
}

IccProfile adobeRgbProfile()
{
    static const IccProfile profile = [] {
        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        return rgbProfile(d65, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)");
    }();
    return profile;
}

IccProfile profileFromGamma(double gamma, const double* chrm)
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    if (chrm) {
        white = {chrm[0], chrm[1], 1.0};
        primaries = {{chrm[2], chrm[3], 1.0}, {chrm[4], chrm[5], 1.0}, {chrm[6], chrm[7], 1.0}};
    }
    cmsToneCurve* curve = nullptr;
    if (gamma > 0.0 && gamma <= 10.0) {
        curve = cmsBuildGamma(nullptr, 1.0 / gamma);
    } else {
        // Chromaticities alone: the sRGB curve, as the file would be shown without them.
        const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
    return rgbProfile(white, primaries, curve, "Gamma and chromaticities");
}

bool embeddable(const IccProfile& profile)
{
    // The header's colour space field, at byte 16.
    return profile && profile->size() >= 132 && profile->size() <= kMaxProfile &&
           std::memcmp(profile->data() + 16, "RGB ", 4) == 0;
}

bool toScreen(const ReadContext* ctx, const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width,
              int height, std::size_t stride, bool alpha, PixelColours& colours)
{
    if (!icc || iccSize == 0 || width <= 0 || height <= 0)
        return false;
    const auto profile = std::make_shared<const std::vector<std::uint8_t>>(icc, icc + iccSize);
    bool broken = false;
    const Transform t = transformFor(profile, alpha ? PixelLayout::Rgba : PixelLayout::Rgb, ctx, broken);
    if (!t) {
        colours.icc = broken ? nullptr : profile;
        colours.profileBroken = broken;
        return false;
    }
    applyRows(*t, pixels, stride, pixels, stride, width, height);
    colours.icc = t->target;
    colours.corrected = true;
    return true;
}

bool toSrgb(const std::uint8_t* icc, std::size_t iccSize, std::uint8_t* pixels, int width, int height,
            std::size_t stride, bool alpha)
{
    PixelColours ignored;
    return toScreen(nullptr, icc, iccSize, pixels, width, height, stride, alpha, ignored);
}

} // namespace codec::detail

namespace codec::detail {
namespace {

struct CmsTransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};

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

namespace {

// A screen profile of colorants and curves: the matrix from XYZ to its linear light and, for
// each channel, the byte that encodes linear light 0 ... 1 in `steps` steps. False for any
// other screen, which gets sRGB.
bool screenEncoding(const IccProfile& screen, Matrix& fromXyz, std::vector<std::uint8_t>& encoded, std::size_t steps)
{
    if (!screen || screen->size() < 132 || screen->size() > kMaxProfile)
        return false;
    Profile dst(cmsOpenProfileFromMem(screen->data(), static_cast<cmsUInt32Number>(screen->size())));
    Matrix toXyz;
    if (!dst || !matrixShaper(dst.get(), false) || !colorants(dst.get(), toXyz) || !inverse(toXyz, fromXyz))
        return false;
    const auto trc = curves(dst.get());
    encoded.resize(3 * steps);
    for (std::size_t c = 0; c < 3; ++c) {
        if (!trc[c])
            return false;
        const Curve reversed(cmsReverseToneCurve(trc[c]));
        if (!reversed)
            return false;
        for (std::size_t i = 0; i < steps; ++i) {
            const double v =
                cmsEvalToneCurveFloat(reversed.get(), static_cast<cmsFloat32Number>(double(i) / (steps - 1)));
            encoded[c * steps + i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
    }
    return true;
}

} // namespace

bool CicpConversion::prepare(int primaries, int transfer, int maxValue, const ReadContext* ctx)
{
    (void)kSilenced;
    Primaries p, bt709;
    if (!primariesOf(primaries, p) || !primariesOf(1, bt709) || maxValue <= 0 || maxValue > 65535)
        return false;
    // One table over every 16-bit value (those above maxValue count as maxValue): the curve and,
    // but for HLG, whose gain comes first, the clip of light above white cost nothing per pixel.
    hlg_ = transfer == 18;
    maxValue_ = maxValue;
    linear_.resize(kSteps);
    for (int i = 0; i <= 65535; ++i) {
        double v = 0;
        if (!linearOf(transfer, double(std::min(i, maxValue)) / maxValue, v))
            return false;
        linear_[std::size_t(i)] = static_cast<float>(hlg_ ? v : std::min(v, 1.0));
    }
    cmsToneCurve* identity = cmsBuildGamma(nullptr, 1.0);
    if (!identity)
        return false;
    cmsToneCurve* curves[3] = {identity, identity, identity};
    Profile source(cmsCreateRGBProfile(&p.white, &p.rgb, curves));
    Profile linearSrgb(cmsCreateRGBProfile(&bt709.white, &bt709.rgb, curves));
    cmsFreeToneCurve(identity);
    if (!source || !linearSrgb)
        return false;
    // A screen of colorants and curves takes the picture's linear light through its matrix
    // (both adapted to the connection space's white) and its own curves.
    target_ = nullptr;
    Matrix fromXyz, toXyz;
    if (ctx && screenEncoding(ctx->screenProfile, fromXyz, encoded_, kSteps) && colorants(source.get(), toXyz)) {
        const Matrix m = product(fromXyz, toXyz);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                matrix_[r][c] = static_cast<float>(m[std::size_t(r * 3 + c)]);
        target_ = ctx->screenProfile;
        return true;
    }
    // lcms2 gives the matrix from linear light in the picture's primaries to linear sRGB (with
    // the adaptation between white points): the images of the three primaries through the
    // transform between the two profiles with linear curves. A float transform per pixel would
    // take seconds for a large picture; the matrix and two tables take a fraction of that.
    std::unique_ptr<void, CmsTransformDeleter> transform(cmsCreateTransform(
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
    encoded_.resize(3 * kSteps);
    for (std::size_t i = 0; i < kSteps; ++i) {
        const double v = double(i) / (kSteps - 1);
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        encoded_[i] = encoded_[kSteps + i] = encoded_[2 * kSteps + i] =
            static_cast<std::uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255));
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
                dst[r] = toByte[std::size_t(r) * kSteps + std::size_t(e * 65535.0f + 0.5f)];
            }
            if (alpha)
                dst[3] =
                    static_cast<std::uint8_t>((std::min<int>(src[3], maxValue_) * 255 + maxValue_ / 2) / maxValue_);
        }
    }
}

bool cicpToScreen(const ReadContext* ctx, int primaries, int transfer, const std::uint16_t* in, std::size_t inStride,
                  int maxValue, std::uint8_t* out, std::size_t outStride, int width, int height, bool alpha,
                  PixelColours& colours)
{
    CicpConversion conversion;
    if (width <= 0 || height <= 0 || !conversion.prepare(primaries, transfer, maxValue, ctx))
        return false;
    colours.icc = conversion.target();
    colours.corrected = true;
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
