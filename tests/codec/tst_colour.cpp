// Embedded ICC profiles: a picture tagged with a profile that swaps red and green, through each
// format's own encoder, must come out in sRGB, red and green swapped back. The reference is
// ImageMagick's transform to sRGB (its own colour engine) of the tagged source for lossless
// files, and of the format tool's own decode for the others.
#include "codec/Animation.h"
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

    // An animation's frames come in the same colours as a still picture, and as stored when
    // colour management is off.
    void animationFramesFollowTheProfile()
    {
        // Two different frames: img2webp makes a still picture of two equal ones.
        const QString anim = path("anim.webp"), tagged = path("anim-icc.webp"), flopped = path("flopped.png");
        QVERIFY(runTool("convert", {tagged_, "-flop", flopped}));
        QVERIFY(runTool("img2webp", {"-lossless", tagged_, flopped, "-o", anim}));
        QVERIFY(runTool("webpmux", {"-set", "icc", kProfiles + "SwappedRedAndGreen.icc", anim, "-o", tagged}));
        QFile file(tagged);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QImage want = inSrgb(tagged_, path("anim.srgb.png")), raw(tagged_);
        QVERIFY(!want.isNull());
        for (const bool managed : {true, false}) {
            codec::ReadContext ctx;
            ctx.colourManaged = managed;
            codec::Status status = codec::kOk;
            const auto sequence = codec::openAnimation({bytes.begin(), bytes.end()}, status, &ctx);
            QVERIFY(sequence);
            std::vector<std::uint32_t> frame;
            QVERIFY(sequence->decodeFrame(0, frame));
            QCOMPARE(frame.size(), std::size_t(raw.width()) * std::size_t(raw.height()));
            const QImage& expected = managed ? want : raw;
            int worst = 0;
            for (int y = 0; y < raw.height(); ++y)
                for (int x = 0; x < raw.width(); ++x) {
                    const QRgb a = frame[std::size_t(y) * std::size_t(raw.width()) + std::size_t(x)];
                    const QRgb b = expected.pixel(x, y);
                    worst = std::max(
                        {worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
                }
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("managed %1: %2").arg(managed).arg(worst)));
        }
    }
};

QTEST_GUILESS_MAIN(TestColour)
#include "tst_colour.moc"
