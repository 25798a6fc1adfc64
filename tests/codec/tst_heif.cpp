// HEIC: files made by heif-enc, pixels held against heif-convert's decode (exact: one library),
// the count of pictures in the facts, the stored thumbnail serving a fit box, and files cut short.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

class TestHeif : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    static QImage reference(const QString& file, QRgb background)
    {
        return toolReference("heif-convert", {"{in}", "{out}"}, file, background);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("heif-enc").isEmpty() ||
            QStandardPaths::findExecutable("heif-convert").isEmpty())
            QSKIP("heif-enc and heif-convert (package libheif-examples) are needed for the HEIF fixtures");
    }

    void pixelsAndFacts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QString>("description");
        QTest::newRow("lossless") << QStringList{"-L"} << false << "8-bit";
        QTest::newRow("lossy") << QStringList{"-q", "60"} << false << "8-bit";
        QTest::newRow("alpha") << QStringList{"-q", "70"} << true << "8-bit, alpha";
    }
    void pixelsAndFacts()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, alpha);
        QFETCH(QString, description);
        const QString src = savedPng(sourcePicture(66, 44, alpha), path("src.png"));
        const QString file = path(QString(QTest::currentDataTag()) + ".heic");
        QVERIFY(runTool("heif-enc", QStringList(options) << src << "-o" << file));
        const QString problem = checkFixture(file, codec::readheiffile, "HEIC", description, reference, 0);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void imagesAndThumbnail()
    {
        const QString a = savedPng(sourcePicture(160, 120, false), path("a.png"));
        QImage other = sourcePicture(160, 120, false).mirrored(true, false);
        const QString b = savedPng(other, path("b.png"));
        const QString multi = path("multi.heic");
        QVERIFY(runTool("heif-enc", {"-q", "50", "-t", "40", a, b, b, "-o", multi}));
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(multi.toUtf8(), info), codec::kOk);
        QCOMPARE(QString::fromStdString(info.description), QString("8-bit, 3 images"));

        codec::ReadContext ctx;
        ctx.fitWidth = 30;
        ctx.fitHeight = 20;
        codec::Bitmap small;
        QCOMPARE(codec::readheiffile(multi.toUtf8(), 24, false, small, &ctx), codec::kOk);
        QCOMPARE(small.width, 40); // the thumbnail, which still covers the box
        QCOMPARE(small.fullWidth, 160);
        QCOMPARE(small.fullHeight, 120);
        ctx.fitWidth = 100;
        ctx.fitHeight = 100;
        codec::Bitmap full;
        QCOMPARE(codec::readheiffile(multi.toUtf8(), 24, false, full, &ctx), codec::kOk);
        QCOMPARE(full.width, 160);
        QCOMPARE(full.fullWidth, 0);
    }

    void cutFiles()
    {
        const QString src = savedPng(sourcePicture(66, 44, false), path("cut.png"));
        const QString file = path("cut.heic");
        QVERIFY(runTool("heif-enc", {"-q", "50", src, "-o", file}));
        const qint64 size = QFileInfo(file).size();
        codec::Bitmap kept;
        kept.allocate(3, 3, 8);
        for (qint64 bytes : {qint64(12), qint64(40), size / 2, size - 8}) {
            const QString cut = cutCopy(file, path("part.heic"), bytes);
            QVERIFY2(codec::readheiffile(cut.toUtf8(), 24, false, kept, nullptr) != codec::kOk,
                     qPrintable(QString::number(bytes)));
            QCOMPARE(kept.width, 3);
        }
    }
};

QTEST_GUILESS_MAIN(TestHeif)
#include "tst_heif.moc"
