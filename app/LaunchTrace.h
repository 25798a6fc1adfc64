#pragma once
// Where the time of a launch goes: with ZORVEX_TRACE_LAUNCH=1 in the environment, each step of
// the start-up prints the milliseconds since the process began to stderr. Off by default; a
// step costs one flag test when off.

namespace app {

// Prints "launch: MS STEP" when tracing is on.
void TraceLaunch(const char* step);
bool LaunchTraceOn();

} // namespace app
