// zorvex-cli convert over a photo collection: fitting into a box, folders walked with the file
// list's masks, outputs that exist, names that look like options, progress and the summary.
#include "CliRun.h"
#include "ExifFixture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace testing;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG stored width x height whose EXIF orientation is 6: upright it is height x width.
QByteArray turnedJpeg(int width, int height)
{
    const ExifBuilder b(true);
    return jpegWithApp1(halves(width, height), b.build({{b.shortValue(0x0112, 6)}}));
}

QStringList filesBelow(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

class TestCliBatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(ZORVEX_BUILD "/zorvex-cli"))
            QSKIP("zorvex-cli is not built in " ZORVEX_BUILD);
    }

    void fitKeepsAspectAndNeverEnlarges_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("expected");
        const QImage land = halves(400, 200), port = land.transformed(QTransform().rotate(90)); // red on top
        QTest::newRow("landscape") << encoded(land, "JPEG") << "a.jpg" << QStringList{"--fit", "100x100"}
                                   << QSize(100, 50);
        QTest::newRow("portrait") << encoded(port, "JPEG") << "a.jpg" << QStringList{"--fit", "100x100"}
                                  << QSize(50, 100);
        QTest::newRow("wide box, height decides")
            << encoded(land, "JPEG") << "a.jpg" << QStringList{"--fit", "1000x60"} << QSize(120, 60);
        QTest::newRow("EXIF-turned stands")
            << turnedJpeg(400, 200) << "a.jpg" << QStringList{"--fit", "100x100"} << QSize(50, 100);
        QTest::newRow("small is not enlarged")
            << encoded(halves(40, 20), "JPEG") << "a.jpg" << QStringList{"--fit", "100x100"} << QSize(40, 20);
        QTest::newRow("--enlarge enlarges") << encoded(halves(40, 20), "PNG") << "a.png"
                                            << QStringList{"--fit", "100x100", "--enlarge"} << QSize(100, 50);
        QTest::newRow("PNG, reduced by block averages")
            << encoded(land, "PNG") << "a.png" << QStringList{"--fit", "30x30"} << QSize(30, 15);
        QTest::newRow("--size is exact") << encoded(land, "JPEG") << "a.jpg" << QStringList{"--size", "30x30"}
                                         << QSize(30, 30);
    }
    void fitKeepsAspectAndNeverEnlarges()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        writeFile(dir.filePath(name), file);
        const Run r = cli(QStringList{"convert", dir.filePath(name), dir.filePath("out.png")} + options);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QImage out(dir.filePath("out.png"));
        QCOMPARE(out.size(), expected);
        // Upright and not mirrored: the red half comes first, on top for a standing picture.
        const bool standing = expected.height() > expected.width();
        const QPoint first = standing ? QPoint(out.width() / 2, 2) : QPoint(2, out.height() / 2);
        const QPoint last =
            standing ? QPoint(out.width() / 2, out.height() - 3) : QPoint(out.width() - 3, out.height() / 2);
        QVERIFY2(qRed(out.pixel(first)) > 200 && qBlue(out.pixel(first)) < 60, "red half not first");
        QVERIFY2(qBlue(out.pixel(last)) > 200 && qRed(out.pixel(last)) < 60, "blue half not last");
    }

    void badFitIsRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("no height") << QStringList{"--fit", "100"};
        QTest::newRow("zero") << QStringList{"--fit", "0x10"};
        QTest::newRow("with --size") << QStringList{"--fit", "10x10", "--size", "5x5"};
        QTest::newRow("--enlarge alone") << QStringList{"--enlarge"};
        QTest::newRow("suffix with a folder") << QStringList{"--to", "OUT", "--format", "png", "--suffix", "/../x"};
        QTest::newRow("jobs zero") << QStringList{"--to", "OUT", "--format", "png", "--jobs", "0"};
    }
    void badFitIsRefused()
    {
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        writeFile(dir.filePath("a.png"), encoded(halves(10, 10), "PNG"));
        for (QString& o : options)
            o.replace("OUT", dir.filePath("out"));
        const QStringList args = options.contains("--to")
                                     ? QStringList{"convert", dir.filePath("a.png")} + options
                                     : QStringList{"convert", dir.filePath("a.png"), dir.filePath("b.png")} + options;
        const Run r = cli(args);
        QCOMPARE(r.status, 2);
        QVERIFY(!QFile::exists(dir.filePath("b.png")));
        QVERIFY(filesBelow(dir.filePath("out")).isEmpty());
    }

    // The tree below a folder is recreated under --to with the mask applied; hidden entries and
    // a link back up the tree are left out; a folder without -r is a failure, not a silence.
    void recursiveRecreatesTheTree()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("photos");
        const QByteArray png = encoded(halves(8, 8), "PNG"), jpg = encoded(halves(8, 8), "JPEG");
        writeFile(in + "/top.jpg", jpg);
        writeFile(in + "/2024/summer/beach.JPG", jpg);
        writeFile(in + "/2024/scan.png", png);
        writeFile(in + "/2024/old.bmp", encoded(halves(8, 8), "BMP")); // not in the mask
        writeFile(in + "/2024/notes.txt", "not a picture");
        writeFile(in + "/.cache/thumb.jpg", jpg);
        QVERIFY(QFile::link(in, in + "/2024/loop"));
        const Run r = cli({"convert", "-r", in + "/", "--to", dir.filePath("web"), "--format", "png", "--mask",
                           "*.jpg;*.png", "--suffix", "_small"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(filesBelow(dir.filePath("web")),
                 (QStringList{"2024/scan_small.png", "2024/summer/beach_small.png", "top_small.png"}));
        QVERIFY(!QImage(dir.filePath("web/2024/summer/beach_small.png")).isNull());

        // Without a mask, the files the viewer reads: the BMP too, the text file not.
        const Run all = cli({"convert", "--recursive", in, "--to", dir.filePath("all"), "--format", "bmp"});
        QVERIFY2(all.status == 0, qPrintable(all.err));
        QCOMPARE(filesBelow(dir.filePath("all")).size(), 4);

        const Run flat = cli({"convert", in, "--to", dir.filePath("flat"), "--format", "png"});
        QCOMPARE(flat.status, 1);
        QVERIFY2(flat.err.contains("is a folder"), qPrintable(flat.err));
    }

    // An output that exists is skipped and counted, untouched; --overwrite replaces it; two
    // inputs for one output convert the first and report the second.
    void existingOutputsAndClashes()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a/photo.png"), b = dir.filePath("b/photo.png"), out = dir.filePath("out");
        writeFile(a, encoded(halves(8, 8), "PNG"));
        writeFile(b, encoded(halves(16, 16), "PNG"));
        writeFile(out + "/photo.bmp", "kept as it is");

        const Run skip = cli({"convert", a, "--to", out, "--format", "bmp"});
        QCOMPARE(skip.status, 0);
        QVERIFY2(skip.err.contains("converted 0, skipped 1, failed 0"), qPrintable(skip.err));
        QCOMPARE(readFile(out + "/photo.bmp"), QByteArray("kept as it is"));

        const Run replace = cli({"convert", a, "--to", out, "--format", "bmp", "--overwrite"});
        QVERIFY2(replace.status == 0, qPrintable(replace.err));
        QCOMPARE(QImage(out + "/photo.bmp").size(), QSize(8, 8));

        const Run clash = cli({"convert", a, b, "--to", dir.filePath("clash"), "--format", "bmp"});
        QCOMPARE(clash.status, 1);
        QVERIFY2(clash.err.contains(b + ": another input has the same name (" + a + ")"), qPrintable(clash.err));
        QCOMPARE(QImage(dir.filePath("clash/photo.bmp")).size(), QSize(8, 8));
        // Nothing half-written is left beside the outputs.
        QCOMPARE(filesBelow(dir.filePath("clash")), QStringList{"photo.bmp"});
        QCOMPARE(filesBelow(out), QStringList{"photo.bmp"});
    }

    // "--" ends the options: a file named like one is a file, in either form of the command.
    void namesAfterDoubleDashAreFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("--to.png"), encoded(halves(8, 8), "PNG"));
        const Run batch = cli({"convert", "--to", "out", "--format", "bmp", "--", "--to.png"},
                              QProcessEnvironment::systemEnvironment(), dir.path());
        QVERIFY2(batch.status == 0, qPrintable(batch.err));
        QVERIFY(QFile::exists(dir.filePath("out/--to.bmp")));
        const Run one =
            cli({"convert", "--", "--to.png", "--quality.bmp"}, QProcessEnvironment::systemEnvironment(), dir.path());
        QVERIFY2(one.status == 0, qPrintable(one.err));
        QVERIFY(QFile::exists(dir.filePath("--quality.bmp")));
        const Run without = cli({"convert", "--to.png", "x.bmp"}, QProcessEnvironment::systemEnvironment(), dir.path());
        QCOMPARE(without.status, 2);
    }

    // A mixed batch: every outcome counted, each failure with its reason, exit status 1; into a
    // pipe there is no progress line, and a clean batch says nothing at all.
    void summaryAndExitStatus()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        writeFile(dir.filePath("good.png"), encoded(halves(8, 8), "PNG"));
        writeFile(dir.filePath("done.png"), encoded(halves(8, 8), "PNG"));
        writeFile(dir.filePath("junk.png"), "this is no picture");
        writeFile(out + "/done.jpg", "converted before");
        const Run r = cli({"convert", dir.filePath("good.png"), dir.filePath("done.png"), dir.filePath("junk.png"),
                           dir.filePath("missing.png"), "--to", out, "--format", "jpg"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("converted 1, skipped 1, failed 2"), qPrintable(r.err));
        QVERIFY2(r.err.contains(dir.filePath("junk.png") + ": "), qPrintable(r.err));
        QVERIFY2(r.err.contains(dir.filePath("missing.png") + ": No such file or directory"), qPrintable(r.err));
        QVERIFY2(!r.err.contains('\r') && !r.err.contains('\x1b'), qPrintable(r.err));

        const Run clean = cli({"convert", dir.filePath("good.png"), "--to", dir.filePath("clean"), "--format", "jpg"});
        QCOMPARE(clean.status, 0);
        QCOMPARE(clean.err, QString());
        const Run quiet = cli({"convert", dir.filePath("done.png"), "--to", out, "--format", "jpg", "--quiet"});
        QCOMPARE(quiet.status, 0);
        QCOMPARE(quiet.err, QString());
    }

    // On a terminal the batch shows its one updating line and the summary. script(1) gives the
    // program a terminal of its own.
    // Ended by a signal in the middle of a save, the command leaves neither the output nor the
    // hidden file the save was writing.
    void endedMidSaveLeavesNoTemporary()
    {
        QTemporaryDir dir;
        QImage noise(3000, 2000, QImage::Format_RGB32);
        quint32 seed = 1;
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                row[x] = (seed = seed * 1664525u + 1013904223u) | 0xFF000000u;
        }
        QVERIFY(noise.save(dir.filePath("in.bmp")));
        QProcess p;
        p.start(QStringLiteral(ZORVEX_BUILD "/zorvex-cli"),
                {"convert", dir.filePath("in.bmp"), dir.filePath("out.png")});
        QVERIFY(p.waitForStarted());
        const auto hidden = [&] {
            return QDir(dir.path()).entryList({QStringLiteral(".out.png.zorvex-*")}, QDir::Files | QDir::Hidden);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!hidden().isEmpty() || p.state() == QProcess::NotRunning, 20000);
        if (p.state() == QProcess::NotRunning)
            QSKIP("the save ended before it could be interrupted");
        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(hidden(), QStringList());
        // The save may have ended between the look at the folder and the signal: then the output
        // is the whole picture, never a part of one.
        if (QFileInfo::exists(dir.filePath("out.png")))
            QCOMPARE(QImage(dir.filePath("out.png")).convertToFormat(QImage::Format_RGB32), noise);
    }

    void progressOnATerminal()
    {
        const QString script = QStandardPaths::findExecutable("script");
        if (script.isEmpty())
            QSKIP("script(1) is not installed");
        QTemporaryDir dir;
        QStringList inputs;
        for (int i = 0; i < 6; ++i) {
            inputs << dir.filePath(QString("p%1.png").arg(i));
            writeFile(inputs.last(), encoded(halves(64, 64), "PNG"));
        }
        QStringList command{ZORVEX_BUILD "/zorvex-cli", "convert"};
        command << inputs << "--to" << dir.filePath("out") << "--format"
                << "jpg"
                << "--jobs"
                << "2";
        QProcess p;
        p.start(script, {"-qec", command.join(' '), "/dev/null"});
        QVERIFY(p.waitForFinished(60000));
        const QString shown = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(shown.contains("/6 files\x1b[K"), qPrintable(shown));
        QVERIFY2(shown.contains("converted 6, skipped 0, failed 0"), qPrintable(shown));
    }
};

QTEST_GUILESS_MAIN(TestCliBatch)
#include "tst_cli_batch.moc"
