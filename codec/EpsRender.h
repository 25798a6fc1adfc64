#pragma once
// Inside the codec: how long Ghostscript may take to render one EPS file. The reader stops it and
// reports kEpsTimeout after that; tests shorten it to show the limit works.
namespace codec::detail {

inline constexpr int kEpsDefaultTimeLimitMs = 20000;
void setEpsTimeLimitMs(int milliseconds);

} // namespace codec::detail
