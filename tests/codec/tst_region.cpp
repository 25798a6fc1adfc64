// Region reads of pictures too large to hold: each equals the crop of the full decode, a tiled
// TIFF reads only the tiles under the region, and a picture the full read refuses still gives
// its regions.
#include "Helpers.h"

#include "codec/Codec.h"
#include "codec/JpegParallel.h"
#include "codec/PngFast.h"
#include "codec/Region.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

using namespace codec;

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The picture in the layout named, from our writers and libtiff's and ImageMagick's tools.
bool writeFixture(const QString& layout, const Bitmap& src, const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (layout == "png")
        return writepngfile(p.constData(), src.bits, false, false, src) == kOk;
    const QString strips = path + ".strips.tif";
    if (writetiffile(QFile::encodeName(strips).constData(), 5, src.bits, false, false, src) != kOk)
        return false;
    if (layout == "tiff strips")
        return QFile::rename(strips, path);
    if (layout == "tiff tiles")
        return run("tiffcp", {"-t", "-w", "16", "-l", "16", strips, path});
    if (layout == "tiff jpeg tiles") // libtiff's RGBA conversion, tile by tile
        return run("tiffcp", {"-t", "-w", "16", "-l", "16", "-c", "jpeg", strips, path});
    if (layout == "tiff cmyk 16-bit tiles")
        return run("convert",
                   {strips, "-colorspace", "cmyk", "-depth", "16", "-define", "tiff:tile-geometry=16x16", path});
    if (layout == "tiff turned") // stored bottom first, right to left
        return run("convert", {strips, "-orient", "bottom-right", "-define", "tiff:rows-per-strip=5", path});
    if (layout == "jpeg 4:2:0")
        return run("convert", {strips, "-quality", "90", "-sampling-factor", "2x2", path});
    if (layout == "jpeg 4:4:4")
        return run("convert", {strips, "-quality", "90", "-sampling-factor", "1x1", path});
    if (layout == "jpeg 4:2:2 progressive")
        return run("convert", {strips, "-sampling-factor", "2x1", "-interlace", "jpeg", path});
    if (layout == "jpeg gray")
        return run("convert", {strips, "-colorspace", "gray", path});
    if (layout == "jpeg cmyk")
        return run("convert", {strips, "-colorspace", "cmyk", path});
    if (layout == "jpeg cmyk with a profile")
        return run("convert", {strips, "-colorspace", "cmyk", "-profile",
                               "/usr/share/color/icc/ghostscript/default_cmyk.icc", path});
    if (layout == "jpeg gray with a profile")
        return run("convert", {strips, "-colorspace", "gray", "-profile",
                               "/usr/share/color/icc/ghostscript/default_gray.icc", path});
    if (layout == "jpeg with a profile")
        return run("convert", {strips, "-profile", "/usr/share/color/icc/colord/AdobeRGB1998.icc", path});
    if (layout == "jpeg cut") { // ends in its fourth row of iMCUs
        if (!run("convert", {strips, "-sampling-factor", "2x2", path}))
            return false;
        QFile f(path);
        return f.resize(f.size() * 55 / 100);
    }
    return false;
}

// Reads the whole picture as the viewer would, in the reader of its kind.
Status readWhole(const QString& layout, const QByteArray& path, Bitmap& full, const ReadContext* ctx)
{
    if (layout == "png")
        return readpngfile(path.constData(), 24, false, full, ctx);
    if (layout.startsWith("jpeg"))
        return readjpgfile(path.constData(), 24, false, full, ctx);
    return readtiffile(path.constData(), 24, false, 0, full, ctx);
}

// A gray baseline JPEG of a texture that repeats every 56 pixels (7 blocks) both ways, so that
// any part of it equals the same part of a smaller one.
bool writeBlocks(const QString& path, int w, int h, bool progressive = false)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 50, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline) % 56;
        for (int x = 0; x < w; ++x)
            row[x] = JSAMPLE((x % 56 * 37 + y * 11 + (x % 56) * y % 23 * 5) % 256);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

QImage crop(const QImage& full, const Area& a) { return full.copy(a.x, a.y, a.width, a.height); }

} // namespace

Q_DECLARE_METATYPE(codec::Area)

class TestRegion : public QObject {
    Q_OBJECT
private slots:
    void regionEqualsTheCrop_data();
    void regionEqualsTheCrop();
    void tiledPageReadsOnlyTheTilesUnderTheRegion();
    void pictureBeyondThePixelLimitGivesRegions();
    void jpegRegionStandsUpright();
    void jpegBeyondThePixelLimitOpensFittedAndGivesRegions();
    void progressiveJpegTooLargeToBufferIsRefused();
    void whatCannotBeCroppedSaysSo();
    void pngPartsBeginAtSeekPoints_data();
    void pngPartsBeginAtSeekPoints();
};

