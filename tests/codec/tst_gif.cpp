// GIF probe and first-frame reader against the pygif suite's composited frames; writer read back
// by ImageMagick.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/Formats.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gif_lib.h>

using namespace codec;
using namespace codecfmt;

class TestGif : public QObject {
    Q_OBJECT
private slots:
    void firstFrameMatchesSuite_data();
    void firstFrameMatchesSuite();
    void transparencyShowsCallersBackground();
    void probeNamesScreenAndTable_data();
    void probeNamesScreenAndTable();
    void badFilesNeverCrash();
    void screenBeyondWhatTheFileCanPaintIsRefused();
    void indicesWithoutAColourShowBlack();
    void writerOutputReadsBackElsewhere_data();
    void writerOutputReadsBackElsewhere();
};

static const QString kSuite = QStringLiteral("gif-test-suite-pygif/");

// The suite's expected first frame, RGBA composed onto bg; invalid when the file must give none.
static Rgb expectedFirstFrame(const QString& test, std::uint32_t bg, bool* invalid)
{
    QSettings conf(corpus(kSuite + test + QStringLiteral(".conf")), QSettings::IniFormat);
    const QString frames = conf.value(QStringLiteral("config/frames")).toStringList().join(QLatin1Char(',')).trimmed();
    *invalid = frames.isEmpty();
    Rgb rgb;
    if (*invalid)
        return rgb;
    const QString first = frames.section(QLatin1Char(','), 0, 0).trimmed();
    const QString pixels = conf.value(first + QStringLiteral("/pixels")).toString();
    rgb.width = conf.value(QStringLiteral("config/width")).toInt();
    rgb.height = conf.value(QStringLiteral("config/height")).toInt();
    QFile f(corpus(kSuite + pixels));
    if (pixels.isEmpty() || !f.open(QIODevice::ReadOnly))
        return Rgb{};
    const QByteArray rgba = f.readAll();
    const int back[3] = {int(bg >> 16 & 0xFF), int(bg >> 8 & 0xFF), int(bg & 0xFF)};
    for (qsizetype i = 0; i + 3 < rgba.size(); i += 4) {
        const int a = uchar(rgba[i + 3]);
        for (int c = 0; c < 3; ++c)
            rgb.pixels.append(char((uchar(rgba[i + c]) * a + back[c] * (255 - a) + 127) / 255));
    }
    return rgb;
}

void TestGif::firstFrameMatchesSuite_data()
{
    QTest::addColumn<QString>("test");
    if (!haveCorpus())
        return;
    QFile list(corpus(kSuite + QStringLiteral("TESTS")));
    if (!list.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            QTest::newRow(line.trimmed().constData()) << QString::fromUtf8(line.trimmed());
}

void TestGif::firstFrameMatchesSuite()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, test);
    QSettings conf(corpus(kSuite + test + QStringLiteral(".conf")), QSettings::IniFormat);
    const QString file = corpus(kSuite + conf.value(QStringLiteral("config/input")).toString());
    bool invalid = false;
    const Rgb expected = expectedFirstFrame(test, 0xFFFFFFFF, &invalid);
    // Where giflib or our frame rule part from the suite's renderer.
    static const QMap<QString, const char*> known{
        {QStringLiteral("max-codes"), "giflib 5.2 stops when the code table stays full without a clear code"},
        {QStringLiteral("overflow-codes"), "giflib decodes codes past the table leniently"},
        {QStringLiteral("overflow-codes-max"), "giflib decodes codes past the table leniently"},
        {QStringLiteral("plain-text"), "the plain text block is skipped and the image shown"},
        {QStringLiteral("images-overlap"), "an image covering the screen starts a new frame for us"}};
    const auto expectKnown = [&] {
        if (known.contains(test))
            QEXPECT_FAIL("", known.value(test), Abort);
    };
    Bitmap bmp;
    const Status status = readgiffile(file.toLocal8Bit().constData(), 0, false, bmp, nullptr);
    if (invalid) {
        expectKnown();
        QVERIFY2(status != kOk, "the suite says this file gives no picture");
        QVERIFY(bmp.empty());
        return;
    }
    QCOMPARE(status, kOk);
    // 8 bits, unless later images of the frame bring more colours than one palette holds.
    QCOMPARE(bmp.bits, test == QLatin1String("high-color") ? 24 : 8);
    QVERIFY(expected.valid());
    const Difference d = compare(fromBitmap(bmp), expected);
    expectKnown();
    QVERIFY2(d.maxAbs == 0, qPrintable(QStringLiteral("%1x%2 vs %3x%4, max %5")
                                           .arg(bmp.width)
                                           .arg(bmp.height)
                                           .arg(expected.width)
                                           .arg(expected.height)
                                           .arg(d.maxAbs)));
}

