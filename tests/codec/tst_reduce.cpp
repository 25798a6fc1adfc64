// Reduced decodes for a fit box: each reader that reduces as its rows come must give what a
// box filter over its own full decode gives, at the size that still covers the box.
#include "Helpers.h"

#include "codec/Codec.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <gif_lib.h>
#include <png.h>

using namespace codec;

namespace {

// n x n block averages of the full picture, the last partial blocks averaging what they have.
QImage boxFilter(const QImage& full, int n)
{
    const int w = (full.width() + n - 1) / n, h = (full.height() + n - 1) / n;
    QImage out(w, h, QImage::Format_RGB32);
    for (int oy = 0; oy < h; ++oy)
        for (int ox = 0; ox < w; ++ox) {
            int r = 0, g = 0, b = 0, count = 0;
            for (int y = oy * n; y < std::min(full.height(), (oy + 1) * n); ++y)
                for (int x = ox * n; x < std::min(full.width(), (ox + 1) * n); ++x, ++count) {
                    const QRgb c = full.pixel(x, y);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            out.setPixel(ox, oy, qRgb((r + count / 2) / count, (g + count / 2) / count, (b + count / 2) / count));
        }
    return out;
}

void patch(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(at));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The picture written by ImageMagick with these options, from a PNG of it.
bool convertedBy(const QStringList& options, const Bitmap& src, const QString& path)
{
    const QString png = path + ".png";
    if (writepngfile(QFile::encodeName(png).constData(), src.bits, false, false, src) != kOk)
        return false;
    QProcess im;
    im.start("convert", QStringList{png} + options + QStringList{path});
    return im.waitForFinished(30000) && im.exitCode() == 0;
}

// A bottom-up BMP of RLE8 (8-bit pictures) or RLE4 (4-bit) data: runs of equal indices, and in
// the middle of the picture an early end of line, a delta over two rows and an early end of the
// bitmap a few rows before the top, so that skipped pixels are part of every reduced block.
bool writeRle(const Bitmap& src, const QString& path)
{
    const bool four = src.bits == 4;
    if (src.bits != 4 && src.bits != 8)
        return false;
    const auto index = [&](int x, int y) {
        const std::uint8_t* row = src.row(y);
        return four ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : row[x];
    };
    QByteArray data;
    const auto put = [&](int a, int b) { data.append(char(a)).append(char(b)); };
    const int h = src.height, w = src.width;
    for (int fy = 0; fy < h; ++fy) {
        if (fy == h - 3) {
            put(0, 1); // the last rows skipped
            break;
        }
        const int stop = fy == h / 2 ? w / 3 : w; // this row ends early
        for (int x = 0; x < stop;) {
            if (fy == h / 3 && x == w / 2) { // down two rows and right a little
                put(0, 2);
                put(std::min(3, w - 1 - x), 2);
                x += std::min(3, w - 1 - x);
                fy += 2;
                continue;
            }
            int n = 1;
            while (x + n < stop && n < 255 && index(x + n, h - 1 - fy) == index(x, h - 1 - fy) &&
                   !(fy == h / 3 && x + n == w / 2))
                ++n;
            const int c = index(x, h - 1 - fy);
            put(n, four ? (c << 4 | c) : c);
            x += n;
        }
        put(0, 0);
    }
    if (data.size() < 2 || data.right(2) != QByteArray("\0\1", 2))
        put(0, 1);
    const int colours = 1 << src.bits;
    QByteArray file(14 + 40 + 4 * colours, '\0');
    const auto put32 = [&](int at, std::uint32_t v) { qToLittleEndian(v, file.data() + at); };
    const auto put16 = [&](int at, std::uint16_t v) { qToLittleEndian(v, file.data() + at); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, std::uint32_t(file.size() + data.size()));
    put32(10, std::uint32_t(file.size()));
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    put16(26, 1);
    put16(28, std::uint16_t(src.bits));
    put32(30, four ? 2 : 1);
    put32(34, std::uint32_t(data.size()));
    put32(46, std::uint32_t(colours));
    for (int i = 0; i < colours && i < int(src.palette.size()); ++i) {
        const std::uint32_t c = src.palette[std::size_t(i)];
        file[54 + 4 * i] = char(c & 0xFF);
        file[55 + 4 * i] = char((c >> 8) & 0xFF);
        file[56 + 4 * i] = char((c >> 16) & 0xFF);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(file + data) == file.size() + data.size();
}

// Writes the picture as the format and layout named; false when that cannot be made here.
bool writeFixture(const QString& format, const QString& layout, const Bitmap& src, const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (format == "png")
        return writepngfile(p.constData(), src.bits, layout == "interlaced", false, src) == kOk;
    if (format == "pcx")
        return writepcxfile(p.constData(), src.bits, false, src) == kOk;
    if (format == "bmp") {
        if (writebmpfile(p.constData(), src.bits, false, src) != kOk)
            return false;
        if (layout == "top-down") { // a negative height: rows stored top first
            const qint32 height = -src.height;
            patch(path, 22, QByteArray(reinterpret_cast<const char*>(&height), 4));
        }
        return true;
    }
    if (format == "rle") // bmp with RLE8 or RLE4 data of our own making
        return writeRle(src, path);
    if (format == "gif") {
        if (layout.isEmpty())
            return writegiffile(p.constData(), 8, false, src) == kOk;
        return convertedBy({"-interlace", "GIF"}, src, path);
    }
    if (format == "tga") {
        if (writetgafile(p.constData(), src.bits, false, src) != kOk)
            return false;
        if (layout == "bottom-up")
            patch(path, 17, QByteArray(1, '\0'));
        return true;
    }
    if (format == "tiff") {
        if (layout == "strips")
            return writetiffile(p.constData(), 5, src.bits, false, false, src) == kOk;
        // The other layouts from ImageMagick; those that libtiff reads only through its RGBA
        // conversion as well.
        const QHash<QString, QStringList> options = {
            {"tiles", {"-compress", "lzw", "-define", "tiff:tile-geometry=16x16"}},
            {"jpeg", {"-type", "TrueColor", "-compress", "jpeg", "-define", "tiff:rows-per-strip=8"}},
            {"jpeg tiles", {"-type", "TrueColor", "-compress", "jpeg", "-define", "tiff:tile-geometry=16x16"}},
            {"planar", {"-type", "TrueColor", "-interlace", "plane", "-compress", "lzw"}},
            {"16-bit", {"-depth", "16", "-compress", "zip", "-define", "tiff:rows-per-strip=5"}},
            {"cmyk", {"-colorspace", "cmyk", "-compress", "lzw"}},
            {"cmyk 16-bit", {"-colorspace", "cmyk", "-depth", "16"}},
            {"bottom-left", {"-type", "TrueColor", "-orient", "bottom-left", "-define", "tiff:rows-per-strip=7"}},
            {"bottom-right tiles",
             {"-type", "TrueColor", "-orient", "bottom-right", "-define", "tiff:tile-geometry=16x16"}},
        };
        if (layout == "jpeg ycbcr") { // subsampled YCbCr, as libtiff's own tool writes it
            if (!convertedBy({"-type", "TrueColor"}, src, path + ".rgb.tif"))
                return false;
            QProcess tiffcp;
            tiffcp.start("tiffcp", {"-c", "jpeg", "-r", "16", path + ".rgb.tif", path});
            return tiffcp.waitForFinished(30000) && tiffcp.exitCode() == 0;
        }
        return options.contains(layout) && convertedBy(options[layout], src, path);
    }
    return false;
}

Status readAny(const QString& format, const QString& path, Bitmap& out, const ReadContext* ctx)
{
    const QByteArray p = QFile::encodeName(path);
    if (format == "png")
        return readpngfile(p.constData(), 0, false, out, ctx);
    if (format == "pcx")
        return readpcxfile(p.constData(), 0, false, out, ctx);
    if (format == "bmp" || format == "rle")
        return readbmpfile(p.constData(), 0, false, out, ctx);
    if (format == "gif")
        return readgiffile(p.constData(), 0, false, out, ctx);
    if (format == "tga")
        return readtgafile(p.constData(), 0, false, out, ctx);
    return readtiffile(p.constData(), 0, false, 0, out, ctx);
}

} // namespace

class TestReduce : public QObject {
    Q_OBJECT
private slots:
    void reducedEqualsBoxFilteredFull_data();
    void reducedEqualsBoxFilteredFull();
    void cutFileKeepsItsStatus();
    void pixelLimitIsOnTheHeldPicture();
    void gifFrameOfSeveralImagesIsComposedFirst();
    void gifScreenThatPaintsNothingIsReduced_data();
    void gifScreenThatPaintsNothingIsReduced();
};

void TestReduce::reducedEqualsBoxFilteredFull_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("boxHeight");
    QTest::addColumn<int>("factor"); // 1: the full picture, unreduced

    struct Size {
        int w, h, bw, bh, n;
    };
    // Odd sizes, factors 2, 3 and 7, a box wider than tall, and a box larger than the picture.
    const Size sizes[] = {
        {64, 48, 32, 24, 2}, {101, 77, 34, 26, 3}, {101, 77, 15, 3, 7}, {37, 23, 1, 12, 2}, {37, 23, 400, 300, 1}};
    const std::vector<int> all = {1, 8, 24}, indexed = {1, 8};
    const struct {
        const char* format;
        const char* layout;
        std::vector<int> bits;
    } kinds[] = {{"png", "", all},
                 {"png", "interlaced", all},
                 {"pcx", "", all},
                 {"bmp", "bottom-up", all},
                 {"bmp", "top-down", all},
                 {"rle", "RLE8", {8}},
                 {"rle", "RLE4", {4}},
                 {"gif", "", indexed},
                 {"gif", "interlaced", indexed},
                 {"tga", "top-down", all},
                 {"tga", "bottom-up", all},
                 {"tiff", "strips", all},
                 {"tiff", "tiles", all},
                 {"tiff", "jpeg", {24}},
                 {"tiff", "jpeg tiles", {24}},
                 {"tiff", "jpeg ycbcr", {24}},
                 {"tiff", "planar", {24}},
                 {"tiff", "16-bit", {8, 24}},
                 {"tiff", "cmyk", {24}},
                 {"tiff", "cmyk 16-bit", {24}},
                 {"tiff", "bottom-left", {24}},
                 {"tiff", "bottom-right tiles", {24}}};
    for (const auto& k : kinds)
        for (const int bits : k.bits)
            for (const Size& s : sizes)
                QTest::addRow("%s %s %d-bit %dx%d in %dx%d", k.format, k.layout, bits, s.w, s.h, s.bw, s.bh)
                    << QString(k.format) << QString(k.layout) << bits << s.w << s.h << s.bw << s.bh << s.n;
}

void TestReduce::reducedEqualsBoxFilteredFull()
{
    QFETCH(QString, format);
    QFETCH(QString, layout);
    QFETCH(int, bits);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, boxWidth);
    QFETCH(int, boxHeight);
    QFETCH(int, factor);
    QTemporaryDir dir;
    const QString path = dir.filePath("pic." + QString(format == "rle" ? "bmp" : format));
    const Bitmap src = bits == 24 ? testing::gradient(width, height) : testing::indexed(width, height, bits);
    QVERIFY(writeFixture(format, layout, src, path));

