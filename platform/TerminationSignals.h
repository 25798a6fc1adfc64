#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C in a terminal) end Zorvex the way closing
// its window does, so the settings are still written; a second signal ends it at once.
#include <functional>

namespace platform {

// Calls onSignal on the thread that runs the event loop. Call once, after the application exists.
void HandleTerminationSignals(std::function<void()> onSignal);

} // namespace platform
