// Reduced decodes for a fit box: each reader that reduces as its rows come must give what a
// box filter over its own full decode gives, at the size that still covers the box.
#include "Helpers.h"

#include "codec/Codec.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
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
        // Tiles from ImageMagick, LZW as well, over a PNG of the same picture.
        const QString png = path + ".png";
        if (writepngfile(QFile::encodeName(png).constData(), src.bits, false, false, src) != kOk)
            return false;
        QProcess im;
        im.start("convert", {png, "-compress", "lzw", "-define", "tiff:tile-geometry=16x16", path});
        return im.waitForFinished(30000) && im.exitCode() == 0;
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
    if (format == "bmp")
        return readbmpfile(p.constData(), 0, false, out, ctx);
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
    const struct {
        const char* format;
        const char* layout;
    } kinds[] = {{"png", ""},          {"png", "interlaced"}, {"pcx", ""},
                 {"bmp", "bottom-up"}, {"bmp", "top-down"},   {"tga", "top-down"},
                 {"tga", "bottom-up"}, {"tiff", "strips"},    {"tiff", "tiles"}};
    for (const auto& k : kinds)
        for (const int bits : {1, 8, 24})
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
    const QString path = dir.filePath("pic." + format);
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

QTEST_GUILESS_MAIN(TestReduce)
#include "tst_reduce.moc"