    Bitmap full, reduced;
    QCOMPARE(readAny(format, path, full, nullptr), Status(kOk));
    QCOMPARE(full.fullWidth, 0);
    ReadContext box;
    box.fitWidth = boxWidth;
    box.fitHeight = boxHeight;
    QCOMPARE(readAny(format, path, reduced, &box), Status(kOk));
    QVERIFY(!reduced.truncated);
    if (factor == 1) {
        QCOMPARE(reduced.fullWidth, 0);
        QCOMPARE(reduced.bits, full.bits);
        QCOMPARE(testing::maxDifference(testing::toImage(reduced), testing::toImage(full)), 0);
        return;
    }
    QCOMPARE(reduced.fullWidth, width);
    QCOMPARE(reduced.fullHeight, height);
    QCOMPARE(reduced.bits, 24);
    QCOMPARE(reduced.width, (width + factor - 1) / factor);
    QCOMPARE(reduced.height, (height + factor - 1) / factor);
    QVERIFY(reduced.width >= boxWidth && reduced.height >= boxHeight);
    const int difference = testing::maxDifference(testing::toImage(reduced), boxFilter(testing::toImage(full), factor));
    QVERIFY2(difference >= 0 && difference <= 1, qPrintable(QString::number(difference)));
}

// A file cut inside its pixels fails or flags itself the same way whether reduced or not.
void TestReduce::cutFileKeepsItsStatus()
{
    QTemporaryDir dir;
    const Bitmap src = testing::gradient(120, 90);
    for (const QString format : {"png", "pcx", "bmp", "tga", "tiff"}) {
        const QString path = dir.filePath("cut." + format);
        QVERIFY(writeFixture(format, "strips", src, path));
        QFile f(path);
        QVERIFY(f.resize(f.size() * 2 / 3));
        Bitmap full, reduced;
        ReadContext box;
        box.fitWidth = 40;
        box.fitHeight = 30;
        const Status fullStatus = readAny(format, path, full, nullptr);
        QCOMPARE(readAny(format, path, reduced, &box), fullStatus);
        QCOMPARE(reduced.truncated, full.truncated);
    }
}

