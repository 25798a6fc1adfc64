// Decoding ahead: what is taken is exactly what the file holds now.
#include "app/Prefetch.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

using namespace app;

class TestPrefetch : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString writeJpeg(const QString& name, int w, int h, QColor color)
    {
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(color);
        const QString path = dir_.filePath(name);
        [&] { QVERIFY(img.save(path, "JPEG", 90)); }();
        return path;
    }

private slots:
    void takesTheHeldDecode()
    {
        const QString path = writeJpeg("a.jpg", 64, 48, Qt::red);
        TDecodeAhead ahead;
        const TDecodeRequest req{path, 0, true, 0, 0};
        ahead.request(req);
        QVERIFY(ahead.holds(req));
        QVERIFY(!ahead.take(TDecodeRequest{path, 0, true, 32, 24})); // another box: not this one
        ahead.request(req);
        const std::optional<TDecoded> got = ahead.take(req);
        QVERIFY(got);
        QCOMPARE(got->bitmap.width, 64);
        QCOMPARE(got->info.FormatName, QStringLiteral("JPEG"));
        QCOMPARE(got->info.Width, 64);
        QVERIFY(!ahead.take(req)); // taken once
    }

    void reducedDecodeKeepsTheFullSize()
    {
        const QString path = writeJpeg("big.jpg", 1600, 1200, Qt::blue);
        TDecodeAhead ahead;
        const TDecodeRequest req{path, 0, true, 400, 300};
        ahead.request(req);
        const std::optional<TDecoded> got = ahead.take(req);
        QVERIFY(got);
        QVERIFY(got->bitmap.width < 1600);
        QVERIFY(got->bitmap.width >= 400);
        QCOMPARE(got->bitmap.fullWidth, 1600);
        QCOMPARE(got->info.Width, 1600); // the probe reports the file, not the decode
    }

    // A picture beyond the pixel limit, asked for without a fit box, comes reduced to the
    // stand-in box; a read that must give every pixel still fails.
    void tooLargeToHoldComesReducedToTheStandIn()
    {
        const QString path = dir_.filePath("huge.png");
        const int w = 65535, h = 4097;
        FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
        QVERIFY(f);
        png_structp wr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(wr);
        png_init_io(wr, f);
        png_set_IHDR(wr, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(wr, info);
        std::vector<png_byte> row((w + 7) / 8, 0xFF);
        for (int y = 0; y < h; ++y)
            png_write_row(wr, row.data());
        png_write_end(wr, nullptr);
        png_destroy_write_struct(&wr, &info);
        std::fclose(f);
        TDecodeRequest every{path, 0, false, 0, 0};
        const TDecoded refused = DecodeNow(every);
        QVERIFY(!refused.ok);
        QVERIFY(!refused.readError.isEmpty());
        TDecodeRequest view = every;
        view.standInWidth = 1280;
        view.standInHeight = 1024;
        const TDecoded shown = DecodeNow(view);
        QVERIFY2(shown.ok, qPrintable(shown.readError));
        QCOMPARE(shown.bitmap.fullWidth, w);
        QCOMPARE(shown.bitmap.fullHeight, h);
        QVERIFY(shown.bitmap.height >= 1024 && shown.bitmap.height < 2048);
        QCOMPARE(shown.info.Width, w);
    }

    // A file rewritten after it was decoded ahead must be read again, never shown stale.
    void fileChangedSinceDecodeIsDropped()
    {
        const QString path = writeJpeg("c.jpg", 64, 48, Qt::green);
        TDecodeAhead ahead;
        const TDecodeRequest req{path, 0, true, 0, 0};
        ahead.request(req);
        QTRY_VERIFY(ahead.ready()); // decoded before the rewrite
        QFile::remove(path);
        writeJpeg("c.jpg", 80, 60, Qt::green);
        QVERIFY(!ahead.take(req));
    }

    void failuresAndNonCodecFilesGiveNothing()
    {
        QFile bad(dir_.filePath("bad.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        TDecodeAhead ahead;
        const TDecodeRequest req{bad.fileName(), 0, true, 0, 0};
        ahead.request(req);
        QVERIFY(!ahead.take(req));
        QVERIFY(!TDecodeAhead::Decodable("x.gif"));
        QVERIFY(!TDecodeAhead::Decodable("x.ICO"));
        QVERIFY(TDecodeAhead::Decodable("x.jpeg"));
        ahead.request(TDecodeRequest{"x.gif", 0, true, 0, 0});
        QVERIFY(!ahead.holds(TDecodeRequest{"x.gif", 0, true, 0, 0}));
    }
};

QTEST_GUILESS_MAIN(TestPrefetch)
#include "tst_prefetch.moc"
