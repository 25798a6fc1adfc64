// PNG reader against PngSuite's expected pixels; writer read back by ImageMagick.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/Formats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace codec;
using namespace codecfmt;

class TestPng : public QObject {
    Q_OBJECT
private slots:
    void suiteMatchesExpectedPixels_data();
    void suiteMatchesExpectedPixels();
    void corruptSuiteFilesAreRejected_data();
    void corruptSuiteFilesAreRejected();
    void alphaComposesOntoCallersBackground_data();
    void alphaComposesOntoCallersBackground();
    void depthFollowsTheFile_data();
    void depthFollowsTheFile();
    void badFilesNeverCrash();
    void headerClaimingMoreThanTheDataHoldsIsRefused_data();
    void headerClaimingMoreThanTheDataHoldsIsRefused();
    void writerOutputReadsBackElsewhere_data();
    void writerOutputReadsBackElsewhere();
    void writtenFileFollowsUmaskOrKeepsItsMode();
};

static const QString kSuite = QStringLiteral("pngsuite/png/");

static QString suiteFile(const QString& name) { return corpus(kSuite + name); }

// PngSuite's JSON: RGBA bytes, 8-bit (the _to8 copy for 16-bit files), composed onto bg.
static QByteArray expectedOn(const QString& base, std::uint32_t bg)
{
    QString path = corpus(QStringLiteral("pngsuite/json/") + base + QStringLiteral("_to8.json"));
    if (!QFile::exists(path))
        path = corpus(QStringLiteral("pngsuite/json/") + base + QStringLiteral(".json"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray array = QJsonDocument::fromJson(f.readAll()).array();
    // Some 16-bit files come without an 8-bit copy; scale those ourselves.
    bool wide = false;
    for (const QJsonValue& v : array)
        wide = wide || v.toInt() > 255;
    std::vector<int> values;
    for (const QJsonValue& v : array)
        values.push_back(wide ? (v.toInt() + 128) / 257 : v.toInt());
    QByteArray rgb;
    rgb.reserve(values.size() / 4 * 3);
    const int back[3] = {int(bg >> 16 & 0xFF), int(bg >> 8 & 0xFF), int(bg & 0xFF)};
    for (size_t i = 0; i + 3 < values.size(); i += 4) {
        const int a = values[i + 3];
        for (int c = 0; c < 3; ++c)
            rgb.append(char((values[i + c] * a + back[c] * (255 - a) + 127) / 255));
    }
    return rgb;
}

void TestPng::suiteMatchesExpectedPixels_data()
{
    QTest::addColumn<QString>("name");
    if (!haveCorpus())
        return;
    for (const QString& name : QDir(corpus(kSuite)).entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!name.startsWith(QLatin1Char('x')))
            QTest::newRow(qPrintable(name)) << name;
}

void TestPng::suiteMatchesExpectedPixels()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, name);
    const QByteArray path = suiteFile(name).toLocal8Bit();
    // The expected pixels are the stored ones; the suite's gamma chunks would change them.
    ReadContext asStored;
    asStored.colourManaged = false;
    Bitmap bmp;
    QCOMPARE(readpngfile(path.constData(), 24, false, bmp, &asStored), kOk);
    FileInfo info;
    QCOMPARE(detail::probePng(path.constData(), info), kOk);
    QCOMPARE(info.width, bmp.width);
    QCOMPARE(info.height, bmp.height);
    Rgb expected;
    expected.width = bmp.width;
    expected.height = bmp.height;
    expected.pixels = expectedOn(name.chopped(4), 0xFFFFFFFF);
    QVERIFY(expected.valid());
    const Difference d = compare(fromBitmap(bmp), expected);
    QVERIFY2(d.maxAbs <= 1, qPrintable(QStringLiteral("max difference %1").arg(d.maxAbs)));
}

void TestPng::corruptSuiteFilesAreRejected_data()
{
    QTest::addColumn<QString>("name");
    if (!haveCorpus())
        return;
    for (const QString& name : QDir(corpus(kSuite)).entryList({QStringLiteral("x*.png")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << name;
}

void TestPng::corruptSuiteFilesAreRejected()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, name);
    Bitmap bmp;
    QVERIFY(readpngfile(suiteFile(name).toLocal8Bit().constData(), 24, false, bmp, nullptr) != kOk);
    QVERIFY(bmp.empty());
}

void TestPng::alphaComposesOntoCallersBackground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bits"); // the depth the composed picture keeps
    QTest::newRow("RGBA 8") << QStringLiteral("basn6a08.png") << 24;
    QTest::newRow("RGBA 16") << QStringLiteral("basn6a16.png") << 24;
    QTest::newRow("gray + alpha") << QStringLiteral("basn4a08.png") << 24;
    QTest::newRow("palette tRNS stays indexed") << QStringLiteral("tbbn3p08.png") << 8;
    QTest::newRow("gray tRNS stays indexed") << QStringLiteral("tbbn0g04.png") << 4;
    QTest::newRow("RGB tRNS") << QStringLiteral("tbrn2c08.png") << 24;
    QTest::newRow("gray 16 tRNS") << QStringLiteral("tbbn2c16.png") << 24;
}