// A PNG beyond the pixel limit is refused at full size, yet read for a fit box, since only the
// reduced picture is ever held.
void TestReduce::pixelLimitIsOnTheHeldPicture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.png");
    const int w = 65535, h = 4097; // one row of pixels more than kMaxPixels allows
    QVERIFY(std::int64_t(w) * h > kMaxPixels);
    {
        FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
        QVERIFY(f);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row((w + 7) / 8, 0xF0); // four white pixels, four black
        for (int y = 0; y < h; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    const QByteArray p = QFile::encodeName(path);
    Bitmap full, reduced;
    QCOMPARE(readpngfile(p.constData(), 0, false, full, nullptr), Status(kTooLarge));
    ReadContext box;
    box.fitWidth = 820; // 80 times smaller: blocks of whole bands
    box.fitHeight = 52;
    QCOMPARE(readpngfile(p.constData(), 0, false, reduced, &box), Status(kOk));
    QCOMPARE(reduced.fullWidth, w);
    QCOMPARE(reduced.fullHeight, h);
    QCOMPARE(reduced.width, 820);
    QCOMPARE(reduced.height, 52);
    // Blocks of whole four-pixel bands average to mid gray.
    QCOMPARE(int(reduced.row(10)[3 * 10]), 128);
}

// A GIF87a screen that one image fills and a second, smaller one paints over (no control
// blocks: both make the first frame). Only a frame of one image is reduced as it comes; this one
// is composed at full size, both images in it.
void TestReduce::gifFrameOfSeveralImagesIsComposedFirst()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("two.gif");
    int err = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
    QVERIFY(gif);
    GifColorType colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    QCOMPARE(EGifPutScreenDesc(gif, 60, 40, 2, 0, map), GIF_OK);
    std::vector<GifPixelType> row(60);
    QCOMPARE(EGifPutImageDesc(gif, 0, 0, 60, 40, false, nullptr), GIF_OK);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x)
            row[x] = GifPixelType((x / 5 + y / 5) % 2);
        QCOMPARE(EGifPutLine(gif, row.data(), 60), GIF_OK);
    }
    QCOMPARE(EGifPutImageDesc(gif, 20, 10, 20, 20, false, nullptr), GIF_OK);
    for (int y = 0; y < 20; ++y) {
        std::fill_n(row.begin(), 20, GifPixelType(y < 10 ? 2 : 3));
        QCOMPARE(EGifPutLine(gif, row.data(), 20), GIF_OK);
    }
    QCOMPARE(EGifCloseFile(gif, &err), GIF_OK);
    GifFreeMapObject(map);
    const QByteArray p = QFile::encodeName(path);
    Bitmap full, reduced;
    QCOMPARE(readgiffile(p.constData(), 0, false, full, nullptr), Status(kOk));
    ReadContext box;
    box.fitWidth = 20;
    box.fitHeight = 13;
    QCOMPARE(readgiffile(p.constData(), 0, false, reduced, &box), Status(kOk));
    QCOMPARE(reduced.width, 60);
    QCOMPARE(reduced.fullWidth, 0);
    QCOMPARE(testing::maxDifference(testing::toImage(reduced), testing::toImage(full)), 0);
    QCOMPARE(testing::toImage(reduced).pixel(30, 12), qRgb(255, 0, 0)); // the second image is there
}

