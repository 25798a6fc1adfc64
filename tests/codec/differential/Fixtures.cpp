#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace differential {
namespace {

constexpr int kWidth = 33;
constexpr int kHeight = 7;

// Runs of 1 to 8 pixels whose lengths shift from row to row, so that every crop width cuts a run
// somewhere else; the value is the run's number.
std::vector<int> runPattern(int y)
{
    std::vector<int> row;
    for (int run = 0; int(row.size()) < kWidth; ++run)
        row.insert(row.end(), 1 + (run * 3 + y) % 8, run);
    row.resize(kWidth);
    return row;
}

QImage indexed(const QList<QRgb>& table, int (*pick)(int x, int y, int run))
{
    QImage img(kWidth, kHeight, QImage::Format_Indexed8);
    img.setColorTable(table);
    for (int y = 0; y < kHeight; ++y) {
        const std::vector<int> runs = runPattern(y);
        for (int x = 0; x < kWidth; ++x)
            img.setPixel(x, y, uint(pick(x, y, runs[x])));
    }
    return img;
}

QRgb rgbAt(int x, int y)
{
    return qRgb(x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), (x * 37 + y * 91 + 50) & 0xFF);
}

std::vector<int> indicesOf(const QImage& img, int y)
{
    std::vector<int> row(std::size_t(img.width()));
    for (int x = 0; x < img.width(); ++x)
        row[std::size_t(x)] = img.pixelIndex(x, y);
    return row;
}

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// A BMP with a 40-byte header and RLE4 or RLE8 pixels, its palette at the full 16 or 256 entries.
// With padded set, each row's last run goes on to the end of the row's 4-byte padding, as some
// writers encode it.
QByteArray bmpRle(const QImage& img, int bits, bool padded)
{
    const int w = img.width(), h = img.height(), entries = 1 << bits;
    const int paddedWidth = bits == 4 ? (w * 4 + 31) / 32 * 8 : (w + 3) & ~3;
    QByteArray data;
    for (int y = h - 1; y >= 0; --y) {
        std::vector<int> row = indicesOf(img, y);
        if (padded)
            row.resize(std::size_t(paddedWidth), row.back());
        const int n = int(row.size());
        auto runAt = [&](int i) {
            int r = 1;
            while (i + r < n && r < 255 && row[std::size_t(i + r)] == row[std::size_t(i)])
                ++r;
            return r;
        };
        for (int i = 0; i < n;) {
            // RLE4 also repeats two alternating values in one run.
            if (bits == 4 && i + 3 < n && row[std::size_t(i)] != row[std::size_t(i + 1)] &&
                row[std::size_t(i + 2)] == row[std::size_t(i)] && row[std::size_t(i + 3)] == row[std::size_t(i + 1)]) {
                int r = 4;
                while (i + r < n && r < 255 && row[std::size_t(i + r)] == row[std::size_t(i + r % 2)])
                    ++r;
                data.append(char(r));
                data.append(char(row[std::size_t(i)] << 4 | row[std::size_t(i + 1)]));
                i += r;
                continue;
            }
            int end = i;
            while (end < n && end - i < 255 && runAt(end) < 3)
                ++end;
            if (end - i >= 3) {
                const int count = end - i;
                data.append('\0');
                data.append(char(count));
                QByteArray packed;
                for (int k = 0; k < count; ++k) {
                    const int v = row[std::size_t(i + k)];
                    if (bits == 8)
                        packed.append(char(v));
                    else if (k % 2 == 0)
                        packed.append(char(v << 4));
                    else
                        packed.back() = char(packed.back() | v);
                }
                data.append(packed);
                if (packed.size() % 2)
                    data.append('\0');
                i = end;
                continue;
            }
            const int r = runAt(i);
            data.append(char(r));
            data.append(char(bits == 4 ? row[std::size_t(i)] * 17 : row[std::size_t(i)]));
            i += r;
        }
        data.append('\0');
        data.append(y == 0 ? '\1' : '\0');
    }
    QByteArray file("BM");
    const int offset = 14 + 40 + entries * 4;
    put32(file, quint32(offset + data.size()));
    put32(file, 0);
    put32(file, quint32(offset));
    put32(file, 40);
    put32(file, quint32(w));
    put32(file, quint32(h));
    put16(file, 1);
    put16(file, bits);
    put32(file, bits == 8 ? 1 : 2);
    put32(file, quint32(data.size()));
    put32(file, 2835);
    put32(file, 2835);
    put32(file, 0); // all entries of the depth
    put32(file, 0);
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(i, 255 - i, i / 2);
        file.append(char(qBlue(c)));
        file.append(char(qGreen(c)));
        file.append(char(qRed(c)));
        file.append('\0');
    }
    return file + data;
}

