#pragma once
// Independent decodes for the codec tests: ImageMagick's convert and djpeg turn a file into plain
// 8-bit RGB, which the tests hold our reader's pixels against.
#include "codec/Codec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace codecfmt {

struct Rgb {
    int width = 0;
    int height = 0;
    QByteArray pixels; // width * height * 3 bytes, rows packed
    bool valid() const { return width > 0 && height > 0 && pixels.size() == width * height * 3; }
};

QString corpus(const QString& relative);
bool haveCorpus();

// A program's output as a binary PPM (P6, maxval 255), or an invalid Rgb when it fails.
Rgb runPpm(const QString& program, const QStringList& args);
// ImageMagick: `convert file [args] -depth 8 ppm:-`, transparent parts on white.
Rgb magick(const QString& file, const QStringList& args = {});
// Our bitmap at 24 bits with the rows packed.
Rgb fromBitmap(const codec::Bitmap& bmp);

struct Difference {
    int maxAbs = 0;
    double meanAbs = 0;
};
// Channel-wise difference of two pictures of the same size (maxAbs 256 when the sizes differ).
Difference compare(const Rgb& a, const Rgb& b);

// A 1x1 picture that a failed read must leave as it was.
codec::Bitmap sentinel();
bool isSentinel(const codec::Bitmap& bmp);

// An independent tool's one-line description of a file, e.g. identify -format "%w %h %z %m".
QString run(const QString& program, const QStringList& args);

// A picture with a gradient, so that quantizing, turning and compressing show; with checker set,
// blue squares of 8 pixels add sharp edges.
codec::Bitmap gradient(int width, int height, bool checker = true);

} // namespace codecfmt
