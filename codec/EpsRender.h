#pragma once
// EPS renders through Ghostscript: how long one may take, and ending them all when the program ends.
namespace codec {

// Kills every running Ghostscript with whatever it started, removes its temporary folder, and
// refuses renders from then on. Only system calls: safe in a signal handler, for a program that
// ends by SIGTERM, SIGINT or SIGHUP. Also runs at exit.
void endEpsRenders() noexcept;

} // namespace codec

// Inside the codec: the reader stops Ghostscript and reports kEpsTimeout after the time limit;
// tests shorten it to show the limit works.
namespace codec::detail {

inline constexpr int kEpsDefaultTimeLimitMs = 20000;
void setEpsTimeLimitMs(int milliseconds);

} // namespace codec::detail
