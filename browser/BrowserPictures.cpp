#include "browser/BrowserPictures.h"

#include <QBitmap>
#include <QHash>
#include <QImage>

static void initBrowserResources() { Q_INIT_RESOURCE(browser); }

namespace browser {

QPixmap BrowserPicture(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    static const bool once = (initBrowserResources(), true);
    (void)once;
    // The pictures are XPM: named, the format spares asking every image plugin (each loaded
    // into the process for it) before the window's first paint.
    QImage img(QStringLiteral(":/browser/") + name, "XPM");
    QPixmap pm;
    if (!img.isNull()) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        const QRgb corner = img.pixel(0, img.height() - 1);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (line[x] == corner)
                    line[x] = qRgba(0, 0, 0, 0);
        }
        pm = QPixmap::fromImage(img);
    }
    cache.insert(name, pm);
    return pm;
}

} // namespace browser
