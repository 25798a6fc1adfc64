#include "app/Caption.h"

namespace app {

QString WindowCaption(const QString& folder, bool slideShowRunning, bool paused)
{
    QString text = QStringLiteral("Zorvex - ") + folder;
    if (slideShowRunning) {
        text += QLatin1String(" - [SlideShow");
        if (paused)
            text += QLatin1String(", Paused");
        text += QLatin1Char(']');
    }
    return text;
}

} // namespace app