void TestPng::alphaComposesOntoCallersBackground()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, name);
    QFETCH(int, bits);
    ReadContext ctx;
    ctx.background = 0xFF3366CC;
    ctx.colourManaged = false; // the expected pixels are the stored ones, not gamma-corrected
    Bitmap bmp;
    QCOMPARE(readpngfile(suiteFile(name).toLocal8Bit().constData(), 24, false, bmp, &ctx), kOk);
    QCOMPARE(bmp.bits, bits);
    Rgb expected;
    expected.width = bmp.width;
    expected.height = bmp.height;
    expected.pixels = expectedOn(name.chopped(4), ctx.background);
    const Difference d = compare(fromBitmap(bmp), expected);
    QVERIFY2(d.maxAbs <= 1, qPrintable(QStringLiteral("max difference %1").arg(d.maxAbs)));
    // The same file on white differs wherever it is transparent.
    Bitmap onWhite;
    QCOMPARE(readpngfile(suiteFile(name).toLocal8Bit().constData(), 24, false, onWhite, nullptr), kOk);
    QVERIFY(compare(fromBitmap(onWhite), fromBitmap(bmp)).maxAbs > 0);
}

void TestPng::depthFollowsTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("bits");
    QTest::newRow("1-bit gray") << QStringLiteral("basn0g01.png") << 24 << 1;
    QTest::newRow("2-bit gray spreads to bytes") << QStringLiteral("basn0g02.png") << 24 << 8;
    QTest::newRow("4-bit palette") << QStringLiteral("basn3p04.png") << 24 << 4;
    QTest::newRow("16-bit gray scales to 8") << QStringLiteral("basn0g16.png") << 24 << 8;
    QTest::newRow("RGB 16") << QStringLiteral("basn2c16.png") << 0 << 24;
    QTest::newRow("RGB asked 8") << QStringLiteral("basn2c08.png") << 8 << 8;
    QTest::newRow("palette asked 1") << QStringLiteral("basn3p08.png") << 1 << 1;
}

void TestPng::depthFollowsTheFile()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, name);
    QFETCH(int, asked);
    QFETCH(int, bits);
    Bitmap bmp;
    QCOMPARE(readpngfile(suiteFile(name).toLocal8Bit().constData(), asked, true, bmp, nullptr), kOk);
    QCOMPARE(bmp.bits, bits);
    QCOMPARE(bmp.stride % 4, 0);
    if (bits <= 8)
        QVERIFY(!bmp.palette.empty() && bmp.palette.size() <= size_t(256));
}

void TestPng::badFilesNeverCrash()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QStringList files;
    for (const char* folder : {"imagetestsuite/png", "gdk-pixbuf-tests/randomly-modified", "gdk-pixbuf-tests/fail",
                               "image-rs-tests/tests/bad/png", "pillow-tests/Tests/images"}) {
        const QDir dir(corpus(QLatin1String(folder)));
        for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files))
            files << dir.filePath(name);
    }
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/png"));
    for (const QString& name : regress.entryList(QDir::Files))
        files << regress.filePath(name);
    QVERIFY(files.size() > 100);
    for (const QString& file : files) {
        // A failed read leaves the caller's picture as it was.
        Bitmap bmp = sentinel();
        const Status status = readpngfile(file.toLocal8Bit().constData(), 24, false, bmp, nullptr);
        QVERIFY(status == kOk || isSentinel(bmp));
    }
}

void TestPng::headerClaimingMoreThanTheDataHoldsIsRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    // Chunks whose lengths claim far more than the file holds (fuzzer finds), and a header of
    // 16000 x 16000 over a few bytes of data: none may allocate what it claims.
    QTest::newRow("chunk claims a huge length") << QStringLiteral("chunk-claims-huge-length.png") << int(kPngError);
    QTest::newRow("text chunk claims 2 GB") << QStringLiteral("text-chunk-claims-2gb.png") << int(kPngError);
    QTest::newRow("tiny file, huge picture") << QString() << int(kTruncated);
}