// A PCX with one bit per pixel in 1 plane (black and white) or 4 planes (16 colours from the
// header's palette), rows padded to an even byte count.
QByteArray pcxPlanar(const QImage& img, int planes)
{
    const int w = img.width(), h = img.height();
    const int bytesPerLine = ((w + 7) / 8 + 1) & ~1;
    QByteArray file(128, '\0');
    file[0] = 0x0A;
    file[1] = 5;
    file[2] = 1;
    file[3] = 1;
    auto set16 = [&](int at, int v) {
        file[at] = char(v & 0xFF);
        file[at + 1] = char(v >> 8);
    };
    set16(8, w - 1);
    set16(10, h - 1);
    set16(12, 72);
    set16(14, 72);
    const QList<QRgb> table = img.colorTable();
    for (int i = 0; i < 16; ++i) {
        const QRgb c = planes == 1 ? (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                                   : (i < table.size() ? table[i] : qRgb(i * 16, 0, 255 - i * 16));
        file[16 + 3 * i] = char(qRed(c));
        file[17 + 3 * i] = char(qGreen(c));
        file[18 + 3 * i] = char(qBlue(c));
    }
    file[65] = char(planes);
    set16(66, bytesPerLine);
    set16(68, 1);
    for (int y = 0; y < h; ++y) {
        const std::vector<int> row = indicesOf(img, y);
        for (int p = 0; p < planes; ++p) {
            QByteArray line(bytesPerLine, '\0');
            for (int x = 0; x < w; ++x)
                if ((row[std::size_t(x)] >> p) & 1)
                    line[x / 8] = char(line[x / 8] | (0x80 >> (x % 8)));
            for (int i = 0; i < bytesPerLine;) {
                int r = 1;
                while (i + r < bytesPerLine && r < 63 && line[i + r] == line[i])
                    ++r;
                if (r > 1 || (uchar(line[i]) & 0xC0) == 0xC0)
                    file.append(char(0xC0 | r));
                file.append(line[i]);
                i += r;
            }
        }
    }
    return file;
}

struct SizeList {
    QList<int> widths, heights;
};

SizeList sizesOf(Sizes s)
{
    switch (s) {
    case Sizes::AllWidths: {
        SizeList l{{}, {1, 2, 7}};
        for (int w = 1; w <= kWidth; ++w)
            l.widths << w;
        return l;
    }
    case Sizes::EdgeWidths: return {{1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33}, {1, 2, 7}};
    case Sizes::AllHeights: break;
    }
    return {{1, 3, 8, 33}, {1, 2, 3, 4, 5, 6, 7}};
}

QString extensionOf(const Variant& v)
{
    const QString c = v.coder.isEmpty() ? v.name.section('-', 0, 0) : v.coder;
    if (c.startsWith("bmp"))
        return "bmp";
    if (c.startsWith("png"))
        return "png";
    if (c.startsWith("tif"))
        return "tif";
    if (c.startsWith("tga"))
        return "tga";
    return c;
}

// A 1-bit page in CCITT Group 3 or 4, white as 0, through libtiff.
bool writeFax(const QString& path, const QImage& img, int compression)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(img.height()));
    bool ok = true;
    for (int y = 0; y < img.height() && ok; ++y) {
        std::vector<uint8_t> row(std::size_t(img.width() + 7) / 8, 0);
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                row[std::size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// Marks the global table's first entry of the transparent colour as the transparent index, in
// the control block ImageMagick writes before the first image.
bool markTransparent(const QString& path, QRgb colour)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray d = f.readAll();
    if (d.size() < 13 || !(uchar(d[10]) & 0x80))
        return false;
    const int entries = 2 << (uchar(d[10]) & 7), control = 13 + 3 * entries;
    int index = 0;
    while (index < entries && qRgb(uchar(d[13 + 3 * index]), uchar(d[14 + 3 * index]), uchar(d[15 + 3 * index])) !=
                                  qRgb(qRed(colour), qGreen(colour), qBlue(colour)))
        ++index;
    if (index == entries || d.size() < control + 8 || uchar(d[control]) != 0x21 || uchar(d[control + 1]) != 0xF9)
        return false;
    d[control + 3] = char(d[control + 3] | 1);
    d[control + 6] = char(index);
    f.seek(0);
    return f.write(d) == d.size();
}

QByteArray ownFile(const Variant& v, const QImage& crop)
{
    if (v.name.startsWith("bmp-rle4"))
        return bmpRle(crop, 4, v.name.contains("padded"));
    if (v.name.startsWith("bmp-rle8"))
        return bmpRle(crop, 8, v.name.contains("padded"));
    return pcxPlanar(crop, v.name.startsWith("pcx-1bit") ? 1 : 4);
}

} // namespace

