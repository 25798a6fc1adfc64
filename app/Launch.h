#pragma once
// The steps that bring the first picture on screen sooner. The file named on the command line
// is decoded while the window is being built: the request is worked out before the window
// exists, from the command line and the few settings a reduced decode depends on, so that it
// equals the one the window's open makes and the window takes the decode instead of starting
// its own. Work the first picture does not need waits until it has been painted.
#include "app/Prefetch.h"
#include "imaging/Crde96.h"
#include "platform/ProgramFolder.h"

class QWidget;

#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>
#include <thread>

namespace app {

// The request the window's open of the command line's file will make; empty when the command
// line names no file that the codec reader decodes. Needs the application (for the screen).
std::optional<TDecodeRequest> LaunchDecodeRequest(const platform::TSettingsLocation& location,
                                                  const QStringList& arguments);

// The command line's picture starts decoding before the application exists (whose start, the
// display and the platform plugin, takes some 15 ms): a worker reads the settings the decode
// depends on and the screen's size and profile from the X server, and starts the decode with
// the request it expects the window to make. Finish compares that guess with the request worked out once the application runs
// (from Qt's screen and palette) and starts the right one when it missed, so a wrong guess
// (another screen, a scale factor) costs time, never the picture.
class TEarlyDecode {
public:
    // On a worker; the screen comes from the display in the environment.
    TEarlyDecode(int argc, char** argv);
    // On the calling thread, with this screen (device pixels): the same guess as the worker's.
    TEarlyDecode(const platform::TSettingsLocation& location, const QStringList& arguments, QSize screen);
    ~TEarlyDecode();
    TEarlyDecode(const TEarlyDecode&) = delete;
    TEarlyDecode& operator=(const TEarlyDecode&) = delete;

    // The request the decode was started with; empty when none was.
    const std::optional<TDecodeRequest>& guess();
    // The decode ahead for the window, holding exactly request (none when it is empty).
    TDecodeAhead Finish(const std::optional<TDecodeRequest>& request);
    // Finish handed on the decode begun early, rather than starting another.
    bool kept() const { return kept_; }

private:
    void start(const platform::TSettingsLocation& location, const QStringList& arguments, QSize screen);
    void join();

    std::thread worker_;
    std::optional<TDecodeRequest> guess_;
    imaging::TDisplayColours colours_; // those the early decode converts to
    TDecodeAhead decode_;
    bool kept_ = false;
};

// Runs then once, on the turn of the event loop after widget's first paint, or after
// fallbackMs when it is not painted by then (a window that never shows).
void AfterFirstPaint(QWidget* widget, std::function<void()> then, int fallbackMs = 1000);

} // namespace app
