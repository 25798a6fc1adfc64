#pragma once
// Shows a file selected in the desktop's file manager: over D-Bus (org.freedesktop.FileManager1)
// where the build has Qt DBus and a file manager answers, else its folder opened by the default
// application of folders.
#include <QString>

namespace platform {

// False when neither way could be started.
bool ShowInFileManager(const QString& path);

} // namespace platform