void TestGif::transparencyShowsCallersBackground()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    for (const char* test : {"transparent", "image-inside-bg", "no-data"}) {
        QSettings conf(corpus(kSuite + QLatin1String(test) + QStringLiteral(".conf")), QSettings::IniFormat);
        const QString file = corpus(kSuite + conf.value(QStringLiteral("config/input")).toString());
        ReadContext ctx;
        ctx.background = 0xFF2080C0;
        bool invalid = false;
        const Rgb expected = expectedFirstFrame(QLatin1String(test), ctx.background, &invalid);
        Bitmap bmp;
        QCOMPARE(readgiffile(file.toLocal8Bit().constData(), 8, false, bmp, &ctx), kOk);
        QCOMPARE(compare(fromBitmap(bmp), expected).maxAbs, 0);
    }
}

void TestGif::probeNamesScreenAndTable_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<int>("bits");
    QTest::newRow("depth 1") << QStringLiteral("depth1") << 1;
    QTest::newRow("depth 5") << QStringLiteral("depth5") << 5;
    QTest::newRow("depth 8") << QStringLiteral("depth8") << 8;
    QTest::newRow("no global table") << QStringLiteral("no-global-color-table") << 8;
}

void TestGif::probeNamesScreenAndTable()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, test);
    QFETCH(int, bits);
    QSettings conf(corpus(kSuite + test + QStringLiteral(".conf")), QSettings::IniFormat);
    FileInfo info;
    const QString file = corpus(kSuite + conf.value(QStringLiteral("config/input")).toString());
    QCOMPARE(detail::probeGif(file.toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.name, std::string("GIF"));
    QCOMPARE(info.width, conf.value(QStringLiteral("config/width")).toInt());
    QCOMPARE(info.height, conf.value(QStringLiteral("config/height")).toInt());
    QCOMPARE(info.bits, bits);
    QCOMPARE(QString::fromStdString(info.description), conf.value(QStringLiteral("config/version")).toString());
}

void TestGif::badFilesNeverCrash()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QStringList files;
    for (const char* folder : {"imagetestsuite/gif", "gdk-pixbuf-tests/randomly-modified", "gdk-pixbuf-tests/fail",
                               "gif-test-suite-peterdn/gifs", "image-rs-tests/tests/bad/gif"}) {
        const QDir dir(corpus(QLatin1String(folder)));
        for (const QString& name : dir.entryList({QStringLiteral("*.gif")}, QDir::Files))
            files << dir.filePath(name);
    }
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/gif"));
    for (const QString& name : regress.entryList(QDir::Files))
        files << regress.filePath(name);
    QVERIFY(files.size() > 40);
    for (const QString& file : files) {
        // A failed read leaves the caller's picture as it was.
        Bitmap bmp = sentinel();
        const Status status = readgiffile(file.toLocal8Bit().constData(), 0, false, bmp, nullptr);
        QVERIFY(status == kOk || isSentinel(bmp));
    }
}

void TestGif::screenBeyondWhatTheFileCanPaintIsRefused()
{
    // Fuzzer finds: files of 17 to 1239 bytes declaring screens of 140 to 250 million pixels.
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/gif"));
    const QStringList names = regress.entryList({QStringLiteral("tiny-file-huge-screen*")}, QDir::Files);
    QVERIFY(names.size() >= 3);
    for (const QString& name : names) {
        Bitmap bmp;
        QCOMPARE(readgiffile(regress.filePath(name).toLocal8Bit().constData(), 8, false, bmp, nullptr), kBadHeader);
    }
}

