// EPS through Ghostscript: size from the bounding box, pixels against Ghostscript's own EPS crop,
// the time limit, the preview without Ghostscript, and files that try to break out.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/EpsRender.h"
#include "codec/Formats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace codec;
using namespace codecfmt;

class TestEps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void rendersAsGhostscriptCropsIt_data();
    void rendersAsGhostscriptCropsIt();
    void sizeComesFromTheBoundingBox_data();
    void sizeComesFromTheBoundingBox();
    void uncoveredAreaShowsCallersBackground();
    void runawayProgramIsStopped();
    void withoutGhostscriptThePreviewIsShown();
    void fileCannotWriteOrSteerTheCommand();
    void badFilesFailCleanly();
};

static const QString kDir = QStringLiteral("pillow-tests/Tests/images/eps/");

static QString writeEps(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(body);
    return path;
}

void TestEps::init()
{
    detail::setEpsTimeLimitMs(detail::kEpsDefaultTimeLimitMs);
}

void TestEps::rendersAsGhostscriptCropsIt_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"1.eps", "non_zero_bb.eps", "zero_bb.eps", "pil_sample_cmyk.eps",
                             "binary_preview_map.eps"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestEps::rendersAsGhostscriptCropsIt()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, name);
    const QString file = corpus(kDir + name);
    Bitmap bmp;
    QCOMPARE(readepsfile(file.toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
    // Ghostscript's own crop to the box, on white, with the same smoothing (it takes the
    // HiResBoundingBox where there is one, so files with a fractional box are left out).
    const Rgb ref = runPpm(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                                  QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"),
                                                  QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r72"),
                                                  QStringLiteral("-dTextAlphaBits=4"), QStringLiteral("-dGraphicsAlphaBits=4"),
                                                  QStringLiteral("-sOutputFile=-"), file});
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QVERIFY2(d.maxAbs < 256, qPrintable(QStringLiteral("%1x%2 vs %3x%4").arg(bmp.width).arg(bmp.height).arg(ref.width).arg(ref.height)));
    QVERIFY2(d.meanAbs < 0.5, qPrintable(QStringLiteral("mean %1").arg(d.meanAbs)));
}

void TestEps::sizeComesFromTheBoundingBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("DOS binary header") << QStringLiteral("1.eps") << 72 << 48;
    QTest::newRow("box off the origin") << QStringLiteral("non_zero_bb.eps") << 360 << 252;
    QTest::newRow("box in the trailer") << QStringLiteral("zero_bb_trailer.eps") << 400 << 300;
    QTest::newRow("box past the section") << QStringLiteral("1_boundingbox_after_imagedata.eps") << 72 << 48;
    QTest::newRow("no EPSF line, no showpage") << QStringLiteral("reqd_showpage.eps") << 553 << 475;
    QTest::newRow("fractional box rounds up") << QStringLiteral("illu10_no_preview.eps") << 403 << 2448;
}

void TestEps::sizeComesFromTheBoundingBox()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    const QByteArray path = corpus(kDir + name).toLocal8Bit();
    FileInfo info;
    QCOMPARE(detail::probeEps(path.constData(), info), kOk);
    QCOMPARE(info.name, std::string("EPS"));
    QCOMPARE(info.width, width);
    QCOMPARE(info.height, height);
    Bitmap bmp;
    QCOMPARE(readepsfile(path.constData(), 24, false, bmp, nullptr), kOk);
    QCOMPARE(bmp.width, width);
    QCOMPARE(bmp.height, height);
}

void TestEps::uncoveredAreaShowsCallersBackground()
{
    QTemporaryDir dir;
    const QString path = writeEps(dir, QStringLiteral("square.eps"),
                                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 120 120\n"
                                  "0 0 0 setrgbcolor 105 105 10 10 rectfill\n");
    ReadContext ctx;
    ctx.background = 0xFF336699;
    Bitmap bmp;
    QCOMPARE(readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, &ctx), kOk);
    QCOMPARE(bmp.width, 20);
    QCOMPARE(bmp.height, 20);
    const uint8_t* corner = bmp.row(0);
    QCOMPARE(int(corner[0]), 0x33);
    QCOMPARE(int(corner[1]), 0x66);
    QCOMPARE(int(corner[2]), 0x99);
    const uint8_t* centre = bmp.row(10) + 3 * 10;
    QCOMPARE(int(centre[0]) + centre[1] + centre[2], 0);
}

