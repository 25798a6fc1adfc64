// Embedded ICC profiles: a picture tagged with a profile that swaps red and green, through each
// format's own encoder, must come out in sRGB, red and green swapped back. The reference is
// ImageMagick's transform to sRGB (its own colour engine) of the tagged source for lossless
// files, and of the format tool's own decode for the others.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

namespace {

const QString kProfiles = QStringLiteral("/usr/share/color/icc/colord/");

QImage inSrgb(const QString& tagged, const QString& out)
{
    if (!runTool("convert", {tagged, "-profile", kProfiles + "sRGB.icc", out}))
        return {};
    return QImage(out);
}

} // namespace

class TestColour : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString tagged_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kProfiles + "SwappedRedAndGreen.icc"))
            QSKIP("the ICC profiles of colord-data are needed");
        const QString plain = savedPng(sourcePicture(61, 37, false), path("plain.png"));
        tagged_ = path("tagged.png");
        QVERIFY(runTool("convert", {plain, "-profile", kProfiles + "SwappedRedAndGreen.icc", tagged_}));
    }

    void shownInSrgb_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QStringList>("encode"); // {in} and {out} stand for the files
        QTest::addColumn<QString>("decoder");    // empty: the file is lossless, the source serves
        QTest::addColumn<QStringList>("decode");
        QTest::addColumn<QString>("extension");
        QTest::newRow("WebP lossless") << "cwebp"
                                       << QStringList{"-quiet", "-lossless", "-metadata", "icc", "{in}", "-o", "{out}"}
                                       << "" << QStringList{} << "webp";
        QTest::newRow("AVIF lossless") << "avifenc" << QStringList{"-l", "{in}", "{out}"} << "" << QStringList{}
                                       << "avif";
        QTest::newRow("HEIC") << "heif-enc" << QStringList{"-L", "{in}", "-o", "{out}"} << "heif-convert"
                              << QStringList{"{in}", "{out}"} << "heic";
        QTest::newRow("JPEG XL lossless")
            << "cjxl" << QStringList{"{in}", "{out}", "-d", "0"} << "" << QStringList{} << "jxl";
        QTest::newRow("JPEG XL lossy") << "cjxl" << QStringList{"{in}", "{out}", "-d", "1"} << "djxl"
                                       << QStringList{"{in}", "{out}"} << "jxl";
    }
    void shownInSrgb()
    {
        QFETCH(QString, encoder);
        QFETCH(QStringList, encode);
        QFETCH(QString, decoder);
        QFETCH(QStringList, decode);
        QFETCH(QString, extension);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '_');
        const QString file = path(tag + "." + extension);
        const auto fill = [](QStringList args, const QString& in, const QString& out) {
            for (QString& a : args)
                a = a == "{in}" ? in : a == "{out}" ? out : a;
            return args;
        };
        QVERIFY(runTool(encoder, fill(encode, tagged_, file)));
        QString reference = tagged_;
        if (!decoder.isEmpty()) {
            reference = path(tag + ".tool.png");
            QVERIFY(runTool(decoder, fill(decode, file, reference)));
        }
        const QImage want = inSrgb(reference, path(tag + ".srgb.png"));
        QVERIFY(!want.isNull());

        codec::Bitmap bmp;
        const FileReader read = extension == "webp"   ? codec::readwebpfile
                                : extension == "avif" ? codec::readaviffile
                                : extension == "heic" ? codec::readheiffile
                                                      : codec::readjxlfile;
        QCOMPARE(read(file.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
        const QImage ours = toImage(bmp);
        const int difference = maxDifference(ours, want);
        QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
        // Not the tagged values shown as they stand: red and green came back swapped.
        const QRgb raw = QImage(tagged_).pixel(50, 3), shown = ours.pixel(50, 3);
        QVERIFY(qAbs(qRed(raw) - qRed(shown)) > 20 && qAbs(qRed(raw) - qGreen(shown)) <= 12);
    }
};

QTEST_GUILESS_MAIN(TestColour)
#include "tst_colour.moc"