void TestRegion::regionEqualsTheCrop_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("bits");
    QTest::addColumn<Area>("area");
    QTest::addColumn<Area>("clipped");
    const struct {
        const char* name;
        Area area, clipped;
    } areas[] = {{"inside", {37, 21, 30, 17}, {37, 21, 30, 17}},
                 {"a corner", {0, 0, 5, 3}, {0, 0, 5, 3}},
                 {"rows of blocks down", {19, 50, 41, 21}, {19, 50, 41, 21}},
                 {"past the bottom right", {90, 60, 50, 50}, {90, 60, 11, 17}},
                 {"from before the top left", {-10, -4, 20, 10}, {0, 0, 10, 6}}};
    for (const char* layout :
         {"png", "tiff strips", "tiff tiles", "tiff jpeg tiles", "tiff cmyk 16-bit tiles", "tiff turned", "jpeg 4:2:0",
          "jpeg 4:4:4", "jpeg 4:2:2 progressive", "jpeg gray", "jpeg cmyk", "jpeg with a profile",
          "jpeg cmyk with a profile", "jpeg gray with a profile", "jpeg cut"})
        for (const int bits : {1, 8, 24}) {
            if ((QString(layout).contains("jpeg") || QString(layout).contains("cmyk")) && bits != 24)
                continue;
            for (const auto& a : areas)
                QTest::addRow("%s %d-bit %s", layout, bits, a.name) << QString(layout) << bits << a.area << a.clipped;
        }
}

void TestRegion::regionEqualsTheCrop()
{
    QFETCH(QString, layout);
    QFETCH(int, bits);
    QFETCH(Area, area);
    QFETCH(Area, clipped);
    QTemporaryDir dir;
    const QString path = dir.filePath(layout.startsWith("png")    ? "pic.png"
                                      : layout.startsWith("jpeg") ? "pic.jpg"
                                                                  : "pic.tif");
    const Bitmap src = bits == 24 ? testing::gradient(101, 77) : testing::indexed(101, 77, bits);
    QVERIFY(writeFixture(layout, src, path));
    const QByteArray p = QFile::encodeName(path);
    ReadContext ctx;
    ctx.background = 0xFF204060;
    Bitmap full, part;
    QCOMPARE(readWhole(layout, p, full, &ctx), Status(kOk));
    QCOMPARE(full.truncated, layout == "jpeg cut");
    QCOMPARE(readregion(p.constData(), 0, area, part, &ctx), Status(kOk));
    QCOMPARE(area.x, clipped.x);
    QCOMPARE(area.y, clipped.y);
    QCOMPARE(area.width, clipped.width);
    QCOMPARE(area.height, clipped.height);
    QCOMPARE(part.width, clipped.width);
    QCOMPARE(part.height, clipped.height);
    QCOMPARE(testing::maxDifference(testing::toImage(part), crop(testing::toImage(full), clipped)), 0);
}

// Every EXIF orientation: the upright picture's part maps to the stored one and is turned as the
// full read turns the whole.
void TestRegion::jpegRegionStandsUpright()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.jpg");
    QVERIFY(writeFixture("jpeg 4:2:0", testing::gradient(101, 77), plain));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString path = dir.filePath(QString("o%1.jpg").arg(orientation));
        QVERIFY(QFile::copy(plain, path));
        QVERIFY(run("exiftool", {"-q", "-overwrite_original", QString("-Orientation#=%1").arg(orientation), path}));
        const QByteArray p = QFile::encodeName(path);
        Bitmap full;
        QCOMPARE(readjpgfile(p.constData(), 24, false, full, nullptr), Status(kOk));
        QCOMPARE(full.width, orientation >= 5 ? 77 : 101);
        for (Area area : {Area{13, 9, 31, 17}, Area{0, 0, 9, 40}, Area{full.width - 20, full.height - 11, 20, 11}}) {
            const Area asked = area;
            Bitmap part;
            QCOMPARE(readregion(p.constData(), 0, area, part, nullptr), Status(kOk));
            QCOMPARE(area.width, asked.width);
            QCOMPARE(area.height, asked.height);
            QVERIFY2(testing::maxDifference(testing::toImage(part), crop(testing::toImage(full), asked)) == 0,
                     qPrintable(QString("orientation %1 at %2,%3").arg(orientation).arg(asked.x).arg(asked.y)));
        }
    }
}

