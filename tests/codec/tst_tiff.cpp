// TIFF facts, reader and writer against ImageMagick and tiffinfo on libtiff's and image-rs's pictures.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/Formats.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace codec;
using namespace codecfmt;

class TestTiff : public QObject {
    Q_OBJECT
private slots:
    void pagesMatchImageMagick_data();
    void pagesMatchImageMagick();
    void cmykMatchesImageMagick_data();
    void cmykMatchesImageMagick();
    void pagesMatchTheirNetpbmTwins_data();
    void pagesMatchTheirNetpbmTwins();
    void tiledPagesMatchStripped_data();
    void tiledPagesMatchStripped();
    void getinfoReportsTheFile_data();
    void getinfoReportsTheFile();
    void pageNumberSelectsAndIsChecked();
    void badFilesNeverCrashOrLoop();
    void writerOutputReadsBackElsewhere_data();
    void writerOutputReadsBackElsewhere();
    void faxTurnsDeepPicturesToOneBit();
    void faxRowsWithARunPerPixelReadBack_data();
    void faxRowsWithARunPerPixelReadBack();
    void appendAddsAPageAndKeepsTheOld();
    void appendRefusesAForeignFile();
    void unknownCompressionIsRefused();
};

static const QString kImages = QStringLiteral("libtiff-test-images/test/images/");
static const QString kRs = QStringLiteral("image-rs-tests/tests/images/tiff/testsuite/");

static QString tiffinfoOf(const QString& path) { return run(QStringLiteral("tiffinfo"), {path}); }

#define REQUIRE_CORPUS()                                                                                               \
    if (!haveCorpus())                                                                                                 \
    QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.")

void TestTiff::pagesMatchImageMagick_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("meanTolerance");
    // Exact where both sides place the same bytes; JPEG, YCbCr and 16-bit pages go through
    // different conversions in the two programs.
    // ImageMagick rounds 16-bit colour maps down to 8 bits its own way: 1 apart at most.
    for (const char* name : {"palette-1c-4b.tiff", "palette-1c-8b.tiff"})
        QTest::newRow(name) << corpus(kImages + QLatin1String(name)) << 1.0;
    for (const char* name : {"palette-1c-1b.tiff", "minisblack-1c-8b.tiff", "miniswhite-1c-1b.tiff", "rgb-3c-8b.tiff",
                             "lzw-single-strip.tiff", "quad-lzw-compat.tiff", "testfax4.tiff", "32bpp-None.tiff",
                             "deflate-last-strip-extra-data.tiff"})
        QTest::newRow(name) << corpus(kImages + QLatin1String(name)) << 0.0;
    for (const char* name : {"minisblack-1c-16b.tiff", "rgb-3c-16b.tiff", "quad-tile.jpg.tiff", "32bpp-None-jpeg.tiff"})
        QTest::newRow(name) << corpus(kImages + QLatin1String(name)) << 2.0;
    // ImageMagick turns this old-style JPEG page green; libtiff's own tiff2rgba is the reference.
    QTest::newRow("old JPEG") << corpus(kImages + QStringLiteral("ojpeg_zackthecat_subsamp22_single_strip.tiff"))
                              << 0.0;
    for (const char* name : {"planar.tiff", "hpredict.tiff", "hpredict_packbits.tiff", "l1.tiff", "fax4.tiff",
                             "ycbcr_jpeg_8bit.tif", "ycbcr_lzw_bt709.tif", "cmyk_u8_edge_case.tif"})
        QTest::newRow(name) << corpus(kRs + QLatin1String(name)) << 2.0;
}

void TestTiff::pagesMatchImageMagick()
{
    REQUIRE_CORPUS();
    QFETCH(QString, file);
    QFETCH(double, meanTolerance);
    Bitmap bmp;
    QCOMPARE(readtiffile(file.toLocal8Bit().constData(), 24, false, 0, bmp, nullptr), kOk);
    Rgb ref;
    if (file.contains(QLatin1String("ojpeg"))) {
        QTemporaryDir dir;
        const QString rgba = dir.filePath(QStringLiteral("rgba.tif"));
        QCOMPARE(run(QStringLiteral("tiff2rgba"), {file, rgba}), QString());
        ref = magick(rgba);
    } else {
        ref = magick(file + QStringLiteral("[0]"));
    }
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QVERIFY2(
        d.maxAbs < 256,
        qPrintable(QStringLiteral("%1x%2 vs %3x%4").arg(bmp.width).arg(bmp.height).arg(ref.width).arg(ref.height)));
    QVERIFY2(d.meanAbs <= meanTolerance, qPrintable(QStringLiteral("mean %1 max %2").arg(d.meanAbs).arg(d.maxAbs)));
}

