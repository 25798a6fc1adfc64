#include "browser/BrowserPictures.h"

#include <QBitmap>
#include <QHash>
#include <QImage>
#include <QImageReader>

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
    // The pictures are XPM, which Qt reads itself: told so, the reader does not load every
    // image plugin into the process to ask it first (before the window's first paint).
    QImageReader reader(QStringLiteral(":/browser/") + name, "XPM");
    reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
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
