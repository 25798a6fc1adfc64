// The EXIF reader: every field a photographer looks for, in both byte orders, inside each
// container that carries it; blocks that lie about their own layout fail or come back marked
// malformed without a read outside them; ImageMagick reads our fixture the same way.
#include "ExifBlock.h"
#include "codec/ExifFields.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using exiftest::Block;
using exiftest::PhotoBlock;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

namespace {

bool Parse(const Bytes& b, codec::ExifFields& f) { return codec::ParseExifTiff(b.data(), b.size(), f); }

Bytes Jpeg()
{
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return Bytes(data.begin(), data.end());
}

void put32be(Bytes& b, std::uint32_t v)
{
    b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

} // namespace

class TestExif : public QObject {
    Q_OBJECT
private slots:
    void photoFields_data()
    {
        QTest::addColumn<bool>("little");
        QTest::newRow("Intel byte order") << true;
        QTest::newRow("Motorola byte order") << false;
    }
    void photoFields()
    {
        QFETCH(bool, little);
        codec::ExifFields f;
        QVERIFY(Parse(PhotoBlock(little).build(), f));
        QVERIFY(!f.malformed);
        QCOMPARE(f.make, std::string("Zorvex Optics"));
        QCOMPARE(f.model, std::string("ZX-1 Mark II"));
        QCOMPARE(f.lensModel, std::string("ZX 50mm F1.8"));
        QCOMPARE(f.exposureTime.num, 10u);
        QCOMPARE(f.exposureTime.den, 2500u);
        QCOMPARE(f.fNumber.value(), 2.8);
        QCOMPARE(f.iso, 400);
        QCOMPARE(f.focalLength.value(), 50.0);
        QCOMPARE(f.focalLength35, 75);
        QCOMPARE(f.dateTaken, std::string("2024:05:17 14:03:21")); // the original, not IFD0's
        QCOMPARE(f.orientation, 6);
        QVERIFY(f.hasGps);
        QVERIFY(std::fabs(f.latitude - -(33 + 51 / 60.0 + 36 / 3600.0)) < 1e-9);
        QVERIFY(std::fabs(f.longitude - -70.5) < 1e-9);
        QVERIFY(f.hasAltitude);
        QCOMPARE(f.altitude, -12.5);
    }

    void fallbacksAndAbsence()
    {
        Block b(true);
        b.ifd0 = {b.ascii(0x0132, "2001:02:03 04:05:06"), b.shortValue(0x0112, 9)};
        b.gps = {b.rationals(0x0002, {{10, 1}, {0, 1}, {0, 1}})}; // a latitude without longitude
        codec::ExifFields f;
        QVERIFY(Parse(b.build(), f));
        QCOMPARE(f.dateTaken, std::string("2001:02:03 04:05:06"));
        QCOMPARE(f.orientation, 0); // 9 is no orientation
        QVERIFY(!f.hasGps);
        QVERIFY(!f.malformed);
    }