// CMYK pages of both sample sizes that ImageMagick writes, in the layouts libtiff hands over.
void TestTiff::cmykMatchesImageMagick_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("referenceOptions");
    const QStringList none;
    QTest::newRow("8-bit") << QStringList{"-depth", "8"} << none;
    QTest::newRow("16-bit") << QStringList{"-depth", "16"} << none;
    QTest::newRow("16-bit, big-endian") << QStringList{"-depth", "16", "-endian", "MSB"} << none;
    QTest::newRow("16-bit, LZW with predictor")
        << QStringList{"-depth", "16", "-compress", "LZW", "-define", "tiff:predictor=2"} << none;
    QTest::newRow("16-bit, tiled") << QStringList{"-depth", "16", "-define", "tiff:tile-geometry=32x32"} << none;
    // An opaque alpha sample after the inks; ImageMagick's own flattening of CMYK over white
    // shifts the colours, so its reference drops the (opaque) alpha instead.
    QTest::newRow("16-bit, opaque alpha")
        << QStringList{"-depth", "16", "-alpha", "on", "-channel", "A", "-fx", "1"} << QStringList{"-alpha", "off"};
}

void TestTiff::cmykMatchesImageMagick()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, referenceOptions);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("source.png")), tif = dir.filePath(QStringLiteral("cmyk.tif"));
    QCOMPARE(writepngfile(png.toLocal8Bit().constData(), 24, false, false, gradient(45, 37)), kOk);
    QCOMPARE(run(QStringLiteral("convert"), QStringList{png, "-colorspace", "CMYK"} + options + QStringList{tif}),
             QString());
    QVERIFY(tiffinfoOf(tif).contains(QLatin1String("separated")));
    Bitmap bmp;
    const Status s = readtiffile(tif.toLocal8Bit().constData(), 24, false, 0, bmp, nullptr);
    QVERIFY2(s == kOk, StatusText(s));
    const Rgb ref = magick(tif, referenceOptions);
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QVERIFY2(d.maxAbs <= 1, qPrintable(QStringLiteral("mean %1 max %2").arg(d.meanAbs).arg(d.maxAbs)));
}

void TestTiff::pagesMatchTheirNetpbmTwins_data()
{
    QTest::addColumn<QString>("tiff");
    QTest::addColumn<QString>("twin");
    QTest::newRow("gray 8") << QStringLiteral("minisblack-1c-8b.tiff") << QStringLiteral("minisblack-1c-8b.pgm");
    QTest::newRow("white is zero") << QStringLiteral("miniswhite-1c-1b.tiff") << QStringLiteral("miniswhite-1c-1b.pbm");
    QTest::newRow("rgb 8") << QStringLiteral("rgb-3c-8b.tiff") << QStringLiteral("rgb-3c-8b.ppm");
}

void TestTiff::pagesMatchTheirNetpbmTwins()
{
    REQUIRE_CORPUS();
    QFETCH(QString, tiff);
    QFETCH(QString, twin);
    Bitmap bmp;
    QCOMPARE(readtiffile(corpus(kImages + tiff).toLocal8Bit().constData(), 24, false, 0, bmp, nullptr), kOk);
    QCOMPARE(compare(fromBitmap(bmp), magick(corpus(kImages + twin))).maxAbs, 0);
}

void TestTiff::tiledPagesMatchStripped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("compression");
    // Sizes that are no multiple of the tile, at every depth the row reader places itself.
    for (const char* name : {"palette-1c-1b.tiff", "palette-1c-4b.tiff", "palette-1c-8b.tiff", "miniswhite-1c-1b.tiff",
                             "minisblack-1c-8b.tiff", "rgb-3c-8b.tiff"})
        for (const char* compression : {"none", "lzw", "packbits"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(compression))))
                << QString::fromLatin1(name) << QString::fromLatin1(compression);
}

void TestTiff::tiledPagesMatchStripped()
{
    REQUIRE_CORPUS();
    QFETCH(QString, name);
    QFETCH(QString, compression);
    QTemporaryDir dir;
    const QString tiled = dir.filePath(QStringLiteral("tiled.tif"));
    QCOMPARE(run(QStringLiteral("tiffcp"),
                 {QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("32"), QStringLiteral("-l"),
                  QStringLiteral("48"), QStringLiteral("-c"), compression, corpus(kImages + name), tiled}),
             QString());
    QVERIFY(tiffinfoOf(tiled).contains(QStringLiteral("Tile Width: 32")));
    Bitmap fromTiles, fromStrips;
    QCOMPARE(readtiffile(tiled.toLocal8Bit().constData(), 24, false, 0, fromTiles, nullptr), kOk);
    QCOMPARE(readtiffile(corpus(kImages + name).toLocal8Bit().constData(), 24, false, 0, fromStrips, nullptr), kOk);
    QCOMPARE(fromTiles.bits, fromStrips.bits);
    QCOMPARE(compare(fromBitmap(fromTiles), fromBitmap(fromStrips)).maxAbs, 0);
}

