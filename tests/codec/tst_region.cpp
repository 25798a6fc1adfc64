// Region reads of pictures too large to hold: each equals the crop of the full decode, a tiled
// TIFF reads only the tiles under the region, and a picture the full read refuses still gives
// its regions.
#include "Helpers.h"

#include "codec/Codec.h"
#include "codec/Region.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
    return false;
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
    void whatCannotBeCroppedSaysSo();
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
                 {"past the bottom right", {90, 60, 50, 50}, {90, 60, 11, 17}},
                 {"from before the top left", {-10, -4, 20, 10}, {0, 0, 10, 6}}};
    for (const char* layout :
         {"png", "tiff strips", "tiff tiles", "tiff jpeg tiles", "tiff cmyk 16-bit tiles", "tiff turned"})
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
    const QString path = dir.filePath(layout.startsWith("png") ? "pic.png" : "pic.tif");
    const Bitmap src = bits == 24 ? testing::gradient(101, 77) : testing::indexed(101, 77, bits);
    QVERIFY(writeFixture(layout, src, path));
    const QByteArray p = QFile::encodeName(path);
    ReadContext ctx;
    ctx.background = 0xFF204060;
    Bitmap full, part;
    QCOMPARE(layout == "png" ? readpngfile(p.constData(), 24, false, full, &ctx)
                             : readtiffile(p.constData(), 24, false, 0, full, &ctx),
             Status(kOk));
    QCOMPARE(readregion(p.constData(), 0, area, part, &ctx), Status(kOk));
    QCOMPARE(area.x, clipped.x);
    QCOMPARE(area.y, clipped.y);
    QCOMPARE(area.width, clipped.width);
    QCOMPARE(area.height, clipped.height);
    QCOMPARE(part.width, clipped.width);
    QCOMPARE(part.height, clipped.height);
    QCOMPARE(testing::maxDifference(testing::toImage(part), crop(testing::toImage(full), clipped)), 0);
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

QTEST_GUILESS_MAIN(TestRegion)
#include "tst_region.moc"