void TestPng::headerClaimingMoreThanTheDataHoldsIsRefused()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QTemporaryDir dir;
    QString path = QStringLiteral(ZORVEX_REGRESSIONS "/png/") + file;
    if (file.isEmpty()) {
        // A real 1 x 1 file of ours with its header turned into 16000 x 16000 (within the pixel limit).
        path = dir.filePath(QStringLiteral("huge.png"));
        QCOMPARE(writepngfile(path.toLocal8Bit().constData(), 24, false, false, gradient(1, 1)), kOk);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray png = f.readAll();
        const char size[8] = {0, 0, 0x3E, char(0x80), 0, 0, 0x3E, char(0x80)};
        png.replace(16, 8, QByteArray(size, 8));
        quint32 crc = 0xFFFFFFFFu; // IHDR's CRC covers its type and fields
        for (int i = 12; i < 29; ++i) {
            crc ^= uchar(png[i]);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        png.replace(29, 4, QByteArray(crcBytes, 4));
        f.seek(0);
        f.write(png);
        f.close();
        FileInfo info;
        QCOMPARE(detail::probePng(path.toLocal8Bit().constData(), info), kOk);
        QCOMPARE(info.width, 16000);
    }
    Bitmap bmp;
    QCOMPARE(int(readpngfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr)), status);
    QVERIFY(bmp.empty());
}

void TestPng::writerOutputReadsBackElsewhere_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("interlaced");
    QTest::addColumn<QString>("depthAndType"); // ImageMagick: IHDR bit depth and colour type
    for (bool interlaced : {false, true}) {
        const char* tag = interlaced ? " interlaced" : "";
        QTest::newRow(qPrintable(QStringLiteral("1%1").arg(QLatin1String(tag))))
            << 1 << interlaced << QStringLiteral("1 3");
        QTest::newRow(qPrintable(QStringLiteral("4%1").arg(QLatin1String(tag))))
            << 4 << interlaced << QStringLiteral("4 3");
        QTest::newRow(qPrintable(QStringLiteral("8%1").arg(QLatin1String(tag))))
            << 8 << interlaced << QStringLiteral("8 3");
        QTest::newRow(qPrintable(QStringLiteral("24%1").arg(QLatin1String(tag))))
            << 24 << interlaced << QStringLiteral("8 2");
    }
}

void TestPng::writerOutputReadsBackElsewhere()
{
    QFETCH(int, bits);
    QFETCH(bool, interlaced);
    QFETCH(QString, depthAndType);
    const Bitmap src = gradient(61, 37);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    QCOMPARE(writepngfile(path.toLocal8Bit().constData(), bits, interlaced, true, src), kOk);
    QCOMPARE(
        run(QStringLiteral("identify"),
            {QStringLiteral("-format"),
             QStringLiteral("%m %w %h %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig] %[interlace]"), path}),
        QStringLiteral("PNG 61 37 ") + depthAndType + (interlaced ? QStringLiteral(" PNG") : QStringLiteral(" None")));
    // ImageMagick sees the very pixels that the depth conversion made.
    Bitmap expected;
    QCOMPARE(ConvertDepth(src, bits, true, expected), kOk);
    QCOMPARE(compare(magick(path), fromBitmap(expected)).maxAbs, 0);
    // And our own reader gives them back at the written depth.
    Bitmap back;
    QCOMPARE(readpngfile(path.toLocal8Bit().constData(), 24, false, back, nullptr), kOk);
    QCOMPARE(back.bits, bits);
    QCOMPARE(compare(fromBitmap(back), fromBitmap(expected)).maxAbs, 0);
}

void TestPng::writtenFileFollowsUmaskOrKeepsItsMode()
{
    // Files go through a private temporary file (mode 0600) renamed over the target; the result
    // must still have the mode any program would give it.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.png")), kept = dir.filePath(QStringLiteral("kept.png"));
    const mode_t old = umask(027);
    const Status first = writepngfile(fresh.toLocal8Bit().constData(), 24, false, false, gradient(4, 4));
    umask(old);
    QCOMPARE(first, kOk);
    struct stat st {};
    QCOMPARE(stat(fresh.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0640);
    QFile existing(kept);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    QCOMPARE(chmod(kept.toLocal8Bit().constData(), 0604), 0);
    QCOMPARE(writepngfile(kept.toLocal8Bit().constData(), 8, false, false, gradient(4, 4)), kOk);
    QCOMPARE(stat(kept.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0604);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_GUILESS_MAIN(TestPng)
#include "tst_png.moc"
