#include "Reference.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace codecfmt {

QString corpus(const QString& relative) { return QStringLiteral(ZORVEX_CORPUS) + QLatin1Char('/') + relative; }

bool haveCorpus() { return QFileInfo(QStringLiteral(ZORVEX_CORPUS)).isDir(); }

static QByteArray output(const QString& program, const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

QString run(const QString& program, const QStringList& args)
{
    bool ok = false;
    const QByteArray out = output(program, args, &ok);
    return ok ? QString::fromUtf8(out).trimmed() : QString();
}

Rgb runPpm(const QString& program, const QStringList& args)
{
    bool ok = false;
    const QByteArray data = output(program, args, &ok);
    Rgb rgb;
    if (!ok || !data.startsWith("P6"))
        return rgb;
    // P6 <w> <h> <maxval> then one whitespace byte; Ghostscript adds a comment line.
    int pos = 2, fields[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        for (;;) {
            while (pos < data.size() && isspace(static_cast<unsigned char>(data[pos])))
                ++pos;
            if (pos >= data.size() || data[pos] != '#')
                break;
            while (pos < data.size() && data[pos] != '\n')
                ++pos;
        }
        while (pos < data.size() && isdigit(static_cast<unsigned char>(data[pos])))
            fields[i] = fields[i] * 10 + (data[pos++] - '0');
    }
    ++pos;
    if (fields[2] != 255)
        return rgb;
    rgb.width = fields[0];
    rgb.height = fields[1];
    rgb.pixels = data.mid(pos, qsizetype(rgb.width) * rgb.height * 3);
    return rgb;
}

Rgb magick(const QString& file, const QStringList& args)
{
    QStringList all{file};
    all << args << QStringLiteral("-background") << QStringLiteral("white") << QStringLiteral("-alpha")
        << QStringLiteral("remove") << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("ppm:-");
    return runPpm(QStringLiteral("/usr/bin/convert"), all);
}

Rgb fromBitmap(const codec::Bitmap& bmp)
{
    Rgb rgb;
    codec::Bitmap full;
    if (bmp.empty() || codec::ConvertDepth(bmp, 24, false, full) != codec::kOk)
        return rgb;
    rgb.width = full.width;
    rgb.height = full.height;
    rgb.pixels.resize(qsizetype(full.width) * full.height * 3);
    for (int y = 0; y < full.height; ++y)
        memcpy(rgb.pixels.data() + qsizetype(y) * full.width * 3, full.row(y), size_t(full.width) * 3);
    return rgb;
}

Difference compare(const Rgb& a, const Rgb& b)
{
    Difference d;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        d.maxAbs = 256;
        return d;
    }
    double sum = 0;
    for (qsizetype i = 0; i < a.pixels.size(); ++i) {
        const int diff = std::abs(int(uchar(a.pixels[i])) - int(uchar(b.pixels[i])));
        d.maxAbs = std::max(d.maxAbs, diff);
        sum += diff;
    }
    d.meanAbs = a.pixels.isEmpty() ? 0 : sum / double(a.pixels.size());
    return d;
}

codec::Bitmap sentinel()
{
    codec::Bitmap bmp;
    bmp.allocate(1, 1, 24);
    bmp.row(0)[0] = 0x5A;
    return bmp;
}

bool isSentinel(const codec::Bitmap& bmp)
{
    return bmp.width == 1 && bmp.height == 1 && bmp.bits == 24 && bmp.row(0)[0] == 0x5A;
}

codec::Bitmap gradient(int width, int height, bool checker)
{
    codec::Bitmap bmp;
    bmp.allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bmp.row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(x * 255 / std::max(1, width - 1));
            row[3 * x + 1] = uint8_t(y * 255 / std::max(1, height - 1));
            row[3 * x + 2] = checker ? uint8_t(((x / 8 + y / 8) & 1) ? 200 : 40) : uint8_t((x + y) & 0xFF);
        }
    }
    return bmp;
}

} // namespace codecfmt
