#include "browser/BrowserPictures.h"

#include <QHash>
#include <QImage>

// The pictures are compiled in: an image read through QImageReader first asks the format plugins,
// which costs more than the window's first paint can spare.
#include "browser/resources/CDROM_95.xpm"
#include "browser/resources/CLOSEDFOLDER_95.xpm"
#include "browser/resources/CURRENTFOLDER_95.xpm"
#include "browser/resources/FIXED_95.xpm"
#include "browser/resources/FLOPPY_95.xpm"
#include "browser/resources/NETWORK_95.xpm"
#include "browser/resources/OPENFOLDER_95.xpm"
#include "browser/resources/RAM_95.xpm"

namespace browser {

namespace {

struct Picture {
    const char* name;
    const char* const* xpm;
};

const Picture kPictures[] = {
    {"CDROM_95", cdrom_95},
    {"CLOSEDFOLDER_95", closedfolder_95},
    {"CURRENTFOLDER_95", currentfolder_95},
    {"FIXED_95", fixed_95},
    {"FLOPPY_95", floppy_95},
    {"NETWORK_95", network_95},
    {"OPENFOLDER_95", openfolder_95},
    {"RAM_95", ram_95},
};

QImage pictureImage(const QString& name)
{
    for (const Picture& p : kPictures)
        if (name == QLatin1String(p.name))
            return QImage(p.xpm);
    return {};
}

} // namespace

QPixmap BrowserPicture(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QImage img = pictureImage(name);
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