    // Each row spoils one thing; ok says whether IFD0 is still read, malformed whether the
    // reader noticed, makeRead whether the camera's make survives it.
    void malformed_data()
    {
        QTest::addColumn<Bytes>("block");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<bool>("makeRead");
        Block good = PhotoBlock(true);

        QTest::newRow("too short for a header") << Bytes{'I', 'I', 42, 0} << false << false << false;
        QTest::newRow("no byte order") << Bytes{'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0} << false << false << false;
        Bytes magic = good.build();
        magic[2] = 43;
        QTest::newRow("wrong magic") << magic << false << false << false;
        Block past = good;
        past.ifd0Offset = 1 << 20;
        QTest::newRow("IFD0 past the end") << past.build() << false << false << false;
        Block string = good;
        string.ifd0[1].forcedOffset = 0xFFFFFFF0;
        QTest::newRow("value offset past the end") << string.build() << true << true << true;
        Block huge = good;
        huge.exif[0].count = 0xFFFFFFFF; // 8 bytes each: the size overflows 32 bits
        QTest::newRow("count overflowing the size") << huge.build() << true << true << true;
        Block loop = good;
        loop.exifLink = 8; // the Exif IFD pointer leads back to IFD0
        QTest::newRow("Exif IFD looping to IFD0") << loop.build() << true << true << true;
        Block same = good;
        same.gpsLink = 8 + 2 + 12 * 6 + 4; // where the Exif IFD is
        QTest::newRow("GPS IFD on the Exif IFD") << same.build() << true << true << true;
        Block away = good;
        away.gpsLink = 0x7FFFFFFF;
        QTest::newRow("GPS IFD past the end") << away.build() << true << true << true;
        Bytes cut = good.build();
        cut.resize(8 + 2 + 12 * 3); // IFD0 claims six entries, three are there
        QTest::newRow("IFD cut short") << cut << true << true << false;
    }
    void malformed()
    {
        QFETCH(Bytes, block);
        QFETCH(bool, ok);
        QFETCH(bool, malformed);
        QFETCH(bool, makeRead);
        // Copied into a buffer of its exact size, so that a read past it is a memory fault
        // under the sanitizers.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[block.size()]);
        std::copy(block.begin(), block.end(), exact.get());
        codec::ExifFields f;
        QCOMPARE(codec::ParseExifTiff(exact.get(), block.size(), f), ok);
        QCOMPARE(f.malformed, malformed);
        QCOMPARE(f.make, makeRead ? std::string("Zorvex Optics") : std::string());
    }

    void containers_data()
    {
        QTest::addColumn<Bytes>("file");
        QTest::addColumn<bool>("found");
        const Bytes tiff = PhotoBlock(false).build();
        QTest::newRow("JPEG APP1") << exiftest::WithExifSegment(Jpeg(), tiff) << true;
        QTest::newRow("JPEG without EXIF") << Jpeg() << false;
        Bytes lying = exiftest::WithExifSegment(Jpeg(), tiff);
        lying[4] = 0xFF; // the segment claims more bytes than the file has
        lying.resize(200);
        QTest::newRow("JPEG segment past the end") << lying << false;
        QTest::newRow("TIFF file") << tiff << true;

        Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        put32be(png, 13);
        png.insert(png.end(), {'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0, 0, 0, 0});
        put32be(png, std::uint32_t(tiff.size()));
        png.insert(png.end(), {'e', 'X', 'I', 'f'});
        png.insert(png.end(), tiff.begin(), tiff.end());
        png.insert(png.end(), {0, 0, 0, 0});
        QTest::newRow("PNG eXIf") << png << true;

        Bytes webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'E', 'X', 'I', 'F'};
        const std::uint32_t n = std::uint32_t(tiff.size());
        webp.insert(webp.end(), {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)});
        webp.insert(webp.end(), tiff.begin(), tiff.end());
        QTest::newRow("WebP EXIF") << webp << true;
    }
    void containers()
    {
        QFETCH(Bytes, file);
        QFETCH(bool, found);
        const std::uint8_t* block = nullptr;
        std::size_t size = 0;
        QCOMPARE(codec::FindExifBlock(file.data(), file.size(), block, size), found);
        if (!found)
            return;
        QVERIFY(block >= file.data() && block + size <= file.data() + file.size());
        codec::ExifFields f;
        QVERIFY(codec::ParseExifTiff(block, size, f));
        QCOMPARE(f.model, std::string("ZX-1 Mark II"));
    }

    // An independent reader sees the same camera and exposure in the fixture, so the fixture is
    // real EXIF and not only what this reader expects.
    void agreesWithImageMagick()
    {
        const QString identify = QStandardPaths::findExecutable("identify");
        if (identify.isEmpty())
            QSKIP("ImageMagick's identify is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const Bytes jpeg = exiftest::WithExifSegment(Jpeg(), PhotoBlock(true).build());
        out.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
        out.close();
        QProcess p;
        p.start(identify, {"-format",
                           "%[EXIF:Make]|%[EXIF:Model]|%[EXIF:ExposureTime]|%[EXIF:FNumber]|"
                           "%[EXIF:PhotographicSensitivity]%[EXIF:ISOSpeedRatings]",
                           path});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                 QString("Zorvex Optics|ZX-1 Mark II|10/2500|28/10|400"));
        codec::ExifFields f;
        QVERIFY(codec::ReadExifFields(QFile::encodeName(path).constData(), f));
        QCOMPARE(f.make, std::string("Zorvex Optics"));
    }
};

QTEST_GUILESS_MAIN(TestExif)
#include "tst_exif.moc"
