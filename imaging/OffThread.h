#pragma once
// A long read off the window's thread: the work runs on a thread of its own while the calling
// thread keeps serving paint, timers and posted calls, but neither user input nor sockets, so
// the window repaints while Ghostscript renders and no click or open request starts another
// load meanwhile.
#include <functional>

namespace imaging {

// Runs work to its end and rethrows what it threw. Called on a thread without a running
// application's event loop (the command line, a worker), it simply runs work there.
void RunServingPaint(const std::function<void()>& work);

} // namespace imaging
