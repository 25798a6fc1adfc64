#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in a terminal) end Zorvex the way closing
// its window does, so the settings are still written; a second signal ends it at once.
#include <functional>

namespace platform {

// Calls onSignal on the thread that runs the event loop. Call once, after the application exists.
void HandleTerminationSignals(std::function<void()> onSignal);

// Work that must happen even when the program is ended at once, such as killing helper programs
// and removing their files: it runs inside the signal handler, before anything else, so it may
// only make async-signal-safe calls. At most eight; adding one twice keeps one.
using TerminationCleanup = void (*)() noexcept;
void AddTerminationCleanup(TerminationCleanup cleanup);

// For a program without an event loop: the three signals run the cleanups, then end the program
// as they would have without a handler.
void EndOnTerminationSignals();

} // namespace platform
