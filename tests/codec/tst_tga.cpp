// The TGA reader against three suites' references, their broken files, and our writer.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

class TestTga : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QDir(corpus("")).exists())
            QSKIP("corpus not found under " ZORVEX_CORPUS "; the TGA corpus tests are skipped");
    }

    void matchesReference_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference");
        const QString pillow = corpus("pillow-tests/Tests/images/tga/common/");
        for (const QString& f : QDir(pillow).entryList({"*.tga"})) {
            const QString ref = f.section('_', 0, 1) + ".png";
            QTest::newRow(qPrintable("pillow " + f)) << pillow + f << pillow + ref;
        }
        const QString rs = corpus("image-rs-tests/tests/");
        for (const QString& f : QDir(rs + "images/tga/testsuite").entryList({"*.tga"}))
            if (QFile::exists(rs + "reference/tga/testsuite/" + f + ".png"))
                QTest::newRow(qPrintable("image-rs " + f))
                    << rs + "images/tga/testsuite/" + f << rs + "reference/tga/testsuite/" + f + ".png";
        const QString gdk = corpus("gdk-pixbuf-tests/reftests/tga/");
        for (const QString& f : QDir(gdk).entryList({"*.tga"}))
            QTest::newRow(qPrintable("gdk " + f)) << gdk + f << gdk + f + ".ref.png";
    }
    void matchesReference()
    {
        QFETCH(QString, file);
        QFETCH(QString, reference);
        const QImage ref(reference);
        QVERIFY(!ref.isNull());
        codec::Bitmap bmp;
        const QByteArray path = QFile::encodeName(file);
        QCOMPARE(codec::readtgafile(path, 0, false, bmp, nullptr), codec::kOk);
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(path, info), codec::kOk);
        QCOMPARE(info.name, std::string("TGA"));
        // The suites widen 5-bit channels by rounding and by bit copying: they differ by 1.
        const int tolerance = info.bits == 16 ? 1 : 0;
        const int diff = maxDifference(toImage(bmp), flatten(ref));
        QVERIFY2(diff >= 0 && diff <= tolerance, qPrintable(QString("difference %1").arg(diff)));
    }

    // Broken and hostile files fail with a text, or decode, but never crash or hang.
    void brokenFilesFailCleanly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("mustFail");
        for (const QString& f : QDir(corpus("gdk-pixbuf-tests/fail")).entryList({"*.tga"}))
            QTest::newRow(qPrintable(f)) << corpus("gdk-pixbuf-tests/fail/") + f << true;
        for (const QString& f : QDir(corpus("image-rs-tests/tests/regression/tga")).entryList({"*.tga"}))
            QTest::newRow(qPrintable(f)) << corpus("image-rs-tests/tests/regression/tga/") + f << false;
        QTest::newRow("cross_scan_line_truncated")
            << corpus("pillow-tests/Tests/images/cross_scan_line_truncated.tga") << true;
    }
    void brokenFilesFailCleanly()
    {
        QFETCH(QString, file);
        QFETCH(bool, mustFail);
        codec::Bitmap bmp;
        const codec::Status s = codec::readtgafile(QFile::encodeName(file), 0, false, bmp, nullptr);
        if (mustFail)
            QVERIFY(s != codec::kOk);
        if (s != codec::kOk) {
            QVERIFY(*codec::StatusText(s));
            QVERIFY(bmp.empty());
        }
    }
};

class TestTgaWrite : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("writtenBits");
        QTest::newRow("24-bit") << 24 << 24;
        QTest::newRow("8-bit") << 8 << 8;
        QTest::newRow("4-bit as colour map") << 4 << 8;
        QTest::newRow("1-bit as colour map") << 1 << 8;
    }
    void roundTrip()
    {
        QFETCH(int, bits);
        QFETCH(int, writtenBits);
        QTemporaryDir dir;
        const codec::Bitmap src = bits == 24 ? gradient(37, 9) : indexed(37, 9, bits);
        const QByteArray path = QFile::encodeName(dir.filePath("out.tga"));
        QCOMPARE(codec::writetgafile(path, bits, false, src), codec::kOk);
        codec::Bitmap back;
        QCOMPARE(codec::readtgafile(path, 0, false, back, nullptr), codec::kOk);
        QCOMPARE(back.bits, writtenBits);
        QCOMPARE(toImage(back), toImage(src));
    }

    void shortPaletteIsPadded()
    {
        QTemporaryDir dir;
        codec::Bitmap src = indexed(9, 3, 8);
        src.palette.resize(20);
        const QByteArray path = QFile::encodeName(dir.filePath("short.tga"));
        QCOMPARE(codec::writetgafile(path, 8, false, src), codec::kOk);
        codec::Bitmap back;
        QCOMPARE(codec::readtgafile(path, 0, false, back, nullptr), codec::kOk);
        QCOMPARE(toImage(back), toImage(src));
    }

    // A colour-mapped TGA with a 10-byte ID begins 0x0A 0x01 0x01, as a PCX does: the probe
    // must still call it a TGA.
    void tgaThatLooksLikePcx()
    {
        QByteArray f(18, '\0');
        f[0] = 10;
        f[1] = 1;
        f[2] = 1;
        f[5] = 2;
        f[7] = 24; // two map entries of 24 bits
        f[12] = 2;
        f[14] = 1; // 2 x 1
        f[16] = 8;
        f[17] = 0x20;
        f += QByteArray(10, 'i');
        f += QByteArray("\x00\x00\xff\xff\x00\x00", 6);
        f += QByteArray("\x01\x00", 2);
        QTemporaryDir dir;
        QFile out(dir.filePath("x.tga"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f);
        out.close();
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(QFile::encodeName(out.fileName()), info), codec::kOk);
        QCOMPARE(info.name, std::string("TGA"));
        codec::Bitmap b;
        QCOMPARE(codec::readtgafile(QFile::encodeName(out.fileName()), 0, false, b, nullptr), codec::kOk);
        QCOMPARE(toImage(b).pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(toImage(b).pixel(1, 0), qRgb(255, 0, 0));
    }

    // 24 bits asked to become a colour-mapped file: a palette from the picture, with and
    // without dithering, and both close to the original.
    void trueColourToColourMap_data()
    {
        QTest::addColumn<bool>("dither");
        QTest::newRow("plain") << false;
        QTest::newRow("dithered") << true;
    }
    void trueColourToColourMap()
    {
        QFETCH(bool, dither);
        QTemporaryDir dir;
        const codec::Bitmap src = gradient(64, 64);
        const QByteArray path = QFile::encodeName(dir.filePath("out.tga"));
        QCOMPARE(codec::writetgafile(path, 8, dither, src), codec::kOk);
        codec::Bitmap back;
        QCOMPARE(codec::readtgafile(path, 0, false, back, nullptr), codec::kOk);
        QCOMPARE(back.bits, 8);
        QVERIFY(back.palette.size() > 16);
        const int diff = maxDifference(toImage(back), toImage(src));
        QVERIFY2(diff < (dither ? 120 : 64), qPrintable(QString::number(diff)));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        TestTga t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestTgaWrite t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_tga.moc"
