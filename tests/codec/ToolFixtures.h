#pragma once
// Shared by the tests of the WebP, AVIF, HEIF and JPEG XL readers: fixtures made in the test by
// each library's own encoder tool, and that tool's own decoder as the reference.
#include "Helpers.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testing {

// Runs a tool to the end; false when it is missing or fails.
inline bool runTool(const QString& tool, const QStringList& args)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A picture with smooth and hard content, odd sizes, and (when asked) alpha from clear to opaque.
inline QImage sourcePicture(int w, int h, bool alpha)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = alpha ? (x * 255 / std::max(1, w - 1)) : 255;
            img.setPixel(x, y, qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x ^ y) & 0xFF, a));
        }
    QPainter p(&img);
    p.fillRect(w / 4, h / 4, w / 3, h / 3, QColor(10, 200, 30, alpha ? 128 : 255));
    return img;
}

inline QString savedPng(const QImage& img, const QString& path) { return img.save(path, "PNG") ? path : QString(); }

// Cuts a copy of the file to `bytes`.
inline QString cutCopy(const QString& from, const QString& to, qint64 bytes)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.read(bytes)) < 0)
        return {};
    return to;
}

// The tool's own decode of file, written as PNG by the arguments (where "{in}" and "{out}" stand
// for the file and the PNG), composed over the background as a viewer shows it; null on failure.
inline QImage toolReference(const QString& tool, const QStringList& pattern, const QString& file, QRgb background)
{
    const QString png = file + ".ref.png";
    QStringList args;
    for (const QString& a : pattern)
        args << (a == "{in}" ? file : a == "{out}" ? png : a);
    if (!runTool(tool, args))
        return {};
    return flatten(QImage(png), background);
}

using FileReader = codec::Status (*)(const char*, int, bool, codec::Bitmap&, const codec::ReadContext*);

// A fixture's probe facts and its pixels on a coloured background against the reference decode;
// empty when all hold, else what does not.
template <class Reference> QString checkFixture(const QString& file, FileReader read, const QString& name,
                                                const QString& description, Reference reference, int tolerance)
{
    codec::FileInfo info;
    if (codec::fileinfo(file.toUtf8(), info) != codec::kOk)
        return "the probe fails";
    if (QString::fromStdString(info.name) != name || QString::fromStdString(info.description) != description)
        return QString::fromStdString("facts: " + info.name + ", " + info.description);
    codec::ReadContext ctx;
    ctx.background = 0xFF336699u;
    codec::Bitmap bmp;
    if (const codec::Status s = read(file.toUtf8(), 24, false, bmp, &ctx); s != codec::kOk)
        return QStringLiteral("the read fails with %1").arg(s);
    if (bmp.bits != 24 || bmp.truncated || QSize(bmp.width, bmp.height) != QSize(info.width, info.height))
        return "not a whole 24-bit picture of the probed size";
    const int difference = maxDifference(toImage(bmp), reference(file, ctx.background));
    if (difference < 0 || difference > tolerance)
        return QStringLiteral("differs from the reference by %1").arg(difference);
    return {};
}

} // namespace testing