QImage sourcePicture(const QString& name)
{
    if (name == "rgb" || name == "alpha") {
        QImage img(kWidth, kHeight, name == "rgb" ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Never transparent all over, even in a crop one pixel wide: a BMP whose alpha is zero
                // everywhere counts as one that never filled its alpha in.
                const int a = x == 0 ? (y % 2 ? 0 : 255) : x == kWidth - 1 ? 255 : (x * 8 + y * 31) & 0xFF;
                img.setPixel(x, y, (rgbAt(x, y) & 0xFFFFFF) | (name == "rgb" ? 0xFF000000u : uint(a) << 24));
            }
        return img;
    }
    // Channels that 16-bit pixels hold exactly, so that the pattern itself is the reference:
    // 4 bits (k * 17) with alpha from 0 to 255, or 5 bits with alpha 0 or 255, from the levels
    // k * 255 / 31 that ImageMagick's truncation to 5 bits and our rounding back both keep;
    // opaque in the first column, so no crop is transparent all over.
    if (name == "rgba4" || name == "rgb5a1") {
        QImage img(kWidth, kHeight, QImage::Format_ARGB32);
        const bool four = name == "rgba4";
        static constexpr int kFive[] = {0, 3, 4, 7, 8, 12, 13, 16, 17, 20, 21, 22, 25, 26, 29, 30, 31};
        auto level = [four](int k) { return four ? (k % 16) * 17 : (kFive[k % 17] * 255 + 15) / 31; };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int a = x == 0 ? 255 : four ? level(x + y * 5) : ((x + y) % 3 == 1 ? 0 : 255);
                img.setPixel(x, y, qRgba(level(x * 5 + y * 3), level(40 - x - y), level(x * 7 + y), a));
            }
        return img;
    }
    if (name == "gray") {
        QImage img(kWidth, kHeight, QImage::Format_Grayscale8);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                img.scanLine(y)[x] = uchar(x == 0 ? 0 : x == kWidth - 1 ? 255 : (x * 8 + y * 36) & 0xFF);
        return img;
    }
    QList<QRgb> table;
    if (name == "many") {
        for (int i = 0; i < 256; ++i)
            table << qRgb(i, (i * 7) & 0xFF, 255 - (i * 3 & 0xFF));
        return indexed(table, [](int x, int y, int) { return (x * 7 + y * 33) % 256; });
    }
    if (name == "runs") {
        for (int i = 0; i < 12; ++i)
            table << qRgb((i * 83) & 0xFF, (i * 41 + 60) & 0xFF, 255 - i * 20);
        return indexed(table, [](int, int y, int run) { return (run * 5 + y) % 12; });
    }
    if (name == "clear") {
        table << qRgba(0, 0, 0, 0);
        for (int i = 1; i < 8; ++i)
            table << qRgb(i * 32, 200 - i * 20, (i * 90) & 0xFF);
        return indexed(table, [](int, int y, int run) { return (run * 3 + y) % 8; });
    }
    if (name == "two")
        table << qRgb(0x20, 0x30, 0x80) << qRgb(0xE0, 0xC0, 0x40);
    else
        table << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    return indexed(table, [](int x, int, int run) { return (run + (x % 5 == 0)) & 1; });
}

