#pragma once
// The steps that bring the first picture on screen sooner. The file named on the command line
// is decoded while the window is being built: the request is worked out before the window
// exists, from the command line and the few settings a reduced decode depends on, so that it
// equals the one the window's open makes and the window takes the decode instead of starting
// its own. Work the first picture does not need waits until it has been painted.
#include "app/Prefetch.h"
#include "platform/ProgramFolder.h"

class QWidget;

#include <QStringList>

#include <functional>

#include <optional>

namespace app {

// The request the window's open of the command line's file will make; empty when the command
// line names no file that the codec reader decodes. Needs the application (for the screen).
std::optional<TDecodeRequest> LaunchDecodeRequest(const platform::TSettingsLocation& location,
                                                  const QStringList& arguments);

// Runs then once, on the turn of the event loop after widget's first paint, or after
// fallbackMs when it is not painted by then (a window that never shows).
void AfterFirstPaint(QWidget* widget, std::function<void()> then, int fallbackMs = 1000);

} // namespace app
