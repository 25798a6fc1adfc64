// The PCX reader on files built byte by byte from the format's layout, the writer's round
// trips, and the corpus's damaged files.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

namespace {

// A 128-byte header; the caller appends the data.
QByteArray header(int bitsPerPlane, int planes, int width, int height, int bytesPerLine)
{
    QByteArray h(128, '\0');
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = char(bitsPerPlane);
    h[8] = char((width - 1) & 0xFF);
    h[9] = char((width - 1) >> 8);
    h[10] = char((height - 1) & 0xFF);
    h[11] = char((height - 1) >> 8);
    h[65] = char(planes);
    h[66] = char(bytesPerLine & 0xFF);
    h[67] = char(bytesPerLine >> 8);
    return h;
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

codec::Status readBytes(const QByteArray& data, codec::Bitmap& out)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("t.pcx"));
    if (!f.open(QIODevice::WriteOnly))
        return codec::kCannotCreate;
    f.write(data);
    f.close();
    return codec::readpcxfile(QFile::encodeName(f.fileName()), 0, false, out, nullptr);
}

} // namespace

class TestPcx : public QObject {
    Q_OBJECT
private slots:
    // 8 bits: a run of 0xC2 (two pixels) crosses from line 1 into line 2, and a literal
    // 0xC0-or-above value must come as a run of one. Palette at the end behind 0x0C.
    void eightBitRunAcrossLines()
    {
        QByteArray f = header(8, 1, 2, 2, 2);
        f += bytes({0x05, 0xC2, 0x07, 0xC1, 0xD0});
        QByteArray pal(769, '\0');
        pal[0] = 0x0C;
        pal[1 + 3 * 5] = char(0x11);
        pal[1 + 3 * 7 + 1] = char(0x22);
        pal[1 + 3 * 0xD0 + 2] = char(0x33);
        f += pal;
        codec::Bitmap b;
        QCOMPARE(readBytes(f, b), codec::kOk);
        QCOMPARE(b.bits, 8);
        QCOMPARE(int(b.row(0)[0]), 5);
        QCOMPARE(int(b.row(0)[1]), 7);
        QCOMPARE(int(b.row(1)[0]), 7);
        QCOMPARE(int(b.row(1)[1]), 0xD0);
        QCOMPARE(b.palette[5], 0xFF110000u);
        QCOMPARE(b.palette[7], 0xFF002200u);
        QCOMPARE(b.palette[0xD0], 0xFF000033u);
    }

    // 24 bits: each line holds the red, green and blue planes in turn.
    void threePlanes()
    {
        QByteArray f = header(8, 3, 2, 1, 2);
        f += bytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
        codec::Bitmap b;
        QCOMPARE(readBytes(f, b), codec::kOk);
        QCOMPARE(b.bits, 24);
        const QByteArray px(reinterpret_cast<const char*>(b.row(0)), 6);
        QCOMPARE(px, bytes({0x10, 0x30, 0x50, 0x20, 0x40, 0x60}));
    }

    // 16 colours as four 1-bit planes: plane p holds bit p of the index; header palette.
    void fourBitPlanes()
    {
        QByteArray f = header(1, 4, 2, 1, 2);
        // pixel 0 = index 0b0101 = 5, pixel 1 = 0b1010 = 10
        f += bytes({0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0});
        f[16 + 3 * 5] = char(0xAA);
        f[16 + 3 * 10 + 2] = char(0xBB);
        codec::Bitmap b;
        QCOMPARE(readBytes(f, b), codec::kOk);
        QCOMPARE(b.bits, 4);
        QCOMPARE(int(b.row(0)[0]), 0x5A);
        QCOMPARE(b.palette[5], 0xFFAA0000u);
        QCOMPARE(b.palette[10], 0xFF0000BBu);
    }

    // Version 3 means "no palette": the EGA colours, not the header's leftovers.
    void versionThreeUsesEgaColours()
    {
        QByteArray f = header(4, 1, 2, 1, 2);
        f[1] = 3;
        f[16 + 3 * 9] = char(0x12);
        f += bytes({0x9C, 0});
        codec::Bitmap b;
        QCOMPARE(readBytes(f, b), codec::kOk);
        QCOMPARE(b.palette[9], 0xFF5555FFu);
        QCOMPARE(b.palette[12], 0xFFFF5555u);
    }

    void damagedFilesFail_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QByteArray ok = header(8, 1, 4, 4, 4) + QByteArray(16, '\x01');
        QTest::newRow("data cut short") << ok.left(128 + 10) << int(codec::kTruncated);
        QTest::newRow("run cut short") << header(8, 1, 4, 1, 4) + bytes({0xC4}) << int(codec::kTruncated);
        QTest::newRow("header cut short") << ok.left(100) << int(codec::kTruncated);
        QTest::newRow("line narrower than picture")
            << header(8, 1, 40, 1, 4) + QByteArray(40, 1) << int(codec::kBadHeader);
        QTest::newRow("5 planes") << header(8, 5, 4, 1, 4) + QByteArray(20, 1) << int(codec::kUnsupportedDepth);
        QByteArray inverted = ok;
        inverted[8] = 0;
        inverted[4] = 9;
        QTest::newRow("xmax below xmin") << inverted << int(codec::kBadHeader);
    }
    void damagedFilesFail()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        codec::Bitmap b;
        QCOMPARE(int(readBytes(file, b)), status);
        QVERIFY(b.empty());
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        for (int bits : {1, 4, 8, 24})
            for (int w : {1, 9, 200})
                QTest::addRow("%d-bit, width %d", bits, w) << bits << w;
    }
    void roundTrip()
    {
        QFETCH(int, bits);
        QFETCH(int, width);
        QTemporaryDir dir;
        codec::Bitmap src = bits == 24 ? gradient(width, 6) : indexed(width, 6, bits);
        if (bits == 1)
            src.palette = {0xFF000000u, 0xFFFFFFFFu};
        const QByteArray path = QFile::encodeName(dir.filePath("out.pcx"));
        QCOMPARE(codec::writepcxfile(path, bits, false, src), codec::kOk);
        codec::Bitmap back;
        QCOMPARE(codec::readpcxfile(path, 0, false, back, nullptr), codec::kOk);
        QCOMPARE(back.bits, bits);
        QCOMPARE(toImage(back), toImage(src));
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(path, info), codec::kOk);
        QCOMPARE(info.name, std::string("PCX"));
    }

    void corpusFilesNeverCrash_data()
    {
        QTest::addColumn<QString>("file");
        const QString dir = corpus("pillow-tests/Tests/images/");
        for (const QString& f : QDir(dir).entryList({"*.pcx"}))
            QTest::newRow(qPrintable(f)) << dir + f;
        if (!QDir(dir).exists())
            QTest::newRow("corpus absent") << dir; // the test skips it
    }
    void corpusFilesNeverCrash()
    {
        QFETCH(QString, file);
        if (!QFile::exists(file))
            QSKIP("corpus not found under " ZORVEX_CORPUS);
        codec::Bitmap b;
        const codec::Status s = codec::readpcxfile(QFile::encodeName(file), 0, false, b, nullptr);
        if (QFileInfo(file).fileName().startsWith("ossfuzz"))
            QVERIFY(s != codec::kOk);
        if (s != codec::kOk)
            QVERIFY(*codec::StatusText(s));
    }
};

QTEST_GUILESS_MAIN(TestPcx)
#include "tst_pcx.moc"
