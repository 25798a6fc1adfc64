// AVIF: files made by avifenc, pixels held against avifdec's decode (lossless exactly, and equal
// to the source; lossy and 10-bit within one level of avifdec's 8-bit output), the facts the probe
// gives, alpha on the caller's background, files cut short or broken; and tall pictures, whose
// YUV to RGB conversion runs in strips on several threads, exactly as libavif converts them whole.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QtTest>

#include <avif/avif.h>

using namespace testing;

class TestAvif : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    static QImage reference(const QString& file, QRgb background)
    {
        return toolReference("avifdec", {"-d", "8", "{in}", "{out}"}, file, background);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("avifenc").isEmpty() || QStandardPaths::findExecutable("avifdec").isEmpty())
            QSKIP("avifenc and avifdec (package libavif-bin) are needed for the AVIF fixtures");
    }

    void pixelsAndFacts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("lossless") << QStringList{"-l"} << false << "8-bit, 4:4:4" << 0;
        QTest::newRow("10-bit 4:2:0") << QStringList{"-d", "10", "-y", "420", "--min", "20", "--max", "30"} << false
                                      << "10-bit, 4:2:0" << 1;
        QTest::newRow("alpha") << QStringList{"-y", "444", "--min", "10", "--max", "20"} << true
                               << "8-bit, 4:4:4, alpha" << 1;
    }
    void pixelsAndFacts()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, alpha);
        QFETCH(QString, description);
        QFETCH(int, tolerance);
        const QString src = savedPng(sourcePicture(67, 45, alpha), path("src.png"));
        const QString file = path(QString(QTest::currentDataTag()).replace(' ', '_') + ".avif");
        QVERIFY(runTool("avifenc", QStringList(options) << src << file));
        const QString problem = checkFixture(file, codec::readaviffile, "AVIF", description, reference, tolerance);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (tolerance == 0) {
            codec::Bitmap bmp;
            QCOMPARE(codec::readaviffile(file.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
            QCOMPARE(maxDifference(toImage(bmp), QImage(src)), 0);
        }
    }

    void stripsConvertAsTheWhole_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("4:2:0") << QStringList{"-y", "420"} << false;
        QTest::newRow("4:2:0 10-bit alpha") << QStringList{"-y", "420", "-d", "10"} << true;
        QTest::newRow("4:2:2") << QStringList{"-y", "422"} << false;
    }
    void stripsConvertAsTheWhole()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, alpha);
        // Tall and odd: many strips, a short last one.
        QImage picture = sourcePicture(37, 1283, alpha);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if ((x * 7 + y * 13) % 11 < 3)
                    picture.setPixel(x, y, qRgba(255 - y % 256, x * 6, (y / 3) % 256, alpha ? y % 256 : 255));
        const QString src = savedPng(picture, path("tall.png"));
        const QString file = path(QString(QTest::currentDataTag()).replace(' ', '_').remove(':') + ".avif");
        QVERIFY(runTool("avifenc", QStringList(options) << "-s"
                                                        << "10" << src << file));

        // libavif's own decode and one conversion of the whole picture, composed as ours is.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        avifDecoder* d = avifDecoderCreate();
        QCOMPARE(avifDecoderSetIOMemory(d, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                 AVIF_RESULT_OK);
        QCOMPARE(avifDecoderParse(d), AVIF_RESULT_OK);
        QCOMPARE(avifDecoderNextImage(d), AVIF_RESULT_OK);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, d->image);
        rgb.depth = 8;
        rgb.format = AVIF_RGB_FORMAT_RGBA;
        avifRGBImageAllocatePixels(&rgb);
        QCOMPARE(avifImageYUVToRGB(d->image, &rgb), AVIF_RESULT_OK);
        QImage whole(int(rgb.width), int(rgb.height), QImage::Format_ARGB32);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const uint8_t* p = rgb.pixels + size_t(y) * rgb.rowBytes + size_t(x) * 4;
                whole.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
            }
        avifRGBImageFreePixels(&rgb);
        avifDecoderDestroy(d);

        codec::Bitmap bmp;
        QCOMPARE(codec::readaviffile(file.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
        QCOMPARE(maxDifference(toImage(bmp), flatten(whole)), 0);
    }

    void cutAndBrokenFiles()
    {
        const QString src = savedPng(sourcePicture(67, 45, false), path("cut.png"));
        const QString file = path("cut.avif");
        QVERIFY(runTool("avifenc", {"-l", src, file}));
        const qint64 size = QFileInfo(file).size();
        codec::Bitmap kept;
        kept.allocate(3, 3, 8);
        for (qint64 bytes : {qint64(16), size / 3, size - 10}) {
            const QString cut = cutCopy(file, path("cut_part.avif"), bytes);
            const codec::Status s = codec::readaviffile(cut.toUtf8(), 24, false, kept, nullptr);
            QVERIFY2(s != codec::kOk, qPrintable(QString::number(bytes)));
            QCOMPARE(kept.width, 3);
        }
        // The box structure intact, the AV1 data garbage.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        for (qint64 i = bytes.size() - 200; i < bytes.size(); ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        QFile broken(path("broken.avif"));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(bytes) == bytes.size());
        broken.close();
        QVERIFY(codec::readaviffile(broken.fileName().toUtf8(), 24, false, kept, nullptr) != codec::kOk ||
                kept.width == 67);
    }
};

QTEST_GUILESS_MAIN(TestAvif)
#include "tst_avif.moc"