QList<Variant> variants()
{
    using R = Reference;
    const Sizes all = Sizes::AllWidths, edge = Sizes::EdgeWidths, tall = Sizes::AllHeights;
    const QStringList none{"-compress", "none"}, rle{"-compress", "rle"};
    auto define = [](const char* d) { return QStringList{"-define", d}; };
    auto pngType = [](const char* type, const char* depth) {
        return QStringList{"-define", QString("png:color-type=") + type, "-define", QString("png:bit-depth=") + depth};
    };
    // The depth alone: a colour type with it makes ImageMagick drop a palette's transparency
    // and refuse gray below 8 bits.
    auto gray = [](int depth) { return QStringList{"-define", QString("png:bit-depth=%1").arg(depth)}; };
    const QStringList opaque{"-alpha", "opaque"}, alphaOff{"-alpha", "off"};
    const QStringList adam7{"-interlace", "PNG"};
    return {
        // BMP against gdk-pixbuf: ImageMagick reading its own files would agree with its writer.
        {"bmp3-1bit-two", "two", "bmp3", none, {}, all, "h40 b1 c0", R::Pixbuf, 0},
        {"bmp5-1bit-two", "two", "bmp", none, {}, all, "h124 b1 c0", R::Pixbuf, 0},
        {"bmp3-4bit-runs", "runs", "bmp3", none, {}, all, "h40 b4 c0", R::Pixbuf, 0},
        {"bmp5-4bit-runs", "runs", "bmp", none, {}, edge, "h124 b4 c0", R::Pixbuf, 0},
        {"bmp3-8bit-many", "many", "bmp3", none, {}, edge, "h40 b8 c0", R::Pixbuf, 0},
        {"bmp2-8bit-many", "many", "bmp2", none, {}, edge, "h12 b8", R::Pixbuf, 0},
        {"bmp3-rle8-many", "many", "bmp3", rle, {}, all, "h40 b8 c1", R::Pixbuf, 0},
        {"bmp3-rle8-runs", "runs", "bmp3", rle, {}, all, "h40 b8 c1", R::Pixbuf, 0},
        {"bmp5-rle8-runs", "runs", "bmp", rle, {}, edge, "h124 b8 c1", R::Pixbuf, 0},
        {"bmp-rle4-runs", "runs", {}, {}, {}, all, "h40 b4 c2", R::Pixbuf, 0},
        {"bmp-rle4-padded-runs", "runs", {}, {}, {}, all, "h40 b4 c2", R::Pixbuf, 0},
        {"bmp-rle8-padded-runs", "runs", {}, {}, {}, all, "h40 b8 c1", R::Pixbuf, 0},
        {"bmp3-24bit-rgb", "rgb", "bmp3", none, {}, edge, "h40 b24 c0", R::Pixbuf, 0},
        {"bmp2-24bit-rgb", "rgb", "bmp2", none, {}, edge, "h12 b24", R::Pixbuf, 0},
        {"bmp5-24bit-rgb", "rgb", "bmp", none, {}, edge, "h124 b24 c0", R::Pixbuf, 0},
        // Five and six bits widen to eight by 255/31 and 255/63 with us and ImageMagick, by
        // repeating the top bits with gdk-pixbuf: the two ways differ by at most 1.
        {"bmp5-16bit-565", "rgb", "bmp", define("bmp:subtype=RGB565"), {}, edge, "h124 b16 c3 f800", R::Pixbuf, 1},
        {"bmp5-16bit-555", "rgb", "bmp", define("bmp:subtype=RGB555"), {}, edge, "h124 b16 c3 7c00", R::Pixbuf, 1},
        // Opaque: neither decoder reads a 16-bit BMP's alpha right (gdk-pixbuf drops the mask,
        // ImageMagick 6 takes a set 1-bit alpha for 128 and widens 4 bits by 16, not 17).
        {"bmp5-16bit-1555", "alpha", "bmp", define("bmp:subtype=ARGB1555"), opaque, edge, "h124 b16 c3 7c00", R::Pixbuf,
         1},
        {"bmp5-16bit-4444", "alpha", "bmp", define("bmp:subtype=ARGB4444"), opaque, edge, "h124 b16 c3 f00", R::Pixbuf,
         0},
        // With alpha, against the pattern, whose channels these files hold exactly.
        {"bmp5-16bit-1555-alpha",
         "rgb5a1",
         "bmp",
         define("bmp:subtype=ARGB1555"),
         {},
         edge,
         "h124 b16 c3 7c00",
         R::Source,
         0},
        {"bmp5-16bit-4444-alpha",
         "rgba4",
         "bmp",
         define("bmp:subtype=ARGB4444"),
         {},
         edge,
         "h124 b16 c3 f00",
         R::Source,
         0},
        {"bmp5-32bit-alpha", "alpha", "bmp", none, {}, edge, "h124 b32 c3 ff0000", R::Pixbuf, 0},
        {"bmp3-32bit-alpha", "alpha", "bmp3", none + define("bmp3:alpha=true"), {}, edge, "h40 b32 c0", R::Pixbuf, 0},
        // PCX against ImageMagick, the one independent reader at hand.
        {"pcx-8bit-many", "many", "pcx", {}, {}, edge, "b8x1", R::Magick, 0},
        {"pcx-8bit-runs", "runs", "pcx", {}, {}, all, "b8x1", R::Magick, 0},
        {"pcx-24bit-rgb", "rgb", "pcx", {}, {}, edge, "b8x3", R::Magick, 0},
        // ImageMagick 6 shows a 1-bit, 1-plane PCX inverted whatever its header palette holds
        // (bit 1 black with the palette black, white; also with it white, black): the pattern
        // encoded, with that palette, rules.
        {"pcx-1bit-bw", "bw", {}, {}, {}, all, "b1x1", R::Source, 0},
        {"pcx-4plane-runs", "runs", {}, {}, {}, all, "b1x4", R::Magick, 0},
        // TGA against gdk-pixbuf, which places rows by the header's origin bit. ImageMagick 6
        // writes the top row first under a bottom-left origin and reads it back the same way,
        // so it agrees with itself and not with the file.
        {"tga-mapped-many", "many", "tga", none, {}, edge, "t1 b8 bottom", R::Pixbuf, 0},
        {"tga-rle-mapped-runs", "runs", "tga", rle, {}, all, "t9 b8 bottom", R::Pixbuf, 0},
        {"tga-gray", "gray", "tga", none, {}, edge, "t3 b8 bottom", R::Pixbuf, 0},
        {"tga-rle-gray", "gray", "tga", rle, {}, edge, "t11 b8 bottom", R::Pixbuf, 0},
        // 16 bits: 5 bits widen as with BMP, 1 apart.
        {"tga-16bit-rgb", "rgb", "tga", none, {"-type", "TrueColor", "-depth", "5"}, edge, "t2 b16 bottom", R::Pixbuf, 1},
        {"tga-16bit-alpha", "rgb5a1", "tga", none, {"-depth", "5"}, edge, "t2 b16 bottom", R::Pixbuf, 1},
        {"tga-24bit-rgb", "rgb", "tga", none, {}, edge, "t2 b24 bottom", R::Pixbuf, 0},
        {"tga-rle-24bit-runs", "runs", "tga", rle, {"-type", "TrueColor"}, all, "t10 b24 bottom", R::Pixbuf, 0},
        {"tga-32bit-alpha", "alpha", "tga", none, {}, edge, "t2 b32 bottom", R::Pixbuf, 0},
        {"tga-rle-32bit-alpha", "alpha", "tga", rle, {}, edge, "t10 b32 bottom", R::Pixbuf, 0},
        {"tga-topleft-24bit-rgb", "rgb", "tga", none, {"-orient", "TopLeft"}, edge, "t2 b24 top", R::Pixbuf, 0},
        {"tga-topleft-rle-mapped-runs", "runs", "tga", rle, {"-orient", "TopLeft"}, edge, "t9 b8 top", R::Pixbuf, 0},
        // PNG against gdk-pixbuf. It keeps the top 8 of 16 bits where we may round: 1 apart.
        {"png-gray1", "bw", "png", gray(1), {}, edge, "d1 c0", R::Pixbuf, 0},
        {"png-gray2", "gray", "png", gray(2), {"-depth", "2"}, edge, "d2 c0", R::Pixbuf, 0},
        {"png-gray4", "gray", "png", gray(4), {"-depth", "4"}, edge, "d4 c0", R::Pixbuf, 0},
        {"png-gray8", "gray", "png", gray(8), {}, edge, "d8 c0", R::Pixbuf, 0},
        {"png-gray16", "gray", "png", gray(16), {"-depth", "16"}, edge, "d16 c0", R::Pixbuf, 1},
        {"png-gray-alpha8", "alpha", "png", pngType("4", "8"), {"-colorspace", "Gray"}, edge, "d8 c4", R::Pixbuf, 0},
        {"png-gray-alpha16",
         "alpha",
         "png",
         pngType("4", "16"),
         {"-colorspace", "Gray", "-depth", "16"},
         edge,
         "d16 c4",
         R::Pixbuf,
         1},
        // ImageMagick packs a small palette in 1, 2 or 4 bits as the crop's colours need.
        {"png-palette-small-two", "two", "png", {}, {}, edge, "d[12] c3", R::Pixbuf, 0},
        {"png-palette-small-runs", "runs", "png", {}, {}, edge, "d[124] c3", R::Pixbuf, 0},
        {"png-palette8", "many", "png8", {}, {}, edge, "d8 c3", R::Pixbuf, 0},
        {"png-palette-trns", "clear", "png", {}, {}, edge, "d[124] c[03] trns", R::Pixbuf, 0},
        {"png-rgb8", "rgb", "png24", {}, {}, edge, "d8 c2", R::Pixbuf, 0},
        {"png-rgb16", "rgb", "png48", {}, {"-depth", "16"}, edge, "d16 c2", R::Pixbuf, 1},
        {"png-rgba8", "alpha", "png32", {}, {}, edge, "d8 c6", R::Pixbuf, 0},
        {"png-rgba16", "alpha", "png64", {}, {"-depth", "16"}, edge, "d16 c6", R::Pixbuf, 1},
        {"png-interlaced-gray1", "bw", "png", gray(1) + adam7, {}, tall, "d1 c0 interlaced", R::Pixbuf, 0},
        {"png-interlaced-palette", "runs", "png", adam7, {}, tall, "d[124] c3 interlaced", R::Pixbuf, 0},
        {"png-interlaced-rgb8", "rgb", "png24", adam7, {}, tall, "d8 c2 interlaced", R::Pixbuf, 0},
        {"png-interlaced-rgba16", "alpha", "png64", adam7, {"-depth", "16"}, tall, "d16 c6 interlaced", R::Pixbuf, 1},
        // TIFF against gdk-pixbuf (libtiff's RGBA interface). JPEG inside is exact too: both
        // decoders run libjpeg with its default IDCT and upsampling.
        {"tif-none-rgb", "rgb", "tiff", {"-compress", "None"}, {}, edge, "z1 b8x3 ph2", R::Pixbuf, 0},
        {"tif-lzw-rgb", "rgb", "tiff", {"-compress", "LZW"}, {}, edge, "z5 b8x3 ph2", R::Pixbuf, 0},
        {"tif-packbits-rgb", "rgb", "tiff", {"-compress", "RLE"}, {}, edge, "z32773 b8x3 ph2", R::Pixbuf, 0},
        {"tif-deflate-rgb", "rgb", "tiff", {"-compress", "Zip"}, {}, edge, "z8 b8x3 ph2", R::Pixbuf, 0},
        {"tif-jpeg-rgb", "rgb", "tiff", {"-compress", "JPEG"}, {}, edge, "z7 b8x3 ph2", R::Pixbuf, 0},
        {"tif-strips-rgb",
         "rgb",
         "tiff",
         {"-compress", "LZW", "-define", "tiff:rows-per-strip=2"},
         {},
         edge,
         "z5 b8x3 ph2",
         R::Pixbuf,
         0},
        {"tif-tiles-rgb",
         "rgb",
         "tiff",
         {"-compress", "Zip", "-define", "tiff:tile-geometry=16x16"},
         {},
         edge,
         "z8 b8x3 ph2 tiled",
         R::Pixbuf,
         0},
        {"tif-planar-rgb",
         "rgb",
         "tiff",
         {"-compress", "LZW", "-interlace", "Plane"},
         {},
         edge,
         "z5 b8x3 ph2 planar",
         R::Pixbuf,
         0},
        // 16 bits: gdk-pixbuf keeps the top 8, as with PNG.
        {"tif-16bit-rgb", "rgb", "tiff", {"-compress", "Zip"}, {"-depth", "16"}, edge, "z8 b16x3 ph2", R::Pixbuf, 1},
        // gdk-pixbuf composes libtiff's premultiplied colour of unassociated alpha as if it were
        // straight, so a faint pixel comes out too light (alpha 8: #f7f7f7 for #f7f7fa):
        // ImageMagick reads it right.
        {"tif-rgba", "alpha", "tiff", {"-compress", "LZW"}, {}, edge, "z5 b8x4 ph2", R::Magick, 0},
        {"tif-gray8", "gray", "tiff", {"-compress", "None"}, {}, edge, "z1 b8x1 ph1", R::Pixbuf, 0},
        {"tif-gray16", "gray", "tiff", {"-compress", "LZW"}, {"-depth", "16"}, edge, "z5 b16x1 ph1", R::Pixbuf, 1},
        {"tif-palette8", "many", "tiff", {"-compress", "LZW"}, {}, edge, "z5 b8x1 ph3", R::Pixbuf, 0},
        {"tif-palette4", "runs", "tiff", {"-compress", "None"}, {"-depth", "4"}, edge, "z1 b4x1 ph3", R::Pixbuf, 0},
        {"tif-1bit-none", "bw", "tiff", {"-compress", "None"}, {"-depth", "1"}, all, "z1 b1x1 ph1", R::Pixbuf, 0},
        {"tif-1bit-packbits", "bw", "tiff", {"-compress", "RLE"}, {"-depth", "1"}, all, "z32773 b1x1 ph1", R::Pixbuf, 0},
        // Fax pages are written here with libtiff: ImageMagick takes a tenth of a second for each.
        {"tif-fax3", "bw", {}, {}, {}, all, "z3 b1x1 ph0", R::Pixbuf, 0},
        {"tif-fax4", "bw", {}, {}, {}, all, "z4 b1x1 ph0", R::Pixbuf, 0},
        // GIF against gdk-pixbuf, transparent parts on white.
        // GIF against gdk-pixbuf, transparent parts on white; the table has as many bits as the
        // crop's colours need.
        {"gif-many", "many", "gif", {}, {}, edge, "g\\d", R::Pixbuf, 0},
        {"gif-runs", "runs", "gif", {}, {}, all, "g\\d", R::Pixbuf, 0},
        {"gif-two", "two", "gif", {}, {}, edge, "g1", R::Pixbuf, 0},
        // ImageMagick quantizes each transparent picture (a tenth of a second): it writes the
        // pattern opaque, and the transparent entry is marked afterwards.
        {"gif-transparent", "clear", "gif", {}, alphaOff, edge, "g\\d transparent", R::Pixbuf, 0},
        {"gif-interlaced", "many", "gif", {"-interlace", "GIF"}, {}, tall, "g\\d interlaced", R::Pixbuf, 0},
        {"gif-interlaced-transparent",
         "clear",
         "gif",
         {"-interlace", "GIF"},
         alphaOff,
         tall,
         "g\\d interlaced transparent",
         R::Pixbuf,
         0},
    };
}