void TestTiff::getinfoReportsTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("description");
    QTest::newRow("palette 4") << QStringLiteral("palette-1c-4b.tiff") << 157 << 151 << 1 << 1 << 4
                               << QStringLiteral("None");
    QTest::newRow("fax 4") << QStringLiteral("testfax4.tiff") << 2453 << 0 << 4 << 1 << 1
                           << QStringLiteral("FaxCCITT4");
    QTest::newRow("lzw") << QStringLiteral("lzw-single-strip.tiff") << 7795 << 0 << 5 << 1 << 1
                         << QStringLiteral("LZW");
    QTest::newRow("two pages") << QStringLiteral("test_two_ifds.tif") << 0 << 0 << 1 << 2 << 8
                               << QStringLiteral("None");
    QTest::newRow("deflate shows as None")
        << QStringLiteral("deflate-last-strip-extra-data.tiff") << 500 << 0 << 8 << 1 << 8 << QStringLiteral("None");
}

void TestTiff::getinfoReportsTheFile()
{
    REQUIRE_CORPUS();
    QFETCH(QString, file);
    const QByteArray path = corpus(kImages + file).toLocal8Bit();
    int w = 0, height = 0, compression = 0, pages = 0, bits = 0;
    QCOMPARE(getinfo(path.constData(), w, height, compression, pages, bits), kOk);
    FileInfo info;
    QCOMPARE(detail::probeTiff(path.constData(), info), kOk);
    // Sizes and depth as tiffinfo gives them, so the expectations do not rest on us alone.
    const QString facts = run(QStringLiteral("tiffinfo"), {QString::fromLocal8Bit(path)});
    const auto number = [&](const QString& pattern) {
        return QRegularExpression(pattern).match(facts).captured(1).toInt();
    };
    QFETCH(int, width);
    if (width)
        QCOMPARE(w, width);
    QCOMPARE(w, number(QStringLiteral("Image Width: (\\d+)")));
    QCOMPARE(height, number(QStringLiteral("Image Length: (\\d+)")));
    QTEST(compression, "compression");
    QTEST(pages, "pages");
    QTEST(bits, "bits");
    QCOMPARE(info.name, std::string("TIFF"));
    QTEST(QString::fromStdString(info.description), "description");
}

void TestTiff::pageNumberSelectsAndIsChecked()
{
    REQUIRE_CORPUS();
    // Two pages of different content: compare each with ImageMagick's page.
    const QString file = corpus(kImages + QStringLiteral("test_two_ifds.tif"));
    for (int page : {0, 1}) {
        Bitmap bmp;
        QCOMPARE(readtiffile(file.toLocal8Bit().constData(), 24, false, page, bmp, nullptr), kOk);
        QCOMPARE(compare(fromBitmap(bmp), magick(file + QStringLiteral("[%1]").arg(page))).maxAbs, 0);
    }
    Bitmap bmp;
    QCOMPARE(readtiffile(file.toLocal8Bit().constData(), 24, false, 2, bmp, nullptr), kTiffPage);
    QCOMPARE(readtiffile(file.toLocal8Bit().constData(), 24, false, -1, bmp, nullptr), kTiffPage);
    QVERIFY(bmp.empty());
}

