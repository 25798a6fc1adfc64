#include "convert/ConvertSizes.h"

#include <algorithm>
#include <array>

namespace convert {

using imaging::ColorDepthOption;

namespace {

constexpr std::array kConvertKinds{imaging::ikBmp, imaging::ikGif, imaging::ikJpg, imaging::ikPng,
                                   imaging::ikPcx, imaging::ikTif, imaging::ikWebp};
constexpr std::array<const char*, kConvertKinds.size()> kFormatTexts{
    "Windows BMP", "Compuserve GIF", "JPEG image", "PNG image", "ZSoft PCX", "TIFF image", "WebP image"};

constexpr TDepthItem kAutomatic{"Automatic, from image source", ColorDepthOption::Automatic};
constexpr TDepthItem kTrueColor{"16,7 million (24 bit)", ColorDepthOption::TrueColor};
constexpr TDepthItem k256{"256 colors (8 bit)", ColorDepthOption::Colors256};
constexpr TDepthItem k16{"16 colors (4 bit)", ColorDepthOption::Colors16};
constexpr TDepthItem kBlackWhite{"Black & White", ColorDepthOption::BlackWhite};
// The JPEG writer turns black and white into a grayscale file.
constexpr TDepthItem kGrayscale{"JPEG grayscale (8 bit)", ColorDepthOption::BlackWhite};

constexpr std::array kBmpTifDepths{kAutomatic, kTrueColor, k256, k16, kBlackWhite};
constexpr std::array kGifDepths{kAutomatic, k256, k16};
constexpr std::array kJpgDepths{kAutomatic, kTrueColor, kGrayscale};
constexpr std::array kPngDepths{kAutomatic, kTrueColor, k256, k16};
constexpr std::array kPcxDepths{kAutomatic, k256, k16, kBlackWhite};

} // namespace

std::span<const imaging::ImageKind> ConvertKinds() { return kConvertKinds; }

int FormatIndexOf(imaging::ImageKind kind)
{
    const auto* it = std::find(kConvertKinds.begin(), kConvertKinds.end(), kind);
    return it == kConvertKinds.end() ? -1 : int(it - kConvertKinds.begin());
}

// The index of a number that may be no kind at all (a stored value, a list index).
static int indexOfNumber(int value)
{
    return value >= 0 && value < imaging::kImageKindCount ? FormatIndexOf(imaging::ImageKind(value)) : -1;
}

QString FormatText(int kind)
{
    const int index = indexOfNumber(kind);
    return index < 0 ? QString() : QString::fromLatin1(kFormatTexts[size_t(index)]);
}

imaging::ImageKind ConvertKindOf(int value)
{
    return indexOfNumber(value) >= 0 ? imaging::ImageKind(value) : imaging::ikJpg;
}

std::span<const TDepthItem> DepthItemsOf(imaging::ImageKind kind)
{
    switch (kind) {
    case imaging::ikBmp:
    case imaging::ikTif:
    // WebP is always written in true colour; the fewer colours are a reduction before it.
    case imaging::ikWebp: return kBmpTifDepths;
    case imaging::ikGif: return kGifDepths;
    case imaging::ikJpg: return kJpgDepths;
    case imaging::ikPng: return kPngDepths;
    case imaging::ikPcx: return kPcxDepths;
    default: return {};
    }
}

long long RoundHalfEven(long long num, long long den)
{
    long long q = num / den;
    long long r = num % den;
    if (r < 0) { // floor division, so that the remainder is in [0, den)
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return q;
}

int EditNumber(const QString& text, bool* ok) { return text.trimmed().toInt(ok); }

TConvertSizes::TConvertSizes(int sourceWidth, int sourceHeight) { SetSource(sourceWidth, sourceHeight); }

void TConvertSizes::SetSource(int width, int height)
{
    srcWidth_ = width;
    srcHeight_ = height;
}

void TConvertSizes::Reset()
{
    WPercent = HPercent = QStringLiteral("100");
    WPixels = QString::number(srcWidth_);
    HPixels = QString::number(srcHeight_);
}

namespace {

// The number of an edit that a change reacts to: not a number, or 0, changes nothing.
bool changing(const QString& text, int& value)
{
    bool ok = false;
    value = EditNumber(text, &ok);
    return ok && value != 0;
}

// part of source as a percent or a percent of source, at least 1; an empty or non-numeric
// text leaves out alone.
void recompute(const QString& from, long long multiplier, long long divisor, QString& out)
{
    bool ok = false;
    const int v = EditNumber(from, &ok);
    if (!ok || divisor <= 0)
        return;
    out = QString::number(std::max(1LL, RoundHalfEven(v * multiplier, divisor)));
}

} // namespace

void TConvertSizes::pixelsFromPercents()
{
    recompute(WPercent, srcWidth_, 100, WPixels);
    recompute(HPercent, srcHeight_, 100, HPixels);
}

void TConvertSizes::percentsFromPixels()
{
    recompute(WPixels, 100, srcWidth_, WPercent);
    recompute(HPixels, 100, srcHeight_, HPercent);
}

void TConvertSizes::percentChanged(const QString& own, QString& other)
{
    int p = 0;
    if (!changing(own, p))
        return;
    if (Proportional)
        other = QString::number(p);
    pixelsFromPercents();
}

void TConvertSizes::pixelsChanged(const QString& own, QString& other, int ownSource, int otherSource)
{
    int v = 0;
    if (!changing(own, v))
        return;
    if (Proportional && ownSource > 0)
        other = QString::number(RoundHalfEven(static_cast<long long>(v) * otherSource, ownSource));
    percentsFromPixels();
}

void TConvertSizes::WPercentChanged() { percentChanged(WPercent, HPercent); }
void TConvertSizes::HPercentChanged() { percentChanged(HPercent, WPercent); }
void TConvertSizes::WPixelsChanged() { pixelsChanged(WPixels, HPixels, srcWidth_, srcHeight_); }
void TConvertSizes::HPixelsChanged() { pixelsChanged(HPixels, WPixels, srcHeight_, srcWidth_); }

TConvertSizes::Check TConvertSizes::Validate() const
{
    const auto within = [](const QString& text, int low, int high) {
        bool ok = false;
        const int v = EditNumber(text, &ok);
        return ok && v >= low && v <= high;
    };
    if (!within(WPercent, 1, 100) || !within(HPercent, 1, 100))
        return Check::BadPercent;
    if (!within(WPixels, 1, srcWidth_) || !within(HPixels, 1, srcHeight_))
        return Check::BadPixels;
    return Check::Ok;
}

QString CheckText(TConvertSizes::Check check)
{
    switch (check) {
    case TConvertSizes::Check::BadPercent: return QStringLiteral("Percent must be an integer between 1 and 100");
    case TConvertSizes::Check::BadPixels:
        return QStringLiteral("Pixel size must be an integer between 1 and source size");
    default: return {};
    }
}

} // namespace convert
