// JPEG reader and writer against djpeg and ImageMagick on the corpus suites.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/Formats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace codec;
using namespace codecfmt;

class TestJpeg : public QObject {
    Q_OBJECT
private slots:
    void suiteMatchesDjpeg_data();
    void suiteMatchesDjpeg();
    void inkAndOddFilesMatchReference_data();
    void inkAndOddFilesMatchReference();
    void undecodableProcessesFailClearly_data();
    void undecodableProcessesFailClearly();
    void exifOrientationStandsUpright_data();
    void exifOrientationStandsUpright();
    void fitBoxPicksSmallestCoveringScale_data();
    void fitBoxPicksSmallestCoveringScale();
    void requestedDepthIsDelivered();
    void truncatedFileGivesPartialPicture();
    void badFilesNeverCrash();
    void writerOutputReadsBackElsewhere_data();
    void writerOutputReadsBackElsewhere();
    void writerQualityAndSmoothingTakeEffect();
    void writerRefusesUnwritablePath();
};

// A macro, not a function: QSKIP must return from the test function itself.
#define requireCorpus()                                                                                                \
    do {                                                                                                               \
        if (!haveCorpus())                                                                                             \
            QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");                             \
    } while (0)

void TestJpeg::suiteMatchesDjpeg_data()
{
    QTest::addColumn<QString>("file");
    if (!haveCorpus())
        return;
    // Same library, same IDCT and upsampling: our pixels must equal djpeg's exactly.
    for (const char* process :
         {"baseline", "extended_huffman", "extended_arithmetic", "progressive_huffman", "progressive_arithmetic"}) {
        const QDir dir(corpus(QStringLiteral("jpegsuite/jpeg/") + QLatin1String(process)));
        for (const QString& name : dir.entryList({QStringLiteral("*x8_*.jpg")}, QDir::Files)) {
            if (name.contains(QLatin1String("cmyk")) || name.contains(QLatin1String("dnl")))
                continue;
            QTest::newRow(qPrintable(QLatin1String(process) + QLatin1Char('/') + name)) << dir.filePath(name);
        }
    }
    QTest::newRow("testorig") << corpus(QStringLiteral("libjpeg-turbo-testimages/testimages/testorig.jpg"));
    QTest::newRow("testimgint") << corpus(QStringLiteral("libjpeg-turbo-testimages/testimages/testimgint.jpg"));
    QTest::newRow("testimgari") << corpus(QStringLiteral("libjpeg-turbo-testimages/testimages/testimgari.jpg"));
}

void TestJpeg::suiteMatchesDjpeg()
{
    requireCorpus();
    QFETCH(QString, file);
    Bitmap bmp;
    QCOMPARE(readjpgfile(file.toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
    const Rgb ref = runPpm(QStringLiteral("djpeg"), {QStringLiteral("-rgb"), QStringLiteral("-ppm"), file});
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QCOMPARE(d.maxAbs, 0);
    FileInfo info;
    QCOMPARE(detail::probeJpeg(file.toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.name, std::string("JPEG"));
    QCOMPARE(info.width, bmp.width);
    QCOMPARE(info.height, bmp.height);
    QCOMPARE(info.bits, bmp.bits);
}

void TestJpeg::inkAndOddFilesMatchReference_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference"); // a PNG, or empty for ImageMagick's decode of the file
    QTest::addColumn<int>("meanTolerance");
    const QString ref = QStringLiteral("jpeg-decoder-tests/tests/reftest/images/");
    for (const char* name : {"ycck", "restarts", "non-interleaved-mcu", "grayscale_16x24_sampling2x2", "16bit-qtables",
                             "progressive3", "mjpeg", "extraneous-data"})
        QTest::newRow(name) << corpus(ref + QLatin1String(name) + QStringLiteral(".jpg"))
                            << corpus(ref + QLatin1String(name) + QStringLiteral(".png")) << 2;
    // CMYK from Adobe's writers stores the inks inverted.
    QTest::newRow("cmyk baseline") << corpus(QStringLiteral("jpegsuite/jpeg/baseline/32x32x8_cmyk.jpg")) << QString()
                                   << 2;
    QTest::newRow("cmyk interleaved") << corpus(QStringLiteral("jpegsuite/jpeg/baseline/32x32x8_cmyk_interleaved.jpg"))
                                      << QString() << 2;
}

void TestJpeg::inkAndOddFilesMatchReference()
{
    requireCorpus();
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(int, meanTolerance);
    // The references show the stored colours: an embedded profile (the YCCK file has one) is
    // left aside here.
    ReadContext asStored;
    asStored.colourManaged = false;
    Bitmap bmp;
    QCOMPARE(readjpgfile(file.toLocal8Bit().constData(), 24, false, bmp, &asStored), kOk);
    const Rgb ref = magick(reference.isEmpty() ? file : reference);
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QVERIFY2(d.maxAbs < 256, "size differs");
    QVERIFY2(d.meanAbs <= meanTolerance, qPrintable(QStringLiteral("mean difference %1").arg(d.meanAbs)));
}

void TestJpeg::undecodableProcessesFailClearly_data()
{
    QTest::addColumn<QString>("file");
    if (!haveCorpus())
        return;
    for (const char* process : {"lossless_huffman", "lossless_arithmetic", "ls"}) {
        const QDir dir(corpus(QStringLiteral("jpegsuite/jpeg/") + QLatin1String(process)));
        const QStringList names = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files);
        for (int i = 0; i < names.size(); i += 7) // a spread of predictors and depths
            QTest::newRow(qPrintable(QLatin1String(process) + QLatin1Char('/') + names[i])) << dir.filePath(names[i]);
    }
    QTest::newRow("12-bit monkey") << corpus(QStringLiteral("libjpeg-turbo-testimages/testimages/monkey12.jpg"));
    QTest::newRow("12-bit baseline") << corpus(
        QStringLiteral("jpegsuite/jpeg/extended_huffman/32x32x12_ycbcr_interleaved.jpg"));
    QTest::newRow("DNL") << corpus(QStringLiteral("jpegsuite/jpeg/baseline/32x32x8_dnl.jpg"));
}

void TestJpeg::undecodableProcessesFailClearly()
{
    requireCorpus();
    QFETCH(QString, file);
    if (!QFile::exists(file))
        QSKIP("fixture missing from this corpus snapshot");
    // The probe still names the file, so the viewer can say why it cannot show it.
    FileInfo info;
    QCOMPARE(detail::probeJpeg(file.toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.name, std::string("JPEG"));
    Bitmap bmp;
    QCOMPARE(readjpgfile(file.toLocal8Bit().constData(), 24, false, bmp, nullptr), kJpegProcess);
    QVERIFY(bmp.empty());
    QVERIFY(std::string(StatusText(kJpegProcess)).size() > 0);
}

void TestJpeg::exifOrientationStandsUpright_data()
{
    QTest::addColumn<QString>("file");
    for (const char* shape : {"Landscape", "Portrait"})
        for (int n = 0; n <= 8; ++n)
            QTest::newRow(qPrintable(QStringLiteral("%1_%2").arg(QLatin1String(shape)).arg(n)))
                << corpus(QStringLiteral("exif-orientation-examples/%1_%2.jpg").arg(QLatin1String(shape)).arg(n));
}

void TestJpeg::exifOrientationStandsUpright()
{
    requireCorpus();
    QFETCH(QString, file);
    Bitmap bmp;
    QCOMPARE(readjpgfile(file.toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
    const Rgb ref = magick(file, {QStringLiteral("-auto-orient")});
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QVERIFY2(
        d.maxAbs < 256,
        qPrintable(
            QStringLiteral("size %1x%2, expected %3x%4").arg(bmp.width).arg(bmp.height).arg(ref.width).arg(ref.height)));
    QVERIFY2(d.meanAbs < 1.0, qPrintable(QStringLiteral("mean difference %1").arg(d.meanAbs)));
    FileInfo info;
    QCOMPARE(detail::probeJpeg(file.toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.width, bmp.width);
    QCOMPARE(info.height, bmp.height);
}

void TestJpeg::fitBoxPicksSmallestCoveringScale_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("boxW");
    QTest::addColumn<int>("boxH");
    QTest::addColumn<QString>("djpegScale");                                                  // empty: the full size
    const QString land = corpus(QStringLiteral("exif-orientation-examples/Landscape_1.jpg")); // 1800x1200
    const QString port6 = corpus(QStringLiteral("exif-orientation-examples/Portrait_6.jpg")); // stored turned
    QTest::newRow("quarter covers") << land << 400 << 250 << QStringLiteral("2/8");
    QTest::newRow("height decides") << land << 400 << 400 << QStringLiteral("3/8");
    QTest::newRow("box larger than picture") << land << 4000 << 3000 << QString();
    QTest::newRow("tiny box") << land << 10 << 10 << QStringLiteral("1/8");
    QTest::newRow("turned picture swaps the box") << port6 << 150 << 225 << QStringLiteral("1/8");
}

void TestJpeg::fitBoxPicksSmallestCoveringScale()
{
    requireCorpus();
    QFETCH(QString, file);
    QFETCH(int, boxW);
    QFETCH(int, boxH);
    QFETCH(QString, djpegScale);
    Bitmap full;
    QCOMPARE(readjpgfile(file.toLocal8Bit().constData(), 24, false, full, nullptr), kOk);
    ReadContext ctx;
    ctx.fitWidth = boxW;
    ctx.fitHeight = boxH;
    Bitmap bmp;
    QCOMPARE(readjpgfile(file.toLocal8Bit().constData(), 24, false, bmp, &ctx), kOk);
    QVERIFY(bmp.width >= std::min(boxW, full.width));
    QVERIFY(bmp.height >= std::min(boxH, full.height));
    if (djpegScale.isEmpty()) {
        QCOMPARE(bmp.width, full.width);
        QCOMPARE(bmp.fullWidth, 0);
        return;
    }
    QCOMPARE(bmp.fullWidth, full.width);
    QCOMPARE(bmp.fullHeight, full.height);
    Rgb ref = runPpm(QStringLiteral("djpeg"), {QStringLiteral("-rgb"), QStringLiteral("-scale"), djpegScale, file});
    QVERIFY(ref.valid());
    if (bmp.width != ref.width) { // a turned file: djpeg gives the stored orientation
        QVERIFY(!(bmp.width == ref.width && bmp.height == ref.height));
        QCOMPARE(bmp.width, ref.height);
        QCOMPARE(bmp.height, ref.width);
        return;
    }
    QCOMPARE(compare(fromBitmap(bmp), ref).maxAbs, 0);
}

void TestJpeg::requestedDepthIsDelivered()
{
    requireCorpus();
    const QByteArray file = corpus(QStringLiteral("libjpeg-turbo-testimages/testimages/testorig.jpg")).toLocal8Bit();
    for (int bits : {1, 4, 8, 24, 0}) {
        Bitmap bmp;
        QCOMPARE(readjpgfile(file.constData(), bits, true, bmp, nullptr), kOk);
        QCOMPARE(bmp.bits, bits == 0 ? 24 : bits);
    }
    // A grayscale file asked for 24 bits keeps its own 8.
    Bitmap gray;
    const QByteArray g = corpus(QStringLiteral("jpegsuite/jpeg/baseline/32x32x8_grayscale.jpg")).toLocal8Bit();
    QCOMPARE(readjpgfile(g.constData(), 24, false, gray, nullptr), kOk);
    QCOMPARE(gray.bits, 8);
    QCOMPARE(gray.palette.size(), size_t(256));
}

void TestJpeg::truncatedFileGivesPartialPicture()
{
    requireCorpus();
    QFile in(corpus(QStringLiteral("libjpeg-turbo-testimages/testimages/testorig.jpg")));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(whole.left(whole.size() / 2));
    out.close();
    Bitmap bmp;
    QCOMPARE(readjpgfile(cut.toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
    QCOMPARE(bmp.width, 227);
    QCOMPARE(bmp.height, 149);
    // Only the header: nothing to show, and a clear status rather than a blank picture.
    out.open(QIODevice::WriteOnly);
    out.write(whole.left(300));
    out.close();
    QVERIFY(readjpgfile(cut.toLocal8Bit().constData(), 24, false, bmp, nullptr) != kOk || !bmp.empty());
}

void TestJpeg::badFilesNeverCrash()
{
    requireCorpus();
    QStringList files;
    for (const char* folder :
         {"imagetestsuite/jpg", "jpeg-decoder-tests/tests/crashtest/images", "pillow-tests/Tests/images"}) {
        const QDir dir(corpus(QLatin1String(folder)));
        for (const QString& name : dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files))
            files << dir.filePath(name);
    }
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/jpeg"));
    for (const QString& name : regress.entryList(QDir::Files))
        files << regress.filePath(name);
    QVERIFY(files.size() > 50);
    for (const QString& file : files) {
        // A failed read leaves the caller's picture as it was.
        Bitmap bmp = sentinel();
        const Status status = readjpgfile(file.toLocal8Bit().constData(), 24, false, bmp, nullptr);
        QVERIFY(status == kOk || isSentinel(bmp));
        QVERIFY(status != kOk || (bmp.width > 0 && bmp.pixels.size() == size_t(bmp.stride) * bmp.height));
    }
}

void TestJpeg::writerOutputReadsBackElsewhere_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("colorspace");
    QTest::addColumn<int>("sourceBits");
    QTest::newRow("true colour") << 24 << QStringLiteral("sRGB") << 24;
    QTest::newRow("black and white is grayscale") << 1 << QStringLiteral("Gray") << 24;
    QTest::newRow("256 colours stays colour") << 8 << QStringLiteral("sRGB") << 24;
    QTest::newRow("from a 4-bit picture") << 24 << QStringLiteral("sRGB") << 4;
}

void TestJpeg::writerOutputReadsBackElsewhere()
{
    QFETCH(int, bits);
    QFETCH(QString, colorspace);
    QFETCH(int, sourceBits);
    Bitmap src = gradient(123, 77, false);
    if (sourceBits != 24) {
        Bitmap reduced;
        QCOMPARE(ConvertDepth(src, sourceBits, false, reduced), kOk);
        src = reduced;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    QCOMPARE(writejpgfile(path.toLocal8Bit().constData(), 90, 0, bits, src), kOk);
    QCOMPARE(
        run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %[colorspace]"), path}),
        QStringLiteral("JPEG 123 77 ") + colorspace);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left behind
    if (bits == 24 && sourceBits == 24) {
        const Difference d = compare(magick(path), fromBitmap(src));
        QVERIFY2(d.meanAbs < 3, qPrintable(QString::number(d.meanAbs)));
    }
}

void TestJpeg::writerQualityAndSmoothingTakeEffect()
{
    const Bitmap src = gradient(200, 150);
    QTemporaryDir dir;
    auto write = [&](int quality, int smoothing) {
        const QString path = dir.filePath(QStringLiteral("q%1s%2.jpg").arg(quality).arg(smoothing));
        if (writejpgfile(path.toLocal8Bit().constData(), quality, smoothing, 24, src) != kOk)
            return QByteArray();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray low = write(10, 0), high = write(95, 0), smooth = write(95, 60);
    QVERIFY(!low.isEmpty() && !high.isEmpty() && !smooth.isEmpty());
    QVERIFY(low.size() < high.size() / 2);
    QVERIFY(smooth != high);
    QCOMPARE(run(QStringLiteral("identify"),
                 {QStringLiteral("-format"), QStringLiteral("%Q"), dir.filePath(QStringLiteral("q10s0.jpg"))}),
             QStringLiteral("10"));
}

void TestJpeg::writerRefusesUnwritablePath()
{
    const Bitmap src = gradient(10, 10);
    QCOMPARE(writejpgfile("/nonexistent-folder/out.jpg", 90, 0, 24, src), kCannotCreate);
    Bitmap empty;
    QTemporaryDir dir;
    QCOMPARE(writejpgfile(dir.filePath(QStringLiteral("e.jpg")).toLocal8Bit().constData(), 90, 0, 24, empty),
             kBadArgument);
}

QTEST_GUILESS_MAIN(TestJpeg)
#include "tst_jpeg.moc"
