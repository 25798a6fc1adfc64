// zorvex-cli info and convert decide as the viewer does: one probe refuses a damaged GIF for
// both, a cut-off file is refused unless asked for, and only the program's own messages appear.
#include "codec/Colour.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/Crde96.h"

#include "CliRun.h"
#include "tests/imaging/GifFixture.h"
#include "tests/imaging/MetafileFixture.h"
#include "tests/platform/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace imaging;
using namespace testing;

namespace {

QSize sizeOf(const QString& path)
{
    TImageInfo info;
    return QueryImageInfo(path, info) ? QSize(info.Width, info.Height) : QSize();
}

} // namespace

class TestCliPipeline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damagedSignatureIsRefusedByBoth();
    void truncatedFiles_data();
    void truncatedFiles();
    void infoSaysTruncated();
    void printsOnlyItsOwnMessages();
    void convertKeepsTheProfile();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestCliPipeline::initTestCase()
{
    if (!QFile::exists(QStringLiteral(ZORVEX_BUILD "/zorvex-cli")))
        QSKIP("zorvex-cli is not built in this build folder");
    // Two frames of noise, so that a cut three quarters in lies inside the second one's data.
    giffixture::Frame noise = giffixture::solid({0, 0, 100, 100}, 0);
    std::uint32_t seed = 7;
    for (GifPixelType& index : noise.indices) {
        seed = seed * 1103515245u + 12345u;
        index = GifPixelType((seed >> 16) & 3u);
    }
    const QList<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    QVERIFY(giffixture::write(path("good.gif"), 100, 100, palette, {noise, noise}));
    const QByteArray whole = getFile(path("good.gif"));
    QVERIFY(putFile(path("cut.gif"), whole.left(whole.size() * 3 / 4)));
    QByteArray damaged = whole;
    damaged.replace(0, 6, "GIF89i");
    QVERIFY(putFile(path("damaged.gif"), damaged));
    // A JPEG of noise cut in half: the reader keeps the rows it got and says the file is cut.
    codec::Bitmap photo;
    QVERIFY(photo.allocate(128, 128, 24));
    for (std::uint8_t& byte : photo.pixels) {
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 16);
    }
    QString error;
    QVERIFY(WriteImage(photo, path("photo.jpg"), ikJpg, ColorDepthOption::TrueColor, 24, TWriteOptions(), error));
    const QByteArray jpeg = getFile(path("photo.jpg"));
    QVERIFY(putFile(path("cutphoto.jpg"), jpeg.left(jpeg.size() / 2)));
}

// A tagged picture converts in its stored colours with its profile, fitted or not.
void TestCliPipeline::convertKeepsTheProfile()
{
    codec::Bitmap stored;
    QVERIFY(stored.allocate(64, 48, 24));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            stored.row(y)[x] = std::uint8_t(x + 3 * y);
    stored.colours.icc = codec::detail::adobeRgbProfile();
    QCOMPARE(codec::writepngfile(path("adobe.png").toUtf8(), 24, false, false, stored), codec::kOk);
    codec::ReadContext asStored;
    asStored.colourManaged = false;
    for (const QStringList& extra : {QStringList{}, QStringList{"--fit", "32x24"}}) {
        const QString out = path("adobe-out.tif");
        QFile::remove(out);
        QCOMPARE(cli(QStringList{"convert"} + extra + QStringList{path("adobe.png"), out}).status, 0);
        codec::Bitmap back;
        QCOMPARE(codec::readtiffile(out.toUtf8(), 24, false, 0, back, &asStored), codec::kOk);
        QVERIFY(back.colours.icc && *back.colours.icc == *stored.colours.icc);
        if (extra.isEmpty())
            QCOMPARE(ImageOfBitmap(back).copy(), ImageOfBitmap(stored).copy());
    }
}

void TestCliPipeline::damagedSignatureIsRefusedByBoth()
{
    const Run info = cli({"info", path("damaged.gif")});
    const Run convert = cli({"convert", path("damaged.gif"), path("damaged.png")});
    QCOMPARE(info.status, 1);
    QCOMPARE(convert.status, 1);
    const QString reason = CodecErrorText(codec::kNotRecognized);
    QVERIFY2(info.err.contains(reason), qPrintable(info.err));
    QVERIFY2(convert.err.contains(reason), qPrintable(convert.err));
    QVERIFY(!QFile::exists(path("damaged.png")));
}

