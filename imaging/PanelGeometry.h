#pragma once
// The arithmetic of the scrolling image panel, free of any window: scaled size, which scroll
// bars are needed, where the picture goes in each view mode, and the scroll positions. The panel
// calls these from its handlers; tests drive them directly.
#include <QRect>
#include <QSize>

#include <array>

namespace imaging {

// The view modes that change the geometry.
struct ViewModes {
    bool stretch = false;
    bool fit = false;
    bool tile = false;
    bool center = false;
    bool autoScroll = true;
};

// size x scale / 100, rounded to the nearest integer with halves to even; never below 0.
int ScaledSize(int size, int scale);
// value x 100 / scale with the same rounding (the source extent of a scaled extent).
int UnscaledSize(int value, int scale);

// The two bars decided together.
struct BarDecision {
    bool horzNeeded = false;
    bool vertNeeded = false;
    QSize visible; // the area left for the picture
};

// full: the client area with no bar shown; scaled: the picture at its zoom; thickness: the
// scroll bar size; horzAllowed/vertAllowed: each bar's Visible setting.
BarDecision DecideBars(QSize full, QSize scaled, const ViewModes& modes, bool horzAllowed, bool vertAllowed,
                       int thickness);

// Where the picture is drawn inside the visible area, before scrolling.
QRect ImageRect(QSize scaled, QSize visible, const ViewModes& modes);

// Largest scroll offset of one bar: range minus page, at least 0; 0 for a bar that may not show.
int MaxPosition(int range, int page, bool barVisible);
int ClampPosition(int position, int maxPosition);

// The panel's scroll commands, as its own bars deliver them.
enum class ScrollCommand {
    LineBack,
    LineForward,
    PageBack,
    PageForward,
    ThumbPosition,
    ThumbTrack,
    Top,
    Bottom,
    EndScroll
};

// The position a command asks for, before clamping. thumb is the bar's thumb position.
int ScrollTarget(ScrollCommand command, int position, int increment, int page, int maxPosition, int thumb,
                 bool tracking);

// The bands of background that PaintPicture fills around the picture, in the order they are
// filled; an empty band stays empty.
struct Bands {
    QRect above, left, right, below;
};
Bands PictureBands(const QRect& client, const QRect& picture, bool center);

// The zoom steps of the zoom keys and the wheel, in percent.
inline constexpr std::array<int, 12> kZoomSteps{10, 25, 33, 50, 67, 100, 150, 200, 300, 400, 800, 1600};

// The first step above (ZoomStepUp) or below (ZoomStepDown) the zoom shown now, in percent; a
// step within half a percent of it counts as the zoom itself (a fitted picture's size is whole
// pixels). At the end of the steps the end step itself.
int ZoomStepUp(double shownPercent);
int ZoomStepDown(double shownPercent);

// A ratio of shown to picture size as a whole percentage, halves to even.
int ZoomPercent(double ratio);

// The scroll position that shows picture coordinate point (picture pixels) at view coordinate
// at (from the visible area's edge) when the picture is drawn at scale from imageLeft (its
// ImageRect edge, before scrolling). Not clamped.
int AnchoredPosition(double point, int scale, int imageLeft, int at);

} // namespace imaging
