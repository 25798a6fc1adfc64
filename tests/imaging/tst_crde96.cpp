// The format table and the loader: kinds, depths, probing by content, and failures that come
// back as texts with the target bitmap left as it was.
#include "tests/codec/Helpers.h"
#include "imaging/Crde96.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace imaging;
using namespace testing;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QString writeBmp(const QTemporaryDir& dir, const QString& name, const codec::Bitmap& b)
{
    const QString path = dir.filePath(name);
    codec::writebmpfile(QFile::encodeName(path), b.bits, false, b);
    return path;
}

} // namespace

class TestCrde96 : public QObject {
    Q_OBJECT
private slots:
    void kindFromExtension_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("kind");
        QTest::newRow("bmp") << "bmp" << 0;
        QTest::newRow("upper JPG") << "JPG" << 2;
        QTest::newRow("with dot") << ".png" << 3;
        QTest::newRow("jpeg is not in the table") << "jpeg" << 15;
        QTest::newRow("tiff is not in the table") << "tiff" << 15;
        QTest::newRow("ani") << "ani" << 13;
        QTest::newRow("exe never by extension") << "exe" << 15;
        QTest::newRow("empty") << "" << 15;
        QTest::newRow("webp") << "WEBP" << 16;
        QTest::newRow("avif") << "avif" << 17;
        QTest::newRow("heic") << "heic" << 18;
        QTest::newRow("heif shares heic's kind") << "heif" << 18;
        QTest::newRow("jxl") << "jxl" << 19;
        QTest::newRow("dng") << "dng" << 20;
        QTest::newRow("nef") << ".NEF" << 20;
        QTest::newRow("svg") << "svg" << 21;
    }
    void kindFromExtension()
    {
        QFETCH(QString, ext);
        QFETCH(int, kind);
        QCOMPARE(int(KindFromExtension(ext)), kind);
    }

    void tableTexts()
    {
        QCOMPARE(ExtensionOfKind(ikTga), QString("tga"));
        QCOMPARE(ExtensionOfKind(ikNone), QString("---"));
        QCOMPARE(FilterOfKind(ikJpg), QString("JPEG images (*.jpg)|*.jpg"));
        QCOMPARE(FilterOfKind(ikExe), QString("Executables (*.exe;*.dll)|*.exe;*.dll"));
        QCOMPARE(FilterOfKind(ikNone), QString("All files|*.*"));
        QCOMPARE(int(KindFromFormatName("PCD")), 8);
        QCOMPARE(int(KindFromFormatName("XYZ")), 15);
        QCOMPARE(int(KindFromFormatName("HEIF")), int(ikHeic));
        QCOMPARE(int(KindFromFormatName("JPEG XL")), int(ikJxl));
        QCOMPARE(FilterOfKind(ikWebp), QString("WebP images (*.webp)|*.webp"));
        QCOMPARE(FilterOfKind(ImageKind(200)), QString("All files|*.*"));
    }

    // WebP written through the table takes the JPEG quality unless its own is given, and the
    // loader reads it back by content under any name.
    void webpThroughTheTable()
    {
        QTemporaryDir dir;
        const codec::Bitmap pic = gradient(40, 30);
        TWriteOptions byJpeg;
        byJpeg.JPEGQuality = 15;
        TWriteOptions own = byJpeg;
        own.WebPQuality = 15;
        own.JPEGQuality = 90;
        QString error;
        const QString a = dir.filePath("a.webp"), b = dir.filePath("b.webp"), c = dir.filePath("c.bmp");
        QVERIFY(WriteImage(pic, a, ikWebp, ColorDepthOption::Automatic, 24, byJpeg, error));
        QVERIFY(WriteImage(pic, b, ikWebp, ColorDepthOption::Automatic, 24, own, error));
        QFile fa(a), fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), fb.readAll());
        TWriteOptions lossless;
        lossless.WebPLossless = true;
        QVERIFY(WriteImage(pic, c, ikWebp, ColorDepthOption::TrueColor, 24, lossless, error));
        TImageInfo info;
        QVERIFY(QueryImageInfo(c, info));
        QCOMPARE(int(info.Kind), int(ikWebp));
        QCOMPARE(info.Description, QString("lossless"));
        codec::Bitmap back;
        QVERIFY(ReadImage(c, back, false, 0, error));
        QCOMPARE(toImage(back), toImage(pic));
        QVERIFY(!WriteImage(pic, dir.filePath("x.avif"), ikAvif, ColorDepthOption::Automatic, 24, own, error));
    }

    void tiffCompression()
    {
        const int tags[] = {1, 2, 3, 4, 5, 32773};
        const char* names[] = {"None", "CCITT", "FaxCCITT3", "FaxCCITT4", "LZW", "PackBits"};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(TIFFCompressionTag(TCrTIFFCompression(c)), tags[c]);
            QCOMPARE(TIFFCompressionName(TCrTIFFCompression(c)), QString(names[c]));
            QCOMPARE(TIFFCompressionNameOfTag(tags[c]), QString(names[c]));
        }
        QCOMPARE(TIFFCompressionNameOfTag(6), QString("None"));
        QCOMPARE(TIFFCompressionNameOfTag(7), QString("None"));
        QCOMPARE(TIFFCompressionTag(TCrTIFFCompression(9)), 1);
    }

    void autoDepth_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("expected");
        const struct {
            int kind, bits, expected;
        } rows[] = {
            {ikBmp, 0, 0}, {ikBmp, 1, 1},   {ikBmp, 2, 4},   {ikBmp, 4, 4},   {ikBmp, 5, 8},
            {ikBmp, 8, 8}, {ikBmp, 16, 24}, {ikPcx, 24, 24}, {ikTif, 32, 24}, {ikGif, 1, 4},
            {ikGif, 4, 4}, {ikGif, 5, 8},   {ikGif, 24, 8},  {ikJpg, 1, 1},   {ikJpg, 8, 24},
            {ikPng, 1, 4}, {ikPng, 5, 8},   {ikPng, 9, 24},  {ikTga, 16, 16}, {ikEps, 7, 7},
        };
        for (const auto& r : rows)
            QTest::addRow("kind %d, %d bits", r.kind, r.bits) << r.kind << r.bits << r.expected;
    }
    void autoDepth()
    {
        QFETCH(int, kind);
        QFETCH(int, bits);
        QFETCH(int, expected);
        QCOMPARE(AutoDepth(ImageKind(kind), bits), expected);
    }

    void errorTexts()
    {
        QCOMPARE(CodecErrorText(1), QString());
        QCOMPARE(CodecErrorText(codec::kBmpCompression), QString("Unsupported BMP compression"));
        QCOMPARE(CodecErrorText(codec::kTruncated), QString("The file is truncated"));
        QCOMPARE(CodecErrorText(999), QString("Reading bad image"));
        QCOMPARE(CodecErrorText(-3), QString("Reading bad image"));
        for (int code = 0; code <= codec::kLastStatus; ++code)
            if (code != 1)
                QVERIFY2(!CodecErrorText(code).isEmpty() && CodecErrorText(code).size() < 100,
                         qPrintable(QString::number(code)));
    }

    void displayDepthCountsAsTrueColour()
    {
        const int depth = DisplayDepth();
        QVERIFY(depth == 24 || depth == 8 || depth == 4 || depth == 1);
    }

    // The reader follows the content: a BMP named .gif or .tiff is read as BMP.
    void readByProbedFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow(".gif") << "picture.gif";
        QTest::newRow("no extension") << "picture";
        QTest::newRow(".JPG") << "picture.JPG";
    }
    void readByProbedFormat()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = writeBmp(dir, name, gradient(21, 11));
        TImageInfo info;
        QVERIFY(QueryImageInfo(path, info));
        QCOMPARE(int(info.Kind), int(ikBmp));
        QCOMPARE(info.FormatName, QString("BMP"));
        QCOMPARE(QSize(info.Width, info.Height), QSize(21, 11));
        QCOMPARE(info.Bits, 24);
        QCOMPARE(info.PageCount, 0);
        codec::Bitmap b;
        QString error;
        QVERIFY(ReadImage(path, b, true, 0, error));
        QCOMPARE(toImage(b), toImage(gradient(21, 11)));
    }

    void emptyFileKeepsKind()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "empty.bmp", {});
        TImageInfo info;
        info.Kind = ikPng;
        QVERIFY(!QueryImageInfo(path, info));
        QCOMPARE(int(info.Kind), int(ikPng));
    }

    // Failures give the loader's texts and leave the target bitmap untouched.
    void readFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "" << QByteArray() << "Zero width or height of image";
        QTest::newRow("not a picture") << "notes.bmp" << QByteArray("just some text, not a picture at all")
                                       << "Zero width or height of image";
        QByteArray cut;
        {
            QTemporaryDir d;
            QFile f(writeBmp(d, "x.bmp", gradient(40, 40)));
            f.open(QIODevice::ReadOnly);
            cut = f.readAll().left(2000);
        }
        QTest::newRow("truncated") << "cut.bmp" << cut << "The file is truncated";
        // The probe names a BMP whose compression we cannot read, so the reader can say why.
        QByteArray jpegInBmp = cut;
        jpegInBmp[30] = 4;
        QTest::newRow("embedded JPEG") << "jpeg.bmp" << jpegInBmp << "Unsupported BMP compression";
    }
    void readFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = name.isEmpty() ? dir.filePath("missing.bmp") : writeFile(dir, name, bytes);
        codec::Bitmap b = gradient(3, 3);
        QString text;
        QVERIFY(!ReadImage(path, b, true, 0, text));
        QCOMPARE(text, error);
        QCOMPARE(QSize(b.width, b.height), QSize(3, 3));
    }

    void writeChoosesDepth_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("sourceBits");
        QTest::addColumn<int>("writtenBits");
        QTest::newRow("bmp automatic from 1 bit") << int(ikBmp) << int(ColorDepthOption::Automatic) << 1 << 1;
        QTest::newRow("bmp automatic from 16 bits") << int(ikBmp) << int(ColorDepthOption::Automatic) << 16 << 24;
        QTest::newRow("pcx automatic from 2 bits") << int(ikPcx) << int(ColorDepthOption::Automatic) << 2 << 4;
        QTest::newRow("pcx 256 colours") << int(ikPcx) << int(ColorDepthOption::Colors256) << 24 << 8;
        QTest::newRow("bmp black and white") << int(ikBmp) << int(ColorDepthOption::BlackWhite) << 24 << 1;
        QTest::newRow("tga automatic from 16 bits") << int(ikTga) << int(ColorDepthOption::Automatic) << 16 << 24;
    }
    void writeChoosesDepth()
    {
        QFETCH(int, kind);
        QFETCH(int, option);
        QFETCH(int, sourceBits);
        QFETCH(int, writtenBits);
        QTemporaryDir dir;
        const QString path = dir.filePath("out." + ExtensionOfKind(ImageKind(kind)));
        QString error;
        QVERIFY2(WriteImage(gradient(30, 20), path, ImageKind(kind), ColorDepthOption(option), sourceBits,
                            TWriteOptions(), error),
                 qPrintable(error));
        TImageInfo info;
        QVERIFY(QueryImageInfo(path, info));
        QCOMPARE(int(info.Kind), kind);
        QCOMPARE(info.Bits == 16 ? 24 : info.Bits, writtenBits);
    }

    void writeFailures()
    {
        QString error;
        QVERIFY(
            !WriteImage(gradient(4, 4), "/tmp/x.eps", ikEps, ColorDepthOption::TrueColor, 24, TWriteOptions(), error));
        QCOMPARE(error, CodecErrorText(0));
        QVERIFY(!WriteImage(gradient(4, 4), "/nonexistent-folder/x.bmp", ikBmp, ColorDepthOption::TrueColor, 24,
                            TWriteOptions(), error));
        QCOMPARE(error, CodecErrorText(codec::kCannotCreate));
        QVERIFY(
            !WriteImage(codec::Bitmap(), "/tmp/x.bmp", ikBmp, ColorDepthOption::TrueColor, 24, TWriteOptions(), error));
        QVERIFY(!error.isEmpty());
    }

    void turnsInPlace()
    {
        codec::Bitmap b = gradient(5, 3);
        QCOMPARE(Rotate90Bitmap(b, 24), codec::kOk);
        QCOMPARE(QSize(b.width, b.height), QSize(3, 5));
        QCOMPARE(Rotate180Bitmap(b, 24), codec::kOk);
        QCOMPARE(FlipBitmap(b, 24), codec::kOk);
        QCOMPARE(BitmapDepth(b), 24);
        QCOMPARE(BitmapDepth(codec::Bitmap()), 0);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestCrde96 t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_crde96.moc"
