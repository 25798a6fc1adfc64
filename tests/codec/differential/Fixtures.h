#pragma once
// The pictures the differential test decodes: a few small source patterns, the files
// ImageMagick writes from them in each variant it supports, and the few variants that no
// ImageMagick writer makes (RLE4 BMP, RLE rows that run into the padding, 1-bit and planar
// 16-colour PCX), encoded here, and the ones it makes too slowly (fax TIFF, written with
// libtiff; transparent GIF, written opaque and marked here).
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace differential {

// Which pixels a file's row is held against: a decoder's, or for a file encoded here, where no
// independent decoder reads it right, the pattern it was encoded from.
enum class Reference { Pixbuf, Magick, Source };

// Crop sizes: every width with the run and packed-bit variants, where padding and run edges
// change with each pixel; the widths around each padding boundary for the rest; every height
// where interlacing puts rows in passes.
enum class Sizes { AllWidths, EdgeWidths, AllHeights };

struct Variant {
    QString name;          // the row's prefix, e.g. "bmp3-rle8-many"
    QString source;        // a source pattern's name, see sourcePicture()
    QString coder;         // ImageMagick's output coder ("bmp3"); empty: encoded here
    QStringList settings;  // ImageMagick settings before the pictures (-compress, -define)
    QStringList operators; // ImageMagick operators on each cropped picture
    Sizes sizes;
    QString expect; // a pattern that describe() must match whole for each file written
    Reference reference;
    int tolerance; // largest channel difference allowed
};

struct Fixture {
    QString row; // "bmp3-rle8-many 7x2"
    QString path;
    QString expect;
    Reference reference;
    int tolerance;
    QImage source; // the cropped pattern the file was made from
};

// The source patterns, 33 x 7: "rgb" (a colour per pixel), "alpha" (the same with alpha from 0 to
// 255), "many" (256 palette entries, all in use), "runs" (12 entries in runs of 1 to 8 pixels),
// "two" (two colours, neither black nor white), "bw" (black and white), "gray", "clear" (8
// entries, one of them transparent), "rgba4" and "rgb5a1" (colour and alpha in levels that 16-bit
// pixels hold exactly).
QImage sourcePicture(const QString& name);

QList<Variant> variants();

// Writes every variant's files into folder, running ImageMagick (a process per variant, a few
// at once); returns the rows, or an empty list and a message.
QList<Fixture> makeFixtures(const QString& folder, QString& error);

// The header facts of a file that tell its variant, e.g. "h40 b8 c1" for an RLE8 BMP; the rows
// check them so that a writer which quietly chose another variant cannot thin the test out.
QString describe(const QString& path);

} // namespace differential
