#include "imaging/PanelGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace imaging {

namespace {

// numerator / denominator rounded to nearest, halves to even; denominator > 0.
std::int64_t DivideHalfEven(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t q = numerator / denominator;
    std::int64_t r = numerator % denominator;
    if (r < 0) { // floor division, so the remainder test below holds for negatives too
        --q;
        r += denominator;
    }
    if (2 * r > denominator || (2 * r == denominator && (q & 1)))
        ++q;
    return q;
}

// Sizes stay well inside int so that positions and ranges derived from them cannot overflow.
constexpr std::int64_t kSizeLimit = INT_MAX / 4;

int ToSize(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, kSizeLimit)); }

QRect FromEdges(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

int ScaledSize(int size, int scale) { return ToSize(DivideHalfEven(std::int64_t(size) * scale, 100)); }

int UnscaledSize(int value, int scale)
{
    if (scale <= 0)
        return 0;
    return ToSize(DivideHalfEven(std::int64_t(value) * 100, scale));
}

BarDecision DecideBars(QSize full, QSize scaled, const ViewModes& modes, bool horzAllowed, bool vertAllowed,
                       int thickness)
{
    BarDecision d;
    d.visible = full;
    if (!modes.autoScroll || modes.stretch || modes.fit || modes.tile)
        return d;
    if (full.width() < scaled.width() && horzAllowed) {
        d.horzNeeded = true;
        d.visible.rheight() -= thickness;
    }
    if (d.visible.height() < scaled.height() && vertAllowed) {
        d.vertNeeded = true;
        d.visible.rwidth() -= thickness;
        if (!d.horzNeeded && d.visible.width() < scaled.width() && horzAllowed) {
            d.horzNeeded = true;
            d.visible.rheight() -= thickness;
        }
    }
    d.visible = d.visible.expandedTo(QSize(0, 0));
    return d;
}

QRect ImageRect(QSize scaled, QSize visible, const ViewModes& modes)
{
    const std::int64_t W = visible.width();
    const std::int64_t H = visible.height();
    if (modes.tile || (modes.stretch && !modes.fit))
        return QRect(0, 0, int(W), int(H));

    std::int64_t w = scaled.width();
    std::int64_t h = scaled.height();
    // A picture without pixels has no aspect to keep; the divisions below need w and h above 0.
    if (modes.fit && w > 0 && h > 0) {
        if (modes.stretch) {
            if (w < W) {
                h = h * W / w;
                w = W;
            }
            if (h < H && h > 0) {
                w = H * w / h;
                h = H;
            }
        }
        if (W < w) {
            h = W * h / w;
            w = W;
        }
        if (H < h && h > 0) {
            w = H * w / h;
            h = H;
        }
        w = std::max<std::int64_t>(w, 1);
        h = std::max<std::int64_t>(h, 1);
    }
    std::int64_t left = 0;
    std::int64_t top = 0;
    if (modes.center) {
        left = std::max<std::int64_t>((W - w) / 2, 0);
        top = std::max<std::int64_t>((H - h) / 2, 0);
    }
    return QRect(int(left), int(top), ToSize(w), ToSize(h));
}

int MaxPosition(int range, int page, bool barVisible)
{
    if (!barVisible)
        return 0;
    return std::max(0, range - page);
}

int ClampPosition(int position, int maxPosition) { return std::clamp(position, 0, std::max(0, maxPosition)); }

int ScrollTarget(ScrollCommand command, int position, int increment, int page, int maxPosition, int thumb,
                 bool tracking)
{
    // 64-bit so that a step near INT_MAX clamps instead of wrapping.
    std::int64_t p = position;
    switch (command) {
    case ScrollCommand::LineBack: p -= increment; break;
    case ScrollCommand::LineForward: p += increment; break;
    case ScrollCommand::PageBack: p -= page; break;
    case ScrollCommand::PageForward: p += page; break;
    case ScrollCommand::ThumbPosition: p = thumb; break;
    case ScrollCommand::ThumbTrack:
        if (tracking)
            p = thumb;
        break;
    case ScrollCommand::Top: p = 0; break;
    case ScrollCommand::Bottom: p = maxPosition; break;
    case ScrollCommand::EndScroll: break;
    }
    return int(std::clamp<std::int64_t>(p, INT_MIN, INT_MAX));
}

Bands PictureBands(const QRect& client, const QRect& picture, bool center)
{
    const int cl = client.left(), ct = client.top();
    const int cr = client.left() + client.width(), cb = client.top() + client.height();
    const int pl = picture.left(), pt = picture.top();
    const int pr = picture.left() + picture.width(), pb = picture.top() + picture.height();
    Bands b;
    if (center) {
        b.above = FromEdges(cl, ct, cr, pt);
        b.left = FromEdges(cl, pt, pl, pb);
    }
    b.right = FromEdges(pr, pt, cr, pb);
    b.below = FromEdges(cl, pb, cr, cb);
    return b;
}

int ZoomStepUp(double shownPercent)
{
    for (int step : kZoomSteps)
        if (step > shownPercent + 0.5)
            return step;
    return kZoomSteps.back();
}

int ZoomStepDown(double shownPercent)
{
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < shownPercent - 0.5)
            return *it;
    return kZoomSteps.front();
}

int ZoomPercent(double ratio)
{
    // The default rounding mode is to nearest with halves to even.
    return int(std::clamp(std::nearbyint(ratio * 100.0), 0.0, double(INT_MAX / 2)));
}

int AnchoredPosition(double point, int scale, int imageLeft, int at)
{
    const double p = imageLeft + point * scale / 100.0 - at;
    return int(std::clamp(std::floor(p + 0.5), double(INT_MIN / 2), double(INT_MAX / 2)));
}

} // namespace imaging
