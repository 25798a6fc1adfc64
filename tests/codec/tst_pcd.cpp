// Photo CD Base image reader against ImageMagick's decode of the same level.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/Formats.h"

#include <QFile>
#include <cmath>
#include <QTemporaryDir>
#include <QTest>

using namespace codec;
using namespace codecfmt;

class TestPcd : public QObject {
    Q_OBJECT
private slots:
    void baseImageMatchesImageMagick();
    void probeNamesTheBaseImage();
    void rotationAttributeTurnsThePicture_data();
    void rotationAttributeTurnsThePicture();
    void cutAndForeignFilesFailCleanly_data();
    void cutAndForeignFilesFailCleanly();
};

static QString hopper() { return corpus(QStringLiteral("pillow-tests/Tests/images/hopper.pcd")); }

static QByteArray hopperBytes()
{
    QFile f(hopper());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#define REQUIRE_CORPUS()                                                                                               \
    if (!haveCorpus())                                                                                                 \
    QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.")

void TestPcd::baseImageMatchesImageMagick()
{
    REQUIRE_CORPUS();
    Bitmap bmp;
    QCOMPARE(readpcdfile(hopper().toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
    QCOMPARE(bmp.width, 768);
    QCOMPARE(bmp.height, 512);
    QCOMPARE(bmp.bits, 24);
    const Rgb ref = magick(hopper() + QStringLiteral("[3]"));
    QVERIFY(ref.valid());
    // ImageMagick maps PhotoYCC through a tone curve of its own, so the levels differ; the
    // picture must be the same: each channel follows ImageMagick's closely (green clips earlier in ours).
    const Rgb ours = fromBitmap(bmp);
    QCOMPARE(ours.pixels.size(), ref.pixels.size());
    for (int channel = 0; channel < 3; ++channel) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        const qsizetype n = ours.pixels.size() / 3;
        for (qsizetype i = 0; i < n; ++i) {
            const double a = uchar(ours.pixels[3 * i + channel]), b = uchar(ref.pixels[3 * i + channel]);
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
        }
        const double r = (n * sab - sa * sb) / std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
        QVERIFY2(r > 0.95, qPrintable(QStringLiteral("channel %1 correlation %2").arg(channel).arg(r)));
    }
}

void TestPcd::probeNamesTheBaseImage()
{
    REQUIRE_CORPUS();
    FileInfo info;
    QCOMPARE(detail::probePcd(hopper().toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.name, std::string("PCD"));
    QCOMPARE(info.width, 768);
    QCOMPARE(info.height, 512);
    QCOMPARE(info.bits, 24);
}

void TestPcd::rotationAttributeTurnsThePicture_data()
{
    QTest::addColumn<int>("turns");
    QTest::addColumn<int>("degreesClockwise"); // the turn ImageMagick's -rotate needs to match
    QTest::newRow("a quarter counter-clockwise") << 1 << 270;
    QTest::newRow("upside down") << 2 << 180;
    QTest::newRow("a quarter clockwise") << 3 << 90;
}

void TestPcd::rotationAttributeTurnsThePicture()
{
    REQUIRE_CORPUS();
    QFETCH(int, turns);
    QFETCH(int, degreesClockwise);
    QByteArray bytes = hopperBytes();
    bytes[0x0E02] = char((uchar(bytes[0x0E02]) & ~3) | turns);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.pcd"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    Bitmap upright, turned;
    QCOMPARE(readpcdfile(hopper().toLocal8Bit().constData(), 24, false, upright, nullptr), kOk);
    QCOMPARE(readpcdfile(path.toLocal8Bit().constData(), 24, false, turned, nullptr), kOk);
    FileInfo info;
    QCOMPARE(detail::probePcd(path.toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.width, turned.width);
    QCOMPARE(info.height, turned.height);
    // Our upright picture turned by ImageMagick must equal our turned read.
    QTemporaryDir work;
    const QString png = work.filePath(QStringLiteral("upright.ppm"));
    QFile ppm(png);
    QVERIFY(ppm.open(QIODevice::WriteOnly));
    const Rgb rgb = fromBitmap(upright);
    ppm.write(QByteArray("P6\n") + QByteArray::number(rgb.width) + ' ' + QByteArray::number(rgb.height) + "\n255\n");
    ppm.write(rgb.pixels);
    ppm.close();
    const Rgb expected = magick(png, {QStringLiteral("-rotate"), QString::number(degreesClockwise)});
    QCOMPARE(compare(fromBitmap(turned), expected).maxAbs, 0);
}

void TestPcd::cutAndForeignFilesFailCleanly_data()
{
    QTest::addColumn<int>("keep");       // bytes of hopper.pcd kept
    QTest::addColumn<bool>("signature"); // whether the PCD_IPI signature stays
    QTest::addColumn<int>("status");
    QTest::newRow("cut inside the Base image") << 300000 << true << int(kTruncated);
    QTest::newRow("only the first sectors") << 4096 << true << int(kTruncated);
    QTest::newRow("no signature") << 788480 << false << int(kNotRecognized);
    QTest::newRow("empty") << 0 << false << int(kNotRecognized);
}

void TestPcd::cutAndForeignFilesFailCleanly()
{
    REQUIRE_CORPUS();
    QFETCH(int, keep);
    QFETCH(bool, signature);
    QFETCH(int, status);
    QByteArray bytes = hopperBytes().left(keep);
    if (!signature && bytes.size() > 0x800)
        bytes[0x800] = 'X';
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.pcd"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    Bitmap bmp;
    QCOMPARE(int(readpcdfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr)), status);
    QVERIFY(bmp.empty());
    FileInfo info;
    QVERIFY(detail::probePcd(path.toLocal8Bit().constData(), info) != kOk);
}

QTEST_GUILESS_MAIN(TestPcd)
#include "tst_pcd.moc"
