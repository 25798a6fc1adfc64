#pragma once
// The ICC profile the X server publishes for the screen (the _ICC_PROFILE property of the root
// window, set by colour daemons and calibration tools), so pictures can be shown in the screen's
// own colours. Asked once, on the window's thread.
#include <QByteArray>
#include <QSize>

#include <optional>

namespace platform {

// The profile's bytes; empty without an X server (Wayland, offscreen) or without the property.
QByteArray ScreenIccProfile();

// The default screen of the display named by DISPLAY, asked over a connection of its own, so
// that it can be known before the application (and any thread's Qt) exists: its size in
// pixels and, when asked for, its profile as ScreenIccProfile gives it. Empty without a display.
struct TXScreen {
    QSize pixels;
    QByteArray iccProfile;
};
std::optional<TXScreen> QueryXScreen(bool withProfile);

} // namespace platform