// 20000 x 14000 (280 megapixels): refused whole, it opens reduced into a box on the parallel
// path with its real size recorded, and its parts at full size equal the same parts of a small
// picture of the same pattern; a read stopped by its flag gives no picture.
void TestRegion::jpegBeyondThePixelLimitOpensFittedAndGivesRegions()
{
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.jpg"), small = dir.filePath("small.jpg");
    QVERIFY(writeBlocks(huge, 20000, 14000));
    QVERIFY(writeBlocks(small, 560, 560));
    QVERIFY(needsRegionReads(20000, 14000));
    const QByteArray p = QFile::encodeName(huge);
    Bitmap none, reduced, reference;
    QCOMPARE(readjpgfile(p.constData(), 24, false, none, nullptr), Status(kTooLarge));
    ReadContext fit;
    fit.fitWidth = 1920;
    fit.fitHeight = 1080;
    const std::uint64_t parallel = detail::ParallelJpeg::completed();
    QCOMPARE(readjpgfile(p.constData(), 24, false, reduced, &fit), Status(kOk));
    QCOMPARE(detail::ParallelJpeg::completed(), parallel + 1);
    QCOMPARE(reduced.width, 2500); // 1/8, the first scale to cover the box
    QCOMPARE(reduced.height, 1750);
    QCOMPARE(reduced.fullWidth, 20000);
    QCOMPARE(reduced.fullHeight, 14000);
    detail::ParallelJpeg::setEnabled(false);
    Bitmap serial;
    QCOMPARE(readjpgfile(p.constData(), 24, false, serial, &fit), Status(kOk));
    detail::ParallelJpeg::setEnabled(true);
    QCOMPARE(testing::maxDifference(testing::toImage(serial), testing::toImage(reduced)), 0);

    QCOMPARE(readjpgfile(QFile::encodeName(small).constData(), 24, false, reference, nullptr), Status(kOk));
    for (const Area asked : {Area{10013, 7001, 300, 200}, Area{19800, 13900, 150, 90}}) {
        Area area = asked;
        Bitmap part;
        QCOMPARE(readregion(p.constData(), 0, area, part, nullptr), Status(kOk));
        QCOMPARE(part.width, asked.width);
        const Area same{asked.x % 56 + 56, asked.y % 56 + 56, asked.width, asked.height};
        QCOMPARE(testing::maxDifference(testing::toImage(part), crop(testing::toImage(reference), same)), 0);
    }
    const std::atomic<bool> stop{true};
    Area area{100, 13000, 50, 50};
    QCOMPARE(readregion(p.constData(), 0, area, none, nullptr, &stop), Status(kUnknownError));
    QVERIFY(none.empty());
}

// A progressive file keeps every coefficient until its last scan: one of 65000 x 65000 would
// take 8 GB before its first row, reduced or not, and is refused before it takes them.
void TestRegion::progressiveJpegTooLargeToBufferIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deep.jpg");
    QVERIFY(writeBlocks(path, 64, 64, true));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype sof = bytes.indexOf("\xff\xc2");
    QVERIFY(sof > 0);
    for (const int at : {5, 7}) { // the height, then the width
        bytes[sof + at] = char(65000 >> 8);
        bytes[sof + at + 1] = char(65000 & 0xFF);
    }
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    const QByteArray p = QFile::encodeName(path);
    ReadContext fit;
    fit.fitWidth = 1000;
    fit.fitHeight = 1000;
    Bitmap pic;
    QCOMPARE(readjpgfile(p.constData(), 24, false, pic, &fit), Status(kTooLarge));
    Area area{0, 0, 10, 10};
    QCOMPARE(readregion(p.constData(), 0, area, pic, nullptr), Status(kTooLarge));
}

// 160 x 160 in 16 x 16 tiles: a 20 x 20 region across four tiles reads those four.
void TestRegion::tiledPageReadsOnlyTheTilesUnderTheRegion()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tiles.tif");
    QVERIFY(writeFixture("tiff tiles", testing::gradient(160, 160), path));
    const QByteArray p = QFile::encodeName(path);
    Bitmap full, part;
    std::uint64_t before = detail::tiffTilesRead();
    QCOMPARE(readtiffile(p.constData(), 24, false, 0, full, nullptr), Status(kOk));
    QCOMPARE(detail::tiffTilesRead() - before, std::uint64_t(100));
    for (const auto& [area, tiles] : {std::pair{Area{40, 40, 20, 20}, 4}, std::pair{Area{48, 48, 16, 16}, 1},
                                      std::pair{Area{0, 150, 160, 10}, 10}}) {
        Area a = area;
        before = detail::tiffTilesRead();
        QCOMPARE(readregion(p.constData(), 0, a, part, nullptr), Status(kOk));
        QCOMPARE(detail::tiffTilesRead() - before, std::uint64_t(tiles));
        QCOMPARE(testing::maxDifference(testing::toImage(part), crop(testing::toImage(full), a)), 0);
    }
}

