// The readers' row loops and ReadProgress: a read cancelled before it starts reads nothing, one
// cancelled half-way stops there, and one left alone counts every row it reads, for the full
// and the reduced decodes of PNG, JPEG (also progressive), TIFF, BMP (plain and RLE), TGA, PCX, GIF and WebP
// (lossy and lossless); JPEG XL, whose frame decodes in one call of libjxl, counts its rows once
// complete and answers a cancel that came meanwhile with kCancelled.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace codec;
using namespace std::chrono_literals;

namespace {

using Reader = Status (*)(const char*, ReadContext&, Bitmap&);

Status readPng(const char* p, ReadContext& c, Bitmap& b) { return readpngfile(p, 0, false, b, &c); }
Status readJpeg(const char* p, ReadContext& c, Bitmap& b) { return readjpgfile(p, 0, false, b, &c); }
Status readTiff(const char* p, ReadContext& c, Bitmap& b) { return readtiffile(p, 0, false, 0, b, &c); }
Status readBmp(const char* p, ReadContext& c, Bitmap& b) { return readbmpfile(p, 0, false, b, &c); }
Status readTga(const char* p, ReadContext& c, Bitmap& b) { return readtgafile(p, 0, false, b, &c); }
Status readPcx(const char* p, ReadContext& c, Bitmap& b) { return readpcxfile(p, 0, false, b, &c); }
Status readGif(const char* p, ReadContext& c, Bitmap& b) { return readgiffile(p, 0, false, b, &c); }
Status readWebp(const char* p, ReadContext& c, Bitmap& b) { return readwebpfile(p, 0, false, b, &c); }
Status readJxl(const char* p, ReadContext& c, Bitmap& b) { return readjxlfile(p, 0, false, b, &c); }

} // namespace

Q_DECLARE_METATYPE(Reader)

class TestCancel : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString write(const char* name, const char* format)
    {
        QImage img(4000, 3000, QImage::Format_RGB32); // long enough to be cancelled half-way
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
        const QString path = dir_.filePath(name);
        QImageWriter writer(path, format);
        return writer.write(img) ? path : QString();
    }

    // The picture at png converted by ImageMagick with args to name (or by cjxl for a .jxl); ""
    // when it cannot.
    QString convert(const QString& png, const QStringList& args, const char* name)
    {
        const QString path = dir_.filePath(name);
        const bool jxl = path.endsWith(QLatin1String(".jxl"));
        QProcess convert;
        convert.start(jxl ? QStringLiteral("cjxl") : QStringLiteral("convert"),
                      jxl ? QStringList{png, path} + args : QStringList{png} + args + QStringList{path});
        return convert.waitForFinished(120000) && convert.exitCode() == 0 ? path : QString();
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<int>("fit");       // the fit box's side, 0 for the full picture
        QTest::addColumn<bool>("rowByRow"); // counts the rows as they come, else once complete
        const QString png = write("p.png", "png");
        const QString jpg = write("p.jpg", "jpeg");
        QVERIFY(!png.isEmpty() && !jpg.isEmpty());
        QTest::newRow("png") << png << Reader(readPng) << 0 << true;
        QTest::newRow("png reduced") << png << Reader(readPng) << 500 << true;
        QTest::newRow("jpeg") << jpg << Reader(readJpeg) << 0 << true;
        QTest::newRow("jpeg reduced") << jpg << Reader(readJpeg) << 500 << true;
        const QString bmp = write("p.bmp", "bmp");
        QVERIFY(!bmp.isEmpty());
        QTest::newRow("bmp") << bmp << Reader(readBmp) << 0 << true;
        QTest::newRow("bmp reduced") << bmp << Reader(readBmp) << 500 << true;
        struct Converted {
            const char* name;
            QStringList args;
            Reader reader;
        };
        const Converted converted[] = {
            // Strips of 16 rows, uncompressed: the TIFF reader that goes row by row.
            // All its scans are read before the first row: counted and cancelled meanwhile.
            {"progressive.jpg", {"-interlace", "JPEG"}, readJpeg},
            {"p.tif", {"-define", "tiff:rows-per-strip=16"}, readTiff},
            {"rle.bmp", {"-colors", "256", "-compress", "RLE", "-type", "Palette"}, readBmp},
            {"p.tga", {}, readTga},
            {"rle.tga", {"-compress", "RLE"}, readTga},
            {"p.pcx", {}, readPcx},
            {"p8.pcx", {"-colors", "256", "-type", "Palette"}, readPcx},
            {"p.gif", {}, readGif},
            {"interlaced.gif", {"-interlace", "GIF"}, readGif},
            {"p.webp", {}, readWebp},
            {"lossless.webp", {"-define", "webp:lossless=true"}, readWebp},
            {"p.jxl", {"-d", "1"}, readJxl},
        };
        for (const Converted& c : converted) {
            const QString path = convert(png, c.args, c.name);
            if (path.isEmpty())
                continue; // ImageMagick missing or without that writer
            const bool rowByRow = c.reader != readJxl;
            QTest::newRow(c.name) << path << c.reader << 0 << rowByRow;
            QTest::newRow(qPrintable(QString(c.name) + " reduced")) << path << c.reader << 500 << rowByRow;
        }
    }
    void reads()
    {
        QFETCH(QString, path);
        QFETCH(Reader, reader);
        QFETCH(int, fit);
        QFETCH(bool, rowByRow);
        const QByteArray name = QFile::encodeName(path);
        auto context = [fit](ReadProgress& progress) {
            ReadContext ctx;
            ctx.fitWidth = ctx.fitHeight = fit;
            ctx.progress = &progress;
            return ctx;
        };

        ReadProgress whole;
        ReadContext ctx = context(whole);
        Bitmap bitmap;
        const auto started = std::chrono::steady_clock::now();
        QCOMPARE(int(reader(name.constData(), ctx, bitmap)), int(kOk));
        const auto took = std::chrono::steady_clock::now() - started;
        QVERIFY(whole.total.load() > 0);
        QCOMPARE(whole.done.load(), whole.total.load());

        ReadProgress before;
        before.cancel = true;
        ctx = context(before);
        Bitmap none;
        const auto cancelStarted = std::chrono::steady_clock::now();
        QCOMPARE(int(reader(name.constData(), ctx, none)), int(kCancelled));
        const auto cancelTook = std::chrono::steady_clock::now() - cancelStarted;
        QCOMPARE(before.done.load(), 0);
        // A progressive file is mostly its scans: a cancel seen only at the first row would
        // come after nearly all the work.
        if (path.contains(QLatin1String("progressive")))
            QVERIFY2(cancelTook < took / 4,
                     qPrintable(QStringLiteral("%1 of %2 ms").arg(cancelTook / 1ms).arg(took / 1ms)));

        // Cancelled from another thread once the first rows are in (a third of the way through
        // the whole read's time, for a reader that counts them at the end).
        ReadProgress midway;
        ctx = context(midway);
        std::atomic<bool> finished{false};
        std::thread canceller([&] {
            if (!rowByRow)
                std::this_thread::sleep_for(took / 3);
            while (rowByRow && !finished.load() && midway.done.load() == 0)
                std::this_thread::yield();
            midway.cancel = true;
        });
        Bitmap part;
        const Status status = reader(name.constData(), ctx, part);
        finished = true;
        canceller.join();
        QCOMPARE(int(status), int(kCancelled));
        if (rowByRow)
            QVERIFY2(midway.done.load() < midway.total.load(), qPrintable(QString::number(midway.done.load())));
    }
};

QTEST_MAIN(TestCancel)
#include "tst_cancel.moc"
