#pragma once
// The ICC profile the X server publishes for the screen (the _ICC_PROFILE property of the root
// window, set by colour daemons and calibration tools), so pictures can be shown in the screen's
// own colours. Asked once, on the window's thread.
#include <QByteArray>

namespace platform {

// The profile's bytes; empty without an X server (Wayland, offscreen) or without the property.
QByteArray ScreenIccProfile();

} // namespace platform
