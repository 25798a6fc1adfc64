#pragma once
// The arithmetic of the scrolling image panel, free of any window: scaled size, which scroll
// bars are needed, where the picture goes in each view mode, and the scroll positions. The panel
// calls these from its handlers; tests drive them directly.
#include <QRect>
#include <QSize>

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
BarDecision DecideBars(QSize full, QSize scaled, const ViewModes& modes, bool horzAllowed,
                       bool vertAllowed, int thickness);

// Where the picture is drawn inside the visible area, before scrolling.
QRect ImageRect(QSize scaled, QSize visible, const ViewModes& modes);

// Largest scroll offset of one bar: range minus page, at least 0; 0 for a bar that may not show.
int MaxPosition(int range, int page, bool barVisible);
int ClampPosition(int position, int maxPosition);

// The panel's scroll commands, as its own bars deliver them.
enum class ScrollCommand { LineBack, LineForward, PageBack, PageForward, ThumbPosition, ThumbTrack,
                           Top, Bottom, EndScroll };

// The position a command asks for, before clamping. thumb is the bar's thumb position.
int ScrollTarget(ScrollCommand command, int position, int increment, int page, int maxPosition,
                 int thumb, bool tracking);

// The bands of background that PaintPicture fills around the picture, in the order they are
// filled; an empty band stays empty.
struct Bands {
    QRect above, left, right, below;
};
Bands PictureBands(const QRect& client, const QRect& picture, bool center);

} // namespace imaging
