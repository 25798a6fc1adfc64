#pragma once
// The main window's caption, which is also the application title.
#include <QString>

namespace app {

// "Zorvex - " and the folder; while the slide show runs " - [SlideShow", ", Paused" when it is
// paused, and "]".
QString WindowCaption(const QString& folder, bool slideShowRunning, bool paused);

} // namespace app