// A PNG and a tiled TIFF beyond the pixel limit, refused whole, read in parts; a read stopped by
// its flag gives no picture.
void TestRegion::pictureBeyondThePixelLimitGivesRegions()
{
    QTemporaryDir dir;
    const int w = 65535, h = 4097;
    QVERIFY(needsRegionReads(w, h));
    QVERIFY(!needsRegionReads(8000, 8000));
    const QString png = dir.filePath("wide.png"), tif = dir.filePath("wide.tif");
    {
        FILE* f = std::fopen(QFile::encodeName(png).constData(), "wb");
        QVERIFY(f);
        png_structp wr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(wr);
        png_init_io(wr, f);
        png_set_IHDR(wr, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(wr, info);
        std::vector<png_byte> row((w + 7) / 8);
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), png_byte(y % 2 ? 0xF0 : 0x0F)); // bands of four, shifted every row
            png_write_row(wr, row.data());
        }
        png_write_end(wr, nullptr);
        png_destroy_write_struct(&wr, &info);
        std::fclose(f);
    }
    {
        TIFF* t = TIFFOpen(QFile::encodeName(tif).constData(), "w");
        QVERIFY(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
        std::vector<std::uint8_t> tile(256 / 8 * 256);
        for (int r = 0; r < 256; ++r)
            std::fill_n(tile.begin() + r * 32, 32, std::uint8_t(r % 2 ? 0xF0 : 0x0F)); // tiles start on even rows
        for (int y = 0; y < h; y += 256)
            for (int x = 0; x < w; x += 256)
                QVERIFY(TIFFWriteTile(t, tile.data(), std::uint32_t(x), std::uint32_t(y), 0, 0) > 0);
        TIFFClose(t);
    }
    for (const QString& path : {png, tif}) {
        const QByteArray p = QFile::encodeName(path);
        Bitmap full, part;
        QCOMPARE(path == png ? readpngfile(p.constData(), 0, false, full, nullptr)
                             : readtiffile(p.constData(), 0, false, 0, full, nullptr),
                 Status(kTooLarge));
        Area area{w - 10, h - 3, 10, 3};
        QCOMPARE(readregion(p.constData(), 0, area, part, nullptr), Status(kOk));
        QCOMPARE(part.width, 10);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool white = ((area.y + y) % 2 ? 0xF0 : 0x0F) >> (7 - (area.x + x) % 8) & 1;
                QCOMPARE(int(part.row(y)[3 * x]), white ? 255 : 0);
            }
        const std::atomic<bool> stop{true};
        Bitmap none;
        QCOMPARE(readregion(p.constData(), 0, area, none, nullptr, &stop), Status(kUnknownError));
        QVERIFY(none.empty());
    }
}

void TestRegion::whatCannotBeCroppedSaysSo()
{
    QTemporaryDir dir;
    const Bitmap src = testing::gradient(40, 30);
    const QString interlaced = dir.filePath("i.png"), bmp = dir.filePath("b.bmp");
    QCOMPARE(writepngfile(QFile::encodeName(interlaced).constData(), 24, true, false, src), Status(kOk));
    QCOMPARE(writebmpfile(QFile::encodeName(bmp).constData(), 24, false, src), Status(kOk));
    Area area{0, 0, 10, 10};
    Bitmap part;
    QCOMPARE(readregion(QFile::encodeName(interlaced).constData(), 0, area, part), Status(kUnsupportedCompression));
    QCOMPARE(readregion(QFile::encodeName(bmp).constData(), 0, area, part), Status(kNotRecognized));
    QCOMPARE(readregion(QFile::encodeName(dir.filePath("none.png")).constData(), 0, area, part), Status(kCannotOpen));
    Area outside{50, 50, 10, 10};
    QCOMPARE(readregion(QFile::encodeName(interlaced).constData(), 0, outside, part), Status(kUnsupportedCompression));
}

