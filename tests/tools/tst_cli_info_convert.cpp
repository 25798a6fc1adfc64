// zorvex-cli info and convert, run as a user would run them.
#include "CliRun.h"
#include "tests/codec/Helpers.h"
#include "codec/Codec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

namespace {

QString makeBmp(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    const QString path = dir.filePath(name);
    codec::writebmpfile(QFile::encodeName(path), 24, false, gradient(w, h));
    return path;
}

codec::FileInfo probe(const QString& path)
{
    codec::FileInfo info;
    codec::fileinfo(QFile::encodeName(path), info);
    return info;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(ZORVEX_BUILD "/zorvex-cli"))
            QSKIP("zorvex-cli is not built in " ZORVEX_BUILD);
    }

    void infoPrintsTheProbe()
    {
        QTemporaryDir dir;
        const Run r = cli({"info", makeBmp(dir, "a.png", 30, 20)});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString("kind: 0\nformat: BMP\nwidth: 30\nheight: 20\nbits: 24\ncolors: 16777216\n"
                                "description: Windows bitmap, uncompressed\npages: 0\ntruncated: no\n"));
    }

    void infoFailsWithText()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("junk.bmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a picture");
        f.close();
        const Run r = cli({"info", f.fileName()});
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains("not a picture of a known format"));
    }

    void convertByExtensionAndOptions_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QSize>("size");
        QTest::newRow("to pcx") << "b.pcx" << QStringList() << "PCX" << 24 << QSize(40, 30);
        QTest::newRow("to 8-bit tga") << "b.tga" << QStringList{"--depth", "8"} << "TGA" << 8 << QSize(40, 30);
        QTest::newRow("format beats extension")
            << "b.dat" << QStringList{"--format", "bmp", "--depth", "4"} << "BMP" << 4 << QSize(40, 30);
        QTest::newRow("resized, undithered")
            << "b.bmp" << QStringList{"--size", "10x7", "--no-dither", "--depth", "1"} << "BMP" << 1 << QSize(10, 7);
    }
    void convertByExtensionAndOptions()
    {
        QFETCH(QString, out);
        QFETCH(QStringList, options);
        QFETCH(QString, format);
        QFETCH(int, bits);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const Run r = cli(QStringList{"convert", makeBmp(dir, "a.bmp", 40, 30), dir.filePath(out)} + options);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const codec::FileInfo info = probe(dir.filePath(out));
        QCOMPARE(QString::fromStdString(info.name), format);
        QCOMPARE(info.bits, bits);
        QCOMPARE(QSize(info.width, info.height), size);
    }

    void convertFailures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing input") << QStringList{"convert", "/nonexistent/x.bmp", "OUT/y.bmp"} << 1
                                       << "No such file or directory";
        QTest::newRow("unknown extension") << QStringList{"convert", "IN", "OUT/y.xyz"} << 1 << "--format";
        QTest::newRow("bad depth") << QStringList{"convert", "IN", "OUT/y.bmp", "--depth", "7"} << 2 << "unknown depth";
        QTest::newRow("bad size") << QStringList{"convert", "IN", "OUT/y.bmp", "--size", "0x5"} << 2 << "--size";
        QTest::newRow("no writer for eps") << QStringList{"convert", "IN", "OUT/y.eps"} << 1 << "--format";
        QTest::newRow("unwritable folder")
            << QStringList{"convert", "IN", "/nonexistent/y.bmp"} << 1 << "cannot be created";
    }
    void convertFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString in = makeBmp(dir, "in.bmp", 8, 8);
        for (QString& a : args)
            a.replace("OUT", dir.path()).replace(QRegularExpression("^IN$"), in);
        const Run r = cli(args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"in.bmp"});
    }

    // Many inputs into a folder: every good one converted, a bad one reported, names clashing
    // across folders refused rather than overwritten.
    void batchIntoFolder()
    {
        QTemporaryDir dir;
        QStringList args{"convert"};
        for (int i = 0; i < 12; ++i)
            args << makeBmp(dir, QString("p%1.bmp").arg(i), 20 + i, 10);
        QDir(dir.path()).mkdir("other");
        args << makeBmp(dir, "other/p3.bmp", 5, 5);
        QFile junk(dir.filePath("junk.bmp"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("junk");
        junk.close();
        args << junk.fileName() << "--to" << dir.filePath("out") << "--format"
             << "pcx";
        const Run r = cli(args);
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("junk.bmp"));
        QVERIFY(r.err.contains("same name"));
        for (int i = 0; i < 12; ++i) {
            const codec::FileInfo info = probe(dir.filePath(QString("out/p%1.pcx").arg(i)));
            QCOMPARE(info.name, std::string("PCX"));
            QCOMPARE(info.width, 20 + i);
        }
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files).size(), 12);
    }

    // The batch loads as the window does: icons and GIFs, which the codec alone cannot read,
    // convert too, on several worker processes.
    void batchLoadsLikeTheWindow()
    {
        const QString ico = QStringLiteral(ZORVEX_SAMPLES "/zorvex.ico");
        const QString gif = QStringLiteral(ZORVEX_SAMPLES "/bounce.gif");
        if (!QFile::exists(ico) || !QFile::exists(gif))
            QSKIP("samples/ is not there");
        QTemporaryDir dir;
        QStringList args{"convert", ico, gif};
        for (int i = 0; i < 6; ++i)
            args << makeBmp(dir, QString("b%1.bmp").arg(i), 8 + i, 4);
        args << "--to" << dir.filePath("out") << "--format"
             << "png";
        const Run r = cli(args);
        QCOMPARE(r.status, 0);
        QCOMPARE(probe(dir.filePath("out/zorvex.png")).name, std::string("PNG"));
        const codec::FileInfo g = probe(dir.filePath("out/bounce.png"));
        QCOMPARE(g.width, 160);
        QCOMPARE(g.height, 160);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(probe(dir.filePath(QString("out/b%1.png").arg(i))).width, 8 + i);
    }

    void helpNamesEveryOption()
    {
        const Run r = cli({"convert", "--help"});
        QCOMPARE(r.status, 0);
        for (const char* opt : {"--format", "--depth", "--quality", "--smooth", "--interlaced", "--compression",
                                "--append", "--page", "--size", "--no-dither", "--to"})
            QVERIFY2(r.out.contains(opt), opt);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli_info_convert.moc"