void TestTiff::badFilesNeverCrashOrLoop()
{
    REQUIRE_CORPUS();
    QStringList files;
    for (const char* name : {"test_ifd_loop_subifd.tif", "test_ifd_loop_to_first.tif", "test_ifd_loop_to_self.tif",
                             "tiff_with_subifd_chain.tif", "test_float64_predictor2_le_lzw.tif", "logluv-3c-16b.tiff",
                             "webp_lossless_rgba_alpha_fully_opaque.tif", "ojpeg_chewey_subsamp21_multi_strip.tiff",
                             "ojpeg_single_strip_no_rowsperstrip.tiff", "testfax3_bug54_1dnoEOL.tif",
                             "testfax3_bug_513.tiff", "minisblack-2c-8b-alpha.tiff"})
        files << corpus(kImages + QLatin1String(name));
    files << corpus(kRs + QStringLiteral("ycbcr_lzw_broken.tif"))
          << corpus(kRs + QStringLiteral("cmyk_u8_trunc_case.tif"));
    for (const char* folder :
         {"imagetestsuite/tif", "pillow-tests/Tests/images", "gdk-pixbuf-tests/randomly-modified"}) {
        const QDir dir(corpus(QLatin1String(folder)));
        for (const QString& name : dir.entryList({QStringLiteral("*.tif"), QStringLiteral("*.tiff")}, QDir::Files))
            files << dir.filePath(name);
    }
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/tiff"));
    for (const QString& name : regress.entryList(QDir::Files))
        files << regress.filePath(name);
    for (const QString& file : files) {
        const QByteArray path = file.toLocal8Bit();
        int w, h, c, pages = 0, bits;
        const Status info = getinfo(path.constData(), w, h, c, pages, bits);
        for (int page = 0; page < std::min(pages, 4) || page == 0; ++page) {
            Bitmap bmp = sentinel();
            const Status status = readtiffile(path.constData(), 24, false, page, bmp, nullptr);
            QVERIFY(status == kOk || isSentinel(bmp));
            QVERIFY(info == kOk || status != kOk);
        }
    }
}

void TestTiff::writerOutputReadsBackElsewhere_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("scheme"); // tiffinfo's name of the compression
    const QList<QPair<int, QString>> schemes{
        {1, QStringLiteral("None")}, {5, QStringLiteral("LZW")}, {32773, QStringLiteral("PackBits")}};
    for (const auto& [tag, scheme] : schemes)
        for (int bits : {1, 4, 8, 24})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(scheme).arg(bits))) << tag << bits << scheme;
    QTest::newRow("CCITT") << 2 << 1 << QStringLiteral("CCITT RLE");
    QTest::newRow("FaxCCITT3") << 3 << 1 << QStringLiteral("CCITT Group 3");
    QTest::newRow("FaxCCITT4") << 4 << 1 << QStringLiteral("CCITT Group 4");
}

void TestTiff::writerOutputReadsBackElsewhere()
{
    QFETCH(int, tag);
    QFETCH(int, bits);
    QFETCH(QString, scheme);
    const Bitmap src = gradient(90, 45);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.tif"));
    QCOMPARE(writetiffile(path.toLocal8Bit().constData(), tag, bits, false, true, src), kOk);
    const QString facts = tiffinfoOf(path);
    QVERIFY2(facts.contains(QStringLiteral("Image Width: 90 Image Length: 45")), qPrintable(facts));
    QVERIFY2(facts.contains(QStringLiteral("Compression Scheme: ") + scheme), qPrintable(facts));
    QVERIFY2(facts.contains(QStringLiteral("Bits/Sample: %1").arg(bits == 24 ? 8 : bits)), qPrintable(facts));
    QVERIFY2(facts.contains(QStringLiteral("Samples/Pixel: %1").arg(bits == 24 ? 3 : 1)), qPrintable(facts));
    Bitmap expected;
    QCOMPARE(ConvertDepth(src, bits, true, expected), kOk);
    QCOMPARE(compare(magick(path), fromBitmap(expected)).maxAbs, 0);
    Bitmap back;
    QCOMPARE(readtiffile(path.toLocal8Bit().constData(), 24, false, 0, back, nullptr), kOk);
    QCOMPARE(back.bits, bits);
    QCOMPARE(compare(fromBitmap(back), fromBitmap(expected)).maxAbs, 0);
}

void TestTiff::faxTurnsDeepPicturesToOneBit()
{
    const Bitmap src = gradient(64, 40);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.tif")),
                  dithered = dir.filePath(QStringLiteral("dith.tif"));
    QCOMPARE(writetiffile(plain.toLocal8Bit().constData(), 4, 24, false, false, src), kOk);
    QCOMPARE(writetiffile(dithered.toLocal8Bit().constData(), 4, 8, false, true, src), kOk);
    QVERIFY(tiffinfoOf(plain).contains(QStringLiteral("Bits/Sample: 1")));
    QVERIFY(tiffinfoOf(plain).contains(QStringLiteral("min-is-white")));
    for (const auto& [path, dither] : {std::pair{plain, false}, std::pair{dithered, true}}) {
        Bitmap expected;
        QCOMPARE(ConvertDepth(src, 1, dither, expected), kOk);
        QCOMPARE(compare(magick(path), fromBitmap(expected)).maxAbs, 0);
    }
    QVERIFY(compare(magick(plain), magick(dithered)).maxAbs > 0);
}

