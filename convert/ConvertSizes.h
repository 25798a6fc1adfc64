#pragma once
// The conversion dialog's arithmetic without a window: the format and depth lists, the rules
// that keep the percent and pixel edits in step, and the checks on OK. The dialog copies texts
// in and out; a test drives the same rules with strings alone.
#include "imaging/Crde96.h"

#include <QString>

#include <span>

namespace convert {

// The target formats in the order of the format list: ImageKind 0 to 5 at their own index,
// then WebP (kind 16), so that a stored "CvtType" keeps naming the same format.
std::span<const imaging::ImageKind> ConvertKinds();
// "Windows BMP" ... "TIFF image", "WebP image"; empty for a kind that is no target.
QString FormatText(int kind);
// A remembered "CvtType" that is no target (not 0 ... 5 nor 16) gives JPEG, the default.
imaging::ImageKind ConvertKindOf(int value);
// The format list's index of a target kind, -1 for any other kind.
int FormatIndexOf(imaging::ImageKind kind);

struct TDepthItem {
    const char* text;
    imaging::ColorDepthOption option;
};
// The colour depth list of a target format, in order; empty for a kind that is no target.
std::span<const TDepthItem> DepthItemsOf(imaging::ImageKind kind);

// num / den rounded to the nearest integer, halves to even; den > 0.
long long RoundHalfEven(long long num, long long den);
// The edits' reading of a text: its integer, or nothing (ok false) for anything else.
int EditNumber(const QString& text, bool* ok);

// The four edits of the size area as texts, with the source size and the "Proportional
// changes" check. Each *Changed runs the rule of that edit after its text was set; the other
// texts then hold what the dialog shows.
class TConvertSizes {
public:
    TConvertSizes(int sourceWidth = 0, int sourceHeight = 0);
    void SetSource(int width, int height);
    int SourceWidth() const { return srcWidth_; }
    int SourceHeight() const { return srcHeight_; }

    bool Proportional = true;
    QString WPercent, HPercent, WPixels, HPixels;

    // "Source sizes:" and the dialog's start: both percents 100, pixels the source size.
    void Reset();
    void WPercentChanged();
    void HPercentChanged();
    void WPixelsChanged();
    void HPixelsChanged();

    enum class Check { Ok, BadPercent, BadPixels };
    // The checks of OK, in their order.
    Check Validate() const;

private:
    // The rules of a percent or pixel edit, other being its partner of the other dimension.
    void percentChanged(const QString& own, QString& other);
    void pixelsChanged(const QString& own, QString& other, int ownSource, int otherSource);
    void pixelsFromPercents();
    void percentsFromPixels();

    int srcWidth_ = 0;
    int srcHeight_ = 0;
};

// What the conversion dialog starts from and hands back on OK.
struct TConvertChoice {
    imaging::ImageKind Kind = imaging::ikJpg; // in and out: the format, "CvtType"
    bool Advanced = false;                    // in and out: the size area shown, "AdvEnabled"
    bool Proportional = true;                 // in and out: "PropChanges"
    imaging::ColorDepthOption Depth = imaging::ColorDepthOption::Automatic; // out
    int Width = 0; // out: the pixel edits' numbers (0: no number)
    int Height = 0;
    // In and out, for WebP: the quality (the effort when lossless), 0 to 100, and lossless.
    int WebPQuality = 80;
    bool WebPLossless = false;
};

// The texts of the two refusals on OK.
QString CheckText(TConvertSizes::Check check);

} // namespace convert
