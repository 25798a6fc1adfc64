// Gray pictures of the newer formats read as gray PNG files do: 8 bits with a gray palette (the
// probe says 8 bits, 256 colours), with the pixels of the format tool's own decode; gray with
// alpha stays 24-bit, composed on the background.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

class TestGray : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void grayStaysGray_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QStringList>("encode"); // {in} and {out} stand for the files
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QStringList>("decode");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("bits");
        const QStringList avifdec{"{in}", "{out}"}, heifConvert{"{in}", "{out}"}, djxl{"{in}", "{out}"};
        QTest::newRow("AVIF 4:0:0") << "avif"
                                    << "avifenc" << QStringList{"-s", "10", "-y", "400", "{in}", "{out}"} << "avifdec"
                                    << avifdec << false << 8;
        QTest::newRow("AVIF 4:0:0 alpha")
            << "avif"
            << "avifenc" << QStringList{"-s", "10", "-y", "400", "{in}", "{out}"} << "avifdec" << avifdec << true << 24;
        QTest::newRow("AVIF 4:4:4 of a gray source")
            << "avif"
            << "avifenc" << QStringList{"-s", "10", "-y", "444", "{in}", "{out}"} << "avifdec" << avifdec << false
            << 24;
        QTest::newRow("HEIC monochrome") << "heic"
                                         << "heif-enc" << QStringList{"-q", "90", "{in}", "-o", "{out}"}
                                         << "heif-convert" << heifConvert << false << 8;
        QTest::newRow("JPEG XL gray") << "jxl"
                                      << "cjxl" << QStringList{"{in}", "{out}", "-d", "1"} << "djxl" << djxl << false
                                      << 8;
        QTest::newRow("JPEG XL gray alpha")
            << "jxl"
            << "cjxl" << QStringList{"{in}", "{out}", "-d", "0"} << "djxl" << djxl << true << 24;
    }
    void grayStaysGray()
    {
        QFETCH(QString, extension);
        QFETCH(QString, encoder);
        QFETCH(QStringList, encode);
        QFETCH(QString, decoder);
        QFETCH(QStringList, decode);
        QFETCH(bool, alpha);
        QFETCH(int, bits);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '_').remove(':');
        QImage gray =
            sourcePicture(45, 31, alpha).convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < gray.width(); ++x) {
                const QRgb c = gray.pixel(x, y);
                const int v = qGray(c);
                gray.setPixel(x, y, qRgba(v, v, v, qAlpha(c)));
            }
        const QString source = path(tag + ".png");
        // A gray PNG (with alpha: gray + alpha), which the encoders keep as gray.
        QVERIFY(gray.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_Grayscale8).save(source, "PNG"));
        if (alpha)
            QVERIFY(runTool("convert", {source, "-colorspace", "Gray", "-type", "GrayscaleAlpha", source}));
        const QString file = path(tag + "." + extension);
        QStringList args;
        for (const QString& a : encode)
            args << (a == "{in}" ? source : a == "{out}" ? file : a);
        if (!runTool(encoder, args))
            QSKIP(qPrintable(encoder + " is needed"));
        const QImage want = toolReference(decoder, decode, file, 0xFF336699u);
        QVERIFY(!want.isNull());

        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(file.toUtf8(), info), codec::kOk);
        QCOMPARE(info.bits, bits);
        QCOMPARE(info.colors, bits == 8 ? 256 : 16777216);
        codec::ReadContext ctx;
        ctx.background = 0xFF336699u;
        codec::Bitmap bmp;
        const FileReader read = extension == "avif"   ? codec::readaviffile
                                : extension == "heic" ? codec::readheiffile
                                                      : codec::readjxlfile;
        QCOMPARE(read(file.toUtf8(), 24, false, bmp, &ctx), codec::kOk);
        QCOMPARE(bmp.bits, bits);
        if (bits == 8) {
            QCOMPARE(int(bmp.palette.size()), 256);
            for (int i = 0; i < 256; ++i)
                QCOMPARE(bmp.palette[size_t(i)], qRgb(i, i, i));
        }
        const int difference = maxDifference(toImage(bmp), want);
        QVERIFY2(difference >= 0 && difference <= 1, qPrintable(QString::number(difference)));
    }
};

QTEST_GUILESS_MAIN(TestGray)
#include "tst_gray.moc"
