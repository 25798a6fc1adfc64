// Decoding ahead: what is taken is exactly what the file holds now.
#include "app/Prefetch.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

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