// A 1-bit picture whose rows are the given bytes, repeated; index 1 is black, so bits go to the
// file as they are.
static Bitmap rowsOf(int width, const QList<std::uint8_t>& rowBytes)
{
    Bitmap bmp;
    bmp.allocate(width, static_cast<int>(rowBytes.size()), 1);
    bmp.palette = {0xFFFFFFFFu, 0xFF000000u};
    for (int y = 0; y < bmp.height; ++y)
        std::fill(bmp.row(y), bmp.row(y) + bmp.stride, rowBytes[y]);
    return bmp;
}

void TestTiff::faxRowsWithARunPerPixelReadBack_data()
{
    // libtiff's 1-D fax decoder holds width runs for a width that is a multiple of 32; a row
    // that starts black and alternates needs one more. Such files were written and then refused.
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<std::uint8_t>>("rows");
    QTest::addColumn<bool>("written");
    const QList<std::uint8_t> blackFirst{0xAA, 0xAA}, checker{0xAA, 0x55}, whiteFirst{0x55, 0x55};
    for (int tag : {2, 3, 4}) {
        const QString name = QStringLiteral("tag %1 ").arg(tag);
        QTest::newRow(qPrintable(name + "32 black first")) << tag << 32 << blackFirst << true;
        QTest::newRow(qPrintable(name + "64 white first")) << tag << 64 << whiteFirst << true;
        QTest::newRow(qPrintable(name + "40 black first")) << tag << 40 << blackFirst << true;
        // Modified Huffman has no polarity that codes both rows of a checkerboard: refused.
        QTest::newRow(qPrintable(name + "32 checkerboard")) << tag << 32 << checker << (tag != 2);
    }
}

void TestTiff::faxRowsWithARunPerPixelReadBack()
{
    QFETCH(int, tag);
    QFETCH(int, width);
    QFETCH(QList<std::uint8_t>, rows);
    QFETCH(bool, written);
    const Bitmap src = rowsOf(width, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fax.tif"));
    const Status status = writetiffile(path.toLocal8Bit().constData(), tag, 1, false, false, src);
    if (!written) {
        QCOMPARE(status, kUnsupportedCompression);
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(status, kOk);
    int w, h, compression = 0, pages, bits;
    QCOMPARE(getinfo(path.toLocal8Bit().constData(), w, h, compression, pages, bits), kOk);
    QCOMPARE(compression, tag);
    Bitmap back;
    QCOMPARE(readtiffile(path.toLocal8Bit().constData(), 1, false, 0, back, nullptr), kOk);
    QCOMPARE(compare(fromBitmap(back), fromBitmap(src)).maxAbs, 0);
    QCOMPARE(compare(magick(path), fromBitmap(src)).maxAbs, 0);
}

void TestTiff::appendAddsAPageAndKeepsTheOld()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.tif"));
    const Bitmap first = gradient(40, 30), second = gradient(25, 50);
    QCOMPARE(writetiffile(path.toLocal8Bit().constData(), 5, 24, true, false, first),
             kOk); // append to nothing: new file
    QCOMPARE(writetiffile(path.toLocal8Bit().constData(), 32773, 8, true, false, second), kOk);
    QCOMPARE(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %z;"), path}),
             QStringLiteral("40 30 8;25 50 8;"));
    int w, h, c, pages = 0, bits;
    QCOMPARE(getinfo(path.toLocal8Bit().constData(), w, h, c, pages, bits), kOk);
    QCOMPARE(pages, 2);
    Bitmap page0;
    QCOMPARE(readtiffile(path.toLocal8Bit().constData(), 24, false, 0, page0, nullptr), kOk);
    QCOMPARE(compare(fromBitmap(page0), fromBitmap(first)).maxAbs, 0);
    // Without the flag the file is replaced.
    QCOMPARE(writetiffile(path.toLocal8Bit().constData(), 1, 24, false, false, second), kOk);
    QCOMPARE(getinfo(path.toLocal8Bit().constData(), w, h, c, pages, bits), kOk);
    QCOMPARE(pages, 1);
}

void TestTiff::appendRefusesAForeignFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.tif"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    QVERIFY(writetiffile(path.toLocal8Bit().constData(), 5, 24, true, false, gradient(8, 8)) != kOk);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not a picture at all"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestTiff::unknownCompressionIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.tif"));
    QCOMPARE(writetiffile(path.toLocal8Bit().constData(), 6, 24, false, false, gradient(8, 8)),
             kUnsupportedCompression);
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestTiff)
#include "tst_tiff.moc"