// A PNG of w x h in the colour type, its rows filtered by libpng's own choice among all five
// filters and its data in IDAT chunks of chunk bytes; the pixels are noise over gradients, so
// that deflate ends its blocks at many places within rows.
bool writeFiltered(const QString& path, int w, int h, int type, std::size_t chunk, std::uint32_t seed)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp wr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(wr);
    if (setjmp(png_jmpbuf(wr))) {
        png_destroy_write_struct(&wr, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(wr, f);
    png_set_IHDR(wr, info, png_uint_32(w), png_uint_32(h), 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
        png_set_PLTE(wr, info, palette.data(), 256);
    }
    png_set_filter(wr, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_buffer_size(wr, chunk);
    png_write_info(wr, info);
    const int channels = png_get_channels(wr, info);
    std::vector<png_byte> row(std::size_t(w) * std::size_t(channels));
    std::uint32_t noise = seed;
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const int x = int(i) / channels;
            row[i] = png_byte((x * 3 + y * 5 + int(i % std::size_t(channels)) * 60) / 4 + int(noise >> 29));
        }
        png_write_row(wr, row.data());
    }
    png_write_end(wr, nullptr);
    png_destroy_write_struct(&wr, &info);
    return std::fclose(f) == 0;
}

void TestRegion::pngPartsBeginAtSeekPoints_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chunk");
    // Rows shorter than deflate's 32 KB window and longer (the row above the point is then not in
    // the window), chunks shorter than a deflate block and longer than one file read.
    QTest::newRow("gray, short rows, small chunks") << 301 << int(PNG_COLOR_TYPE_GRAY) << 997;
    QTest::newRow("palette, short rows") << 257 << int(PNG_COLOR_TYPE_PALETTE) << 8192;
    QTest::newRow("gray and alpha") << 511 << int(PNG_COLOR_TYPE_GRAY_ALPHA) << 4001;
    QTest::newRow("RGB, rows longer than the window") << 12001 << int(PNG_COLOR_TYPE_RGB) << (1 << 20);
    QTest::newRow("RGBA, long rows, small chunks") << 9001 << int(PNG_COLOR_TYPE_RGB_ALPHA) << 3001;
}

// A picture too large to hold is read in parts again and again: each part begins at the seek
// point above it that an earlier read left, and equals the crop of the whole picture; a file
// rewritten since gives its new pixels.
void TestRegion::pngPartsBeginAtSeekPoints()
{
    QFETCH(int, width);
    QFETCH(int, type);
    QFETCH(int, chunk);
    struct Restore {
        ~Restore() { detail::setPngSeekPointPixels(-1); }
    } restore;
    detail::setPngSeekPointPixels(1); // every picture keeps points, as one too large to hold does
    QTemporaryDir dir;
    const QString path = dir.filePath("big.png");
    const int height = width > 5000 ? 200 : 1500;
    QVERIFY(writeFiltered(path, width, height, type, std::size_t(chunk), 7));
    const QByteArray p = QFile::encodeName(path);
    ReadContext ctx;
    ctx.background = 0xFF204060;
    Bitmap full;
    QCOMPARE(readpngfile(p.constData(), 24, false, full, &ctx), Status(kOk));
    QVERIFY2(detail::pngSeekPointsHeld() >= 4, "the whole read left seek points");
    const QImage whole = testing::toImage(full);
    const Area areas[] = {{width / 3, height * 9 / 10, width / 4, height / 20},
                          {0, height / 2, width, 3},
                          {width - 7, height - 1, 7, 1},
                          {5, 0, 40, 6},
                          {width / 2, height / 4, 1, height / 2}};
    for (Area a : areas) {
        Bitmap part;
        const std::uint64_t before = detail::pngFastRows();
        QCOMPARE(readregion(p.constData(), 0, a, part, &ctx), Status(kOk));
        const std::uint64_t rows = detail::pngFastRows() - before;
        QCOMPARE(testing::maxDifference(testing::toImage(part), crop(whole, a)), 0);
        // Begun at a point above the part: fewer than half the rows above it were read.
        if (a.y >= height / 4)
            QVERIFY2(rows - std::uint64_t(a.height) < std::uint64_t(a.y) / 2, qPrintable(QString::number(rows)));
    }
    // The file rewritten in place with other pixels: the points of the old one do not apply.
    QTest::qWait(20); // a later modification time, whatever the file system's resolution
    QVERIFY(writeFiltered(path, width, height, type, std::size_t(chunk), 99));
    Bitmap now, part;
    Area a = areas[0];
    QCOMPARE(readregion(p.constData(), 0, a, part, &ctx), Status(kOk));
    QCOMPARE(readpngfile(p.constData(), 24, false, now, &ctx), Status(kOk));
    QCOMPARE(testing::maxDifference(testing::toImage(part), crop(testing::toImage(now), a)), 0);
    QVERIFY(testing::maxDifference(testing::toImage(now), whole) > 0);
}

QTEST_GUILESS_MAIN(TestRegion)
#include "tst_region.moc"