QList<Fixture> makeFixtures(const QString& folder, QString& error)
{
    QList<Fixture> rows;
    QDir dir(folder);
    QStringList sourcesSaved;
    struct Job {
        QStringList args;
        QString name;
    };
    QList<Job> jobs;
    for (const Variant& v : variants()) {
        const QString sourcePath = dir.filePath("source-" + v.source + ".png");
        if (!sourcesSaved.contains(v.source)) {
            if (!sourcePicture(v.source).save(sourcePath, "PNG")) {
                error = "cannot write " + sourcePath;
                return {};
            }
            sourcesSaved << v.source;
        }
        const SizeList sizes = sizesOf(v.sizes);
        const QImage source = sourcePicture(v.source);
        QStringList args{sourcePath, "-write", "mpr:s", "+delete"};
        args << v.settings;
        for (int h : sizes.heights)
            for (int w : sizes.widths) {
                const QString size = QString("%1x%2").arg(w).arg(h);
                const QString path = dir.filePath(v.name + "-" + size + "." + extensionOf(v));
                rows.append({v.name + " " + size, path, v.expect, v.reference, v.tolerance, source.copy(0, 0, w, h)});
                if (v.name.startsWith("tif-fax")) {
                    if (!writeFax(path, rows.back().source,
                                  v.name == "tif-fax3" ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTFAX4)) {
                        error = "cannot write " + path;
                        return {};
                    }
                    continue;
                }
                if (v.coder.isEmpty()) {
                    QFile f(path);
                    if (!f.open(QIODevice::WriteOnly) || f.write(ownFile(v, rows.back().source)) < 0) {
                        error = "cannot write " + path;
                        return {};
                    }
                    continue;
                }
                args << "("
                     << "mpr:s"
                     << "-crop" << size + "+0+0"
                     << "+repage" << v.operators << "-write" << v.coder + ":" + path << ")"
                     << "+delete";
            }
        if (!v.coder.isEmpty())
            jobs.append({args << "xc:"
                              << "null:",
                         v.name});
    }
    // A few at once: each is short, and the test must stay quick on two cores.
    constexpr int kParallel = 4;
    for (int first = 0; first < jobs.size(); first += kParallel) {
        QList<QProcess*> running;
        for (int i = first; i < std::min<int>(first + kParallel, jobs.size()); ++i) {
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start("/usr/bin/convert", jobs[i].args);
            running << p;
        }
        for (int i = 0; i < running.size(); ++i) {
            QProcess* p = running[i];
            const bool ok = p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
            if (!ok && error.isEmpty())
                error = "ImageMagick failed on " + jobs[first + i].name + ": " + QString::fromLocal8Bit(p->readAll());
            delete p;
        }
    }
    for (const Fixture& f : rows)
        if (f.row.startsWith("gif-") && f.row.contains("transparent") && !markTransparent(f.path, f.source.color(0)))
            error = "cannot mark the transparent colour in " + f.path;
    return error.isEmpty() ? rows : QList<Fixture>{};
}

