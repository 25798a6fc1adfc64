// JPEG XL: files made by cjxl, pixels held against djxl's decode (lossless also against the
// source), the first frame of an animation and the frame count, and files cut short.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

class TestJxl : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    static QImage reference(const QString& file, QRgb background)
    {
        return toolReference("djxl", {"{in}", "{out}", "--bits_per_sample", "8"}, file, background);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("cjxl").isEmpty() || QStandardPaths::findExecutable("djxl").isEmpty())
            QSKIP("cjxl and djxl (package libjxl-tools) are needed for the JPEG XL fixtures");
    }

    void pixelsAndFacts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QString>("description");
        QTest::newRow("lossless") << QStringList{"-d", "0"} << false << "8-bit";
        QTest::newRow("lossy") << QStringList{"-d", "2"} << false << "8-bit";
        QTest::newRow("lossless alpha") << QStringList{"-d", "0"} << true << "8-bit, alpha";
    }
    void pixelsAndFacts()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, alpha);
        QFETCH(QString, description);
        const QString src = savedPng(sourcePicture(71, 43, alpha), path("src.png"));
        const QString file = path(QString(QTest::currentDataTag()).replace(' ', '_') + ".jxl");
        QVERIFY(runTool("cjxl", QStringList{src, file} + options));
        const QString problem = checkFixture(file, codec::readjxlfile, "JPEG XL", description, reference, 0);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (options.contains("0")) {
            codec::ReadContext ctx;
            ctx.background = 0xFF102030u;
            codec::Bitmap bmp;
            QCOMPARE(codec::readjxlfile(file.toUtf8(), 24, false, bmp, &ctx), codec::kOk);
            QCOMPARE(maxDifference(toImage(bmp), flatten(QImage(src), ctx.background)), 0);
        }
    }

    // An animated GIF through cjxl: the reader shows frame one, the probe counts three.
    void firstFrameOfAnimation()
    {
        const QString gif = path("anim.gif");
        QVERIFY(runTool("convert", {"-delay", "10", "-size", "40x30", "xc:red", "xc:lime", "xc:blue", gif}));
        const QString file = path("anim.jxl");
        QVERIFY(runTool("cjxl", {gif, file, "-d", "0"}));
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(file.toUtf8(), info), codec::kOk);
        QVERIFY2(QString::fromStdString(info.description).endsWith("3 frames"), info.description.c_str());
        codec::Bitmap bmp;
        QCOMPARE(codec::readjxlfile(file.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
        QCOMPARE(bmp.width, 40);
        QCOMPARE(toImage(bmp).pixel(20, 15), qRgb(255, 0, 0));
    }

    // Cut short: a clean failure, or a picture flagged truncated; never a crash.
    void cutFiles()
    {
        const QString src = savedPng(sourcePicture(300, 200, false), path("cut.png"));
        const QString file = path("cut.jxl");
        QVERIFY(runTool("cjxl", {src, file, "-d", "1"}));
        const qint64 size = QFileInfo(file).size();
        for (qint64 bytes : {qint64(2), qint64(12), size / 4, size / 2, size - 4}) {
            const QString cut = cutCopy(file, path("part.jxl"), bytes);
            codec::Bitmap bmp;
            bmp.allocate(3, 3, 8);
            const codec::Status s = codec::readjxlfile(cut.toUtf8(), 24, false, bmp, nullptr);
            if (s == codec::kOk) {
                QVERIFY2(bmp.truncated, qPrintable(QString::number(bytes)));
                QCOMPARE(bmp.width, 300);
            } else {
                QCOMPARE(bmp.width, 3);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestJxl)
#include "tst_jxl.moc"