// A screen whose first frame paints nothing (no image, a descriptor cut off, an image without
// area) is one colour at any size: reduced at once, it is what the full read shows, at the
// reduced size, truncated alike.
void TestReduce::gifScreenThatPaintsNothingIsReduced_data()
{
    QTest::addColumn<QByteArray>("records"); // what follows a 4000 x 3000 screen with a 2-colour table
    QTest::addColumn<bool>("cut");
    const QByteArray control("\x21\xF9\x04\x01\x00\x00\x01\x00", 8); // transparent index 1
    QTest::newRow("no image") << QByteArray("\x3B") << false;
    QTest::newRow("no image, control block") << control + "\x3B" << false;
    QTest::newRow("descriptor cut") << QByteArray("\x2C\x00\x00\x00") << true;
    QTest::newRow("descriptor cut, transparent") << control + QByteArray("\x2C\x00\x00\x00") << true;
    QTest::newRow("image without area") << QByteArray("\x2C\x00\x00\x00\x00\x00\x00\x05\x00\x00\x02\x00\x3B", 13)
                                        << false;
}

void TestReduce::gifScreenThatPaintsNothingIsReduced()
{
    QFETCH(QByteArray, records);
    QFETCH(bool, cut);
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.gif");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4000 x 3000, a global table of two colours (red, blue), background index 1.
    f.write(QByteArray("GIF89a\xA0\x0F\xB8\x0B\x80\x01\x00\xFF\x00\x00\x00\x00\xFF", 19) + records);
    f.close();
    const QByteArray p = QFile::encodeName(path);
    ReadContext ctx;
    ctx.background = 0xFF336699;
    Bitmap full, reduced;
    QCOMPARE(readgiffile(p.constData(), 0, false, full, &ctx), Status(kOk));
    ctx.fitWidth = 400;
    ctx.fitHeight = 300;
    QCOMPARE(readgiffile(p.constData(), 0, false, reduced, &ctx), Status(kOk));
    QCOMPARE(full.width, 4000);
    QCOMPARE(reduced.width, 400);
    QCOMPARE(reduced.height, 300);
    QCOMPARE(reduced.fullWidth, 4000);
    QCOMPARE(reduced.truncated, cut);
    QCOMPARE(full.truncated, cut);
    const QImage fullImage = testing::toImage(full), reducedImage = testing::toImage(reduced);
    QCOMPARE(fullImage.pixel(1234, 2345), fullImage.pixel(0, 0));
    QCOMPARE(testing::maxDifference(reducedImage, boxFilter(fullImage, 10)), 0);
}

QTEST_GUILESS_MAIN(TestReduce)
#include "tst_reduce.moc"