void TestEps::runawayProgramIsStopped()
{
    QTemporaryDir dir;
    const QString path = writeEps(dir, QStringLiteral("loop.eps"),
                                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n");
    detail::setEpsTimeLimitMs(400);
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QElapsedTimer timer;
    timer.start();
    Bitmap bmp;
    const Status status = readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr);
    qputenv("TMPDIR", oldTmp);
    QCOMPARE(status, kEpsTimeout);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(bmp.empty());
    // Nothing of ours is left in the temporary folder.
    QVERIFY(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestEps::withoutGhostscriptThePreviewIsShown()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    Bitmap preview, none;
    const Status withPreview = readepsfile(corpus(kDir + QStringLiteral("1.eps")).toLocal8Bit().constData(), 24, false,
                                           preview, nullptr);
    const Status withoutPreview = readepsfile(corpus(kDir + QStringLiteral("non_zero_bb.eps")).toLocal8Bit().constData(),
                                              24, false, none, nullptr);
    qputenv("PATH", path);
    QCOMPARE(withPreview, kOk);
    QVERIFY(!preview.empty());
    QCOMPARE(withoutPreview, kNoGhostscript);
    QVERIFY(std::string(StatusText(kNoGhostscript)).size() > 0);
}

void TestEps::fileCannotWriteOrSteerTheCommand()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("written-by-eps"));
    const QByteArray body = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(" + target.toLocal8Bit() +
                            ") (w) file dup (x) writestring closefile\n";
    // A name that a shell or Ghostscript's option parser would take for something else.
    const QString path = writeEps(dir, QStringLiteral("-sOutputFile=x; touch pwned $(id).eps"), body);
    Bitmap bmp;
    const Status status = readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr);
    QVERIFY(status == kEpsRenderFailed || status == kOk);
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    // The same name with a harmless body renders.
    QFile::remove(path);
    writeEps(dir, QStringLiteral("-sOutputFile=x; touch pwned $(id).eps"),
             "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 5 5 rectfill\n");
    QCOMPARE(readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
}

void TestEps::badFilesFailCleanly()
{
    QTemporaryDir dir;
    const QList<QPair<QByteArray, Status>> cases{
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n", kBadHeader},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n", kBadHeader},
        // A damaged digit once passed as a box 2 high, beside a picture 2448 high.
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 403 2\xff" "48\n", kBadHeader},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 900000 900000\n", kTooLarge},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nthis is not postscript }{\n", kEpsRenderFailed},
        {QByteArray("\xC5\xD0\xD3\xC6\xff\xff\xff\x7f\x10\x00\x00\x00", 12) + QByteArray(30, 0), kBadHeader},
        {"not a PostScript file", kNotRecognized}};
    int i = 0;
    for (const auto& [body, expected] : cases) {
        const QString path = writeEps(dir, QStringLiteral("bad%1.eps").arg(i++), body);
        Bitmap bmp;
        QCOMPARE(readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr), expected);
        QVERIFY(bmp.empty());
    }
    // Blanks and a CR after the box are still a box.
    FileInfo info;
    const QString blanks = writeEps(dir, QStringLiteral("blanks.eps"),
                                    "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 12 7 \t\r\n0 0 5 5 rectfill\r\n");
    QCOMPARE(detail::probeEps(blanks.toLocal8Bit().constData(), info), kOk);
    QCOMPARE(info.width, 12);
    QCOMPARE(info.height, 7);
    if (!haveCorpus())
        return;
    Bitmap bmp;
    QVERIFY(readepsfile(corpus(kDir + QStringLiteral("timeout-d675703545fee17acab56e5fec644c19979175de.eps"))
                            .toLocal8Bit().constData(), 24, false, bmp, nullptr) != kOk);
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/eps"));
    for (const QString& name : regress.entryList(QDir::Files)) {
        Bitmap b;
        const Status status = readepsfile(regress.filePath(name).toLocal8Bit().constData(), 24, false, b, nullptr);
        QVERIFY(status == kOk || b.empty());
    }
}

QTEST_GUILESS_MAIN(TestEps)
#include "tst_eps.moc"