// A frame whose images bring different tables goes on in true colour; an index of the second
// image (which uses the screen's table of two) that passes the check only by being below the
// transparent one has no colour in that table, and shows black, as an index past the palette does.
void TestGif::indicesWithoutAColourShowBlack()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("tables.gif")));
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.constData(), false, &err);
    QVERIFY(gif);
    EGifSetGifVersion(gif, true);
    GifColorType screenColours[2] = {{0, 0, 255}, {255, 255, 255}};
    ColorMapObject* screen = GifMakeMapObject(2, screenColours);
    QCOMPARE(EGifPutScreenDesc(gif, 4, 4, 1, 0, screen), GIF_OK);
    GifFreeMapObject(screen);
    GifColorType two[2] = {{255, 0, 0}, {0, 255, 0}};
    ColorMapObject* own = GifMakeMapObject(2, two);
    QCOMPARE(EGifPutImageDesc(gif, 0, 0, 4, 4, false, own), GIF_OK);
    GifFreeMapObject(own);
    GifPixelType row[4] = {0, 0, 0, 0};
    for (int y = 0; y < 4; ++y)
        QCOMPARE(EGifPutLine(gif, row, 4), GIF_OK);
    const GifByteType control[4] = {1, 0, 0, 5}; // transparent index 5
    QCOMPARE(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
    // giflib drops the first image's copy of its table without freeing it when the next has none.
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
    QCOMPARE(EGifPutImageDesc(gif, 1, 1, 2, 2, false, nullptr), GIF_OK);
    GifPixelType inner[2] = {3, 3};
    for (int y = 0; y < 2; ++y)
        QCOMPARE(EGifPutLine(gif, inner, 2), GIF_OK);
    QCOMPARE(EGifCloseFile(gif, &err), GIF_OK);
    Bitmap bmp;
    QCOMPARE(readgiffile(path.constData(), 0, false, bmp, nullptr), kOk);
    QCOMPARE(bmp.bits, 24);
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = bmp.row(y) + 3 * x;
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    };
    QCOMPARE(at(0, 0), 0xFF0000u);
    QCOMPARE(at(1, 1), 0x000000u);
    QCOMPARE(at(3, 3), 0xFF0000u);
}

void TestGif::writerOutputReadsBackElsewhere_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("written"); // colour table bits in the file
    QTest::addColumn<bool>("dither");
    QTest::newRow("8") << 8 << 8 << false;
    QTest::newRow("8 dithered") << 8 << 8 << true;
    QTest::newRow("4") << 4 << 4 << false;
    QTest::newRow("4 dithered") << 4 << 4 << true;
    QTest::newRow("1") << 1 << 1 << false;
    QTest::newRow("24 quantizes to 8") << 24 << 8 << false;
}

void TestGif::writerOutputReadsBackElsewhere()
{
    QFETCH(int, bits);
    QFETCH(int, written);
    QFETCH(bool, dither);
    const Bitmap src = gradient(70, 33);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.gif"));
    QCOMPARE(writegiffile(path.toLocal8Bit().constData(), bits, dither, src), kOk);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(13);
    QCOMPARE(head.left(6), QByteArray("GIF89a"));
    QCOMPARE((uchar(head[10]) & 7) + 1, written);
    QCOMPARE(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path}),
             QStringLiteral("GIF 70 33"));
    Bitmap expected;
    QCOMPARE(ConvertDepth(src, written, dither, expected), kOk);
    QCOMPARE(compare(magick(path), fromBitmap(expected)).maxAbs, 0);
    Bitmap back;
    QCOMPARE(readgiffile(path.toLocal8Bit().constData(), 8, false, back, nullptr), kOk);
    QCOMPARE(compare(fromBitmap(back), fromBitmap(expected)).maxAbs, 0);
}

QTEST_GUILESS_MAIN(TestGif)
#include "tst_gif.moc"
