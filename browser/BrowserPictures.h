#pragma once
// The eight 16x16 folder and volume pictures, by resource name ("OPENFOLDER_95", "FIXED_95",
// ...), with the colour of the bottom-left pixel made transparent.
#include <QPixmap>
#include <QString>

namespace browser {

QPixmap BrowserPicture(const QString& name);

} // namespace browser