QString describe(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    const QByteArray d = f.read(1 << 16);
    auto u8 = [&](int at) { return at < d.size() ? int(uchar(d[at])) : 0; };
    auto u16 = [&](int at) { return u8(at) | u8(at + 1) << 8; };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (d.startsWith("BM")) {
        const quint32 header = u32(14);
        if (header == 12)
            return QString("h12 b%1").arg(u16(24));
        QString s = QString("h%1 b%2 c%3").arg(header).arg(u16(28)).arg(u32(30));
        if (u32(30) == 3)
            s += QString(" %1").arg(u32(54), 0, 16);
        return s;
    }
    if (u8(0) == 0x0A && d.size() >= 128)
        return QString("b%1x%2").arg(u8(3)).arg(u8(65));
    if (path.endsWith(".tga"))
        return QString("t%1 b%2 %3").arg(u8(2)).arg(u8(16)).arg(u8(17) & 0x20 ? "top" : "bottom");
    if (d.startsWith("\x89PNG")) {
        QString s = QString("d%1 c%2").arg(u8(24)).arg(u8(25));
        if (u8(28))
            s += " interlaced";
        if (d.contains("tRNS"))
            s += " trns";
        return s;
    }
    if (d.startsWith("GIF8")) {
        // The first image's flags, after the global table and any extensions.
        int at = 13 + ((u8(10) & 0x80) ? 3 << ((u8(10) & 7) + 1) : 0);
        bool transparent = false;
        while (at < d.size() && u8(at) == 0x21) {
            if (u8(at + 1) == 0xF9 && (u8(at + 3) & 1))
                transparent = true;
            at += 2;
            while (at < d.size() && u8(at))
                at += u8(at) + 1;
            ++at;
        }
        QString s = QString("g%1").arg((u8(10) & 0x80) ? (u8(10) & 7) + 1 : 0);
        if (u8(at) == 0x2C && (u8(at + 9) & 0x40))
            s += " interlaced";
        if (transparent)
            s += " transparent";
        return s;
    }
    TIFFSetWarningHandler(nullptr);
    if (TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r")) {
        uint16_t compression = 1, bits = 1, samples = 1, planar = 1, photometric = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        const QString s = QString("z%1 b%2x%3 ph%4%5%6")
                              .arg(compression)
                              .arg(bits)
                              .arg(samples)
                              .arg(photometric)
                              .arg(planar == 2 ? " planar" : "")
                              .arg(TIFFIsTiled(tif) ? " tiled" : "");
        TIFFClose(tif);
        return s;
    }
    return "unknown";
}

} // namespace differential