void TestCliPipeline::truncatedFiles_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("written"); // in the folder "out", which starts empty
    QTest::newRow("one file, refused") << QStringList{"CUT", "OUT/cut.png"} << 1 << QStringList{};
    QTest::newRow("a JPEG, refused") << QStringList{"JPEG", "OUT/cut.png"} << 1 << QStringList{};
    QTest::newRow("one file, allowed") << QStringList{"CUT", "OUT/cut.png", "--allow-truncated"} << 0
                                       << QStringList{"cut.png"};
    QTest::newRow("batch: the others still converted")
        << QStringList{"GOOD", "CUT", "--to", "OUT", "--format", "png"} << 1 << QStringList{"good.png"};
    QTest::newRow("batch, allowed") << QStringList{"GOOD", "CUT", "--to", "OUT", "--format", "bmp", "--allow-truncated"}
                                    << 0 << QStringList{"cut.bmp", "good.bmp"};
}

void TestCliPipeline::truncatedFiles()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, written);
    const QString out = path("out");
    QDir(out).removeRecursively();
    QVERIFY(QDir().mkpath(out));
    for (QString& a : args) {
        a.replace("OUT", out);
        if (a == QLatin1String("CUT"))
            a = path("cut.gif");
        else if (a == QLatin1String("JPEG"))
            a = path("cutphoto.jpg");
        else if (a == QLatin1String("GOOD"))
            a = path("good.gif");
    }
    const Run r = cli(QStringList{"convert"} + args);
    QCOMPARE(r.status, status);
    if (status != 0) {
        const QString cut = args.contains(path("cutphoto.jpg")) ? path("cutphoto.jpg") : path("cut.gif");
        QVERIFY2(r.err.contains(cut + ": the file is truncated"), qPrintable(r.err));
    } else {
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    }
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), written);
    for (const QString& name : written)
        QCOMPARE(sizeOf(QDir(out).filePath(name)), QSize(100, 100));
}

void TestCliPipeline::infoSaysTruncated()
{
    const Run cut = cli({"info", path("cut.gif")});
    QCOMPARE(cut.status, 0);
    QVERIFY2(cut.out.endsWith("truncated: yes, the file is truncated\n"), qPrintable(cut.out));
    const Run good = cli({"info", path("good.gif")});
    QVERIFY2(good.out.endsWith("truncated: no\n"), qPrintable(good.out));
    const Run jpeg = cli({"info", path("cutphoto.jpg")});
    QVERIFY2(jpeg.out.endsWith("truncated: yes, the file is truncated\n"), qPrintable(jpeg.out));
}

// Metafiles need a GUI application for their fonts, whose platform start warns about a missing
// runtime folder; none of that reaches the user.
void TestCliPipeline::printsOnlyItsOwnMessages()
{
    const QString wmf = path("drawing.wmf");
    QVERIFY(putFile(wmf, fixture::Wmf()
                             .brush(fixture::rgb(0, 0, 255))
                             .select(0)
                             .rectangle(0, 0, 720, 720)
                             .build(QRect(0, 0, 1440, 720), 1440)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Run one = cli({"convert", wmf, path("drawing.png")}, env);
    QCOMPARE(one.status, 0);
    QCOMPARE(one.err, QString());
    QCOMPARE(one.out, QString());
    QCOMPARE(sizeOf(path("drawing.png")), QSize(96, 48));
    codec::Bitmap back;
    QString error;
    QVERIFY(ReadImage(path("drawing.png"), back, false, 0, error));
    const QImage drawn = ImageOfBitmap(back);
    QCOMPARE(QColor(drawn.pixel(10, 10)), QColor(0, 0, 255)); // the rectangle
    QCOMPARE(QColor(drawn.pixel(80, 10)), QColor(Qt::white)); // the background
    const Run batch = cli({"convert", wmf, path("good.gif"), "--to", path("quiet"), "--format", "png"}, env);
    QCOMPARE(batch.status, 0);
    QCOMPARE(batch.err, QString());
}

QTEST_GUILESS_MAIN(TestCliPipeline)
#include "tst_cli_pipeline.moc"
