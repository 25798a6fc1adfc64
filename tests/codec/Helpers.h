#pragma once
// Shared by the codec tests: a bitmap as a QImage, and comparisons with a reference.
#include "codec/Codec.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>

namespace testing {

inline QImage toImage(const codec::Bitmap& b)
{
    QImage img(b.width, b.height, QImage::Format_RGB32);
    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* row = b.row(y);
        for (int x = 0; x < b.width; ++x) {
            QRgb c;
            if (b.bits == 24) {
                c = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            } else {
                int i = b.bits == 8   ? row[x]
                        : b.bits == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                                      : (row[x / 8] >> (7 - x % 8)) & 1;
                c = i < int(b.palette.size()) ? b.palette[i] : 0xFF000000u;
            }
            img.setPixel(x, y, c | 0xFF000000u);
        }
    }
    return img;
}

// Largest per-channel difference between two pictures of the same size; -1 if sizes differ.
inline int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// ImageMagick's reading of a file, the independent decoder the pixels are held against; a null
// image when convert fails.
inline QImage magickImage(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("convert"), {file, QStringLiteral("png:-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

inline QString corpus(const QString& sub) { return QStringLiteral(ZORVEX_CORPUS "/") + sub; }

// A picture with every kind of content a codec must keep: gradients, hard edges, odd width.
inline codec::Bitmap gradient(int w, int h)
{
    codec::Bitmap b;
    b.allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = std::uint8_t((x + y) % 7 == 0 ? 255 : (x ^ y) & 0xFF);
        }
    return b;
}

// An indexed picture whose palette order is deliberately not sorted.
inline codec::Bitmap indexed(int w, int h, int bits)
{
    codec::Bitmap b;
    b.allocate(w, h, bits);
    const int n = 1 << bits;
    for (int i = 0; i < n; ++i)
        b.palette.push_back(0xFF000000u | ((i * 37 % 256) << 16) | ((255 - i * 11 % 256) << 8) | (i * 73 % 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x * 3 + y * 5) % n;
            std::uint8_t* row = b.row(y);
            if (bits == 8)
                row[x] = std::uint8_t(i);
            else if (bits == 4)
                row[x / 2] |= std::uint8_t((x & 1) ? i : i << 4);
            else if (i)
                row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    return b;
}

} // namespace testing

namespace testing {

// A reference with alpha as a viewer shows it: composed over the background.
inline QImage flatten(const QImage& ref, QRgb background = 0xFFFFFFFFu)
{
    QImage out(ref.size(), QImage::Format_RGB32);
    const QImage src = ref.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            const int a = qAlpha(p);
            auto mix = [a](int c, int b) { return (c * a + b * (255 - a) + 127) / 255; };
            out.setPixel(x, y,
                         qRgb(mix(qRed(p), qRed(background)), mix(qGreen(p), qGreen(background)),
                              mix(qBlue(p), qBlue(background))));
        }
    return out;
}

} // namespace testing
