// The readers' row loops and ReadProgress: a read cancelled before it starts reads nothing, one
// cancelled half-way stops there, and one left alone counts every row it reads, for the full
// and the reduced decodes of PNG, JPEG, TIFF, BMP (plain and RLE), TGA, PCX and GIF.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace codec;

namespace {

using Reader = Status (*)(const char*, ReadContext&, Bitmap&);

Status readPng(const char* p, ReadContext& c, Bitmap& b) { return readpngfile(p, 0, false, b, &c); }
Status readJpeg(const char* p, ReadContext& c, Bitmap& b) { return readjpgfile(p, 0, false, b, &c); }
Status readTiff(const char* p, ReadContext& c, Bitmap& b) { return readtiffile(p, 0, false, 0, b, &c); }
Status readBmp(const char* p, ReadContext& c, Bitmap& b) { return readbmpfile(p, 0, false, b, &c); }
Status readTga(const char* p, ReadContext& c, Bitmap& b) { return readtgafile(p, 0, false, b, &c); }
Status readPcx(const char* p, ReadContext& c, Bitmap& b) { return readpcxfile(p, 0, false, b, &c); }
Status readGif(const char* p, ReadContext& c, Bitmap& b) { return readgiffile(p, 0, false, b, &c); }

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

    // The picture at png converted by ImageMagick with args to name; "" when it cannot.
    QString convert(const QString& png, const QStringList& args, const char* name)
    {
        const QString path = dir_.filePath(name);
        QProcess convert;
        convert.start(QStringLiteral("convert"), QStringList{png} + args + QStringList{path});
        return convert.waitForFinished(120000) && convert.exitCode() == 0 ? path : QString();
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<int>("fit"); // the fit box's side, 0 for the full picture
        const QString png = write("p.png", "png");
        const QString jpg = write("p.jpg", "jpeg");
        QVERIFY(!png.isEmpty() && !jpg.isEmpty());
        QTest::newRow("png") << png << Reader(readPng) << 0;
        QTest::newRow("png reduced") << png << Reader(readPng) << 500;
        QTest::newRow("jpeg") << jpg << Reader(readJpeg) << 0;
        QTest::newRow("jpeg reduced") << jpg << Reader(readJpeg) << 500;
        const QString bmp = write("p.bmp", "bmp");
        QVERIFY(!bmp.isEmpty());
        QTest::newRow("bmp") << bmp << Reader(readBmp) << 0;
        QTest::newRow("bmp reduced") << bmp << Reader(readBmp) << 500;
        struct Converted {
            const char* name;
            QStringList args;
            Reader reader;
        };
        const Converted converted[] = {
            // Strips of 16 rows, uncompressed: the TIFF reader that goes row by row.
            {"p.tif", {"-define", "tiff:rows-per-strip=16"}, readTiff},
            {"rle.bmp", {"-colors", "256", "-compress", "RLE", "-type", "Palette"}, readBmp},
            {"p.tga", {}, readTga},
            {"rle.tga", {"-compress", "RLE"}, readTga},
            {"p.pcx", {}, readPcx},
            {"p8.pcx", {"-colors", "256", "-type", "Palette"}, readPcx},
            {"p.gif", {}, readGif},
            {"interlaced.gif", {"-interlace", "GIF"}, readGif},
        };
        for (const Converted& c : converted) {
            const QString path = convert(png, c.args, c.name);
            if (path.isEmpty())
                continue; // ImageMagick missing or without that writer
            QTest::newRow(c.name) << path << c.reader << 0;
            QTest::newRow(qPrintable(QString(c.name) + " reduced")) << path << c.reader << 500;
        }
    }
    void reads()
    {
        QFETCH(QString, path);
        QFETCH(Reader, reader);
        QFETCH(int, fit);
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
        QCOMPARE(int(reader(name.constData(), ctx, bitmap)), int(kOk));
        QVERIFY(whole.total.load() > 0);
        QCOMPARE(whole.done.load(), whole.total.load());

        ReadProgress before;
        before.cancel = true;
        ctx = context(before);
        Bitmap none;
        QCOMPARE(int(reader(name.constData(), ctx, none)), int(kCancelled));
        QCOMPARE(before.done.load(), 0);

        // Cancelled from another thread once the first rows are in.
        ReadProgress midway;
        ctx = context(midway);
        std::atomic<bool> finished{false};
        std::thread canceller([&] {
            while (!finished.load() && midway.done.load() == 0)
                std::this_thread::yield();
            midway.cancel = true;
        });
        Bitmap part;
        const Status status = reader(name.constData(), ctx, part);
        finished = true;
        canceller.join();
        QCOMPARE(int(status), int(kCancelled));
        QVERIFY2(midway.done.load() < midway.total.load(), qPrintable(QString::number(midway.done.load())));
    }
};

QTEST_MAIN(TestCancel)
#include "tst_cancel.moc"
