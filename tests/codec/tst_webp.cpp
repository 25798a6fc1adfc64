// WebP: files made by cwebp and img2webp, pixels held against dwebp's own decode (exact: one
// library, so any difference is ours), alpha composed on the caller's background, the fit box,
// files cut short, and our writer read back by dwebp.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

class TestWebp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString source_;      // opaque
    QString alphaSource_; // with alpha

    QString make(const QString& name, const QStringList& options, const QString& from)
    {
        const QString out = path(name);
        if (!runTool("cwebp", QStringList(options) << "-quiet" << from << "-o" << out))
            return {};
        return out;
    }
    static QImage reference(const QString& file, QRgb background)
    {
        return toolReference("dwebp", {"-quiet", "{in}", "-o", "{out}"}, file, background);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("cwebp").isEmpty() || QStandardPaths::findExecutable("dwebp").isEmpty())
            QSKIP("cwebp and dwebp (package webp) are needed for the WebP fixtures");
        source_ = savedPng(sourcePicture(97, 61, false), path("src.png"));
        alphaSource_ = savedPng(sourcePicture(97, 61, true), path("alpha.png"));
        QVERIFY(!source_.isEmpty() && !alphaSource_.isEmpty());
    }

    void pixelsAndFacts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QString>("description");
        QTest::newRow("lossy") << QStringList{"-q", "75"} << false << "lossy";
        QTest::newRow("lossless") << QStringList{"-lossless"} << false << "lossless";
        QTest::newRow("lossy with alpha") << QStringList{"-q", "60"} << true << "lossy, alpha";
        QTest::newRow("lossless with alpha") << QStringList{"-lossless", "-exact"} << true << "lossless, alpha";
    }
    void pixelsAndFacts()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, alpha);
        QFETCH(QString, description);
        const QString file =
            make(QString(QTest::currentDataTag()).replace(' ', '_') + ".webp", options, alpha ? alphaSource_ : source_);
        QVERIFY(!file.isEmpty());
        const QString problem = checkFixture(file, codec::readwebpfile, "WebP", description, reference, 0);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // img2webp makes an animation of two frames; the reader gives the first, the probe counts them.
    void firstFrameOfAnimation()
    {
        QImage second = sourcePicture(97, 61, false);
        second.fill(Qt::red);
        const QString b = savedPng(second, path("frame2.png"));
        const QString anim = path("anim.webp");
        QVERIFY(runTool("img2webp", {"-lossless", source_, b, "-o", anim}));
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(anim.toUtf8(), info), codec::kOk);
        QCOMPARE(QString::fromStdString(info.description), QString("lossless, 2 frames"));
        codec::Bitmap bmp;
        QCOMPARE(codec::readwebpfile(anim.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
        QCOMPARE(maxDifference(toImage(bmp), QImage(source_)), 0);
    }

    // The decoder's scaling serves a fit box: the result covers the box, keeps the aspect, and
    // names the full size.
    void fitBoxScales()
    {
        const QString file = make("fit.webp", {"-q", "80"}, source_);
        codec::ReadContext ctx;
        ctx.fitWidth = 40;
        ctx.fitHeight = 10;
        codec::Bitmap bmp;
        QCOMPARE(codec::readwebpfile(file.toUtf8(), 24, false, bmp, &ctx), codec::kOk);
        QCOMPARE(bmp.width, 40);
        QCOMPARE(bmp.height, 26); // ceil(61 * 40 / 97)
        QCOMPARE(bmp.fullWidth, 97);
        QCOMPARE(bmp.fullHeight, 61);
        ctx.fitWidth = 200;
        ctx.fitHeight = 200;
        QCOMPARE(codec::readwebpfile(file.toUtf8(), 24, false, bmp, &ctx), codec::kOk);
        QCOMPARE(bmp.width, 97);
        QCOMPARE(bmp.fullWidth, 0);
    }

    // A lossy file cut in its data gives the rows it holds, flagged; cut in its header or not
    // WebP at all, the read fails and the caller's bitmap stays.
    void cutAndBrokenFiles()
    {
        const QString file = make("cut.webp", {"-q", "90"},
                                  sourcePicture(97, 300, false).save(path("tall.png")) ? path("tall.png") : QString());
        const qint64 size = QFileInfo(file).size();
        codec::Bitmap full;
        QCOMPARE(codec::readwebpfile(file.toUtf8(), 24, false, full, nullptr), codec::kOk);

        const QString half = cutCopy(file, path("half.webp"), size * 2 / 3);
        codec::Bitmap part;
        QCOMPARE(codec::readwebpfile(half.toUtf8(), 24, false, part, nullptr), codec::kOk);
        QVERIFY(part.truncated);
        QCOMPARE(part.height, 300);
        QCOMPARE(std::memcmp(part.row(0), full.row(0), std::size_t(part.stride) * 16), 0);

        codec::Bitmap kept;
        kept.allocate(3, 3, 8);
        for (qint64 bytes : {qint64(10), qint64(20), qint64(31)}) {
            const QString head = cutCopy(file, path("head.webp"), bytes);
            QVERIFY(codec::readwebpfile(head.toUtf8(), 24, false, kept, nullptr) != codec::kOk);
            QCOMPARE(kept.width, 3);
        }
        QByteArray junk("RIFF\x40\0\0\0WEBPVP8 \x30\0\0\0", 20);
        junk.append(48, '\x7f');
        QFile broken(path("junk.webp"));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(junk) == junk.size());
        broken.close();
        QVERIFY(codec::readwebpfile(broken.fileName().toUtf8(), 24, false, kept, nullptr) != codec::kOk);
        QCOMPARE(kept.width, 3);
    }

    // Our writer: lossless comes back exact through dwebp, also from an indexed picture; lossy
    // stays close and grows with the quality.
    void writerReadBackByDwebp()
    {
        const codec::Bitmap pic = gradient(97, 61);
        const QString lossless = path("ours_lossless.webp");
        QCOMPARE(codec::writewebpfile(lossless.toUtf8(), 50, true, 24, false, pic), codec::kOk);
        QCOMPARE(maxDifference(reference(lossless, 0xFFFFFFFFu), toImage(pic)), 0);

        const codec::Bitmap pal = indexed(33, 17, 8);
        const QString fromIndexed = path("ours_indexed.webp");
        QCOMPARE(codec::writewebpfile(fromIndexed.toUtf8(), 50, true, 8, false, pal), codec::kOk);
        QCOMPARE(maxDifference(reference(fromIndexed, 0xFFFFFFFFu), toImage(pal)), 0);

        const QString low = path("ours_q20.webp"), high = path("ours_q95.webp");
        QCOMPARE(codec::writewebpfile(low.toUtf8(), 20, false, 24, false, pic), codec::kOk);
        QCOMPARE(codec::writewebpfile(high.toUtf8(), 95, false, 24, false, pic), codec::kOk);
        QVERIFY(QFileInfo(high).size() > QFileInfo(low).size());
        // Lossy: as close to the picture as cwebp gets at the same quality.
        const QImage want = toImage(pic);
        const auto meanError = [&want](const QImage& back) {
            if (back.size() != want.size())
                return 1e9;
            double sum = 0;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x) {
                    const QRgb p = back.pixel(x, y), q = want.pixel(x, y);
                    sum +=
                        std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
                }
            return sum / (3.0 * want.width() * want.height());
        };
        const QString theirs = make("cwebp_q95.webp", {"-q", "95"}, savedPng(want, path("want.png")));
        const double ours = meanError(reference(high, 0xFFFFFFFFu)), cwebp = meanError(reference(theirs, 0xFFFFFFFFu));
        QVERIFY2(ours <= cwebp + 1.0, qPrintable(QString("%1 against cwebp's %2").arg(ours).arg(cwebp)));

        QCOMPARE(codec::writewebpfile(path("no/such/dir/x.webp").toUtf8(), 80, false, 24, false, pic),
                 codec::kCannotCreate);
        QCOMPARE(codec::writewebpfile(path("empty.webp").toUtf8(), 80, false, 24, false, codec::Bitmap{}),
                 codec::kBadArgument);
        QVERIFY(!QFileInfo::exists(path("empty.webp")));
    }
};

QTEST_GUILESS_MAIN(TestWebp)
#include "tst_webp.moc"
