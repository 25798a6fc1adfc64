// EPS through Ghostscript: size from the bounding box, pixels against Ghostscript's own EPS crop,
// the time and resource limits, nothing left behind however the render or the program ends, the
// preview without Ghostscript, and files that try to break out.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/EpsRender.h"
#include "codec/Formats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <tuple>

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
    void fitBoxIsDrawnAtItsResolution_data();
    void fitBoxIsDrawnAtItsResolution();
    void runawayProgramIsStoppedOnce();
    void hostileProgramIsStoppedByTheLimits_data();
    void hostileProgramIsStoppedByTheLimits();
    void endedProgramLeavesNoGhostscript_data();
    void endedProgramLeavesNoGhostscript();
    void percentInTheTemporaryFolderName();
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

static const QByteArray kLoop = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{ } loop\n";

// The processes whose command line holds text (a gs of ours names its folder there).
static QStringList processesNaming(const QString& text)
{
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toLocal8Bit()))
            found << pid;
    }
    return found;
}

static QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// TMPDIR for the scope of a test; the codec's folders go into it.
class TmpdirFor {
public:
    explicit TmpdirFor(const QString& path) : old_(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toLocal8Bit()); }
    ~TmpdirFor() { qputenv("TMPDIR", old_); }

private:
    QByteArray old_;
};

void TestEps::init() { detail::setEpsTimeLimitMs(detail::kEpsDefaultTimeLimitMs); }

void TestEps::rendersAsGhostscriptCropsIt_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"1.eps", "non_zero_bb.eps", "zero_bb.eps", "pil_sample_cmyk.eps", "binary_preview_map.eps"})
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
    const Rgb ref = runPpm(QStringLiteral("gs"),
                           {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                            QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"), QStringLiteral("-sDEVICE=ppmraw"),
                            QStringLiteral("-r72"), QStringLiteral("-dTextAlphaBits=4"),
                            QStringLiteral("-dGraphicsAlphaBits=4"), QStringLiteral("-sOutputFile=-"), file});
    QVERIFY(ref.valid());
    const Difference d = compare(fromBitmap(bmp), ref);
    QVERIFY2(
        d.maxAbs < 256,
        qPrintable(QStringLiteral("%1x%2 vs %3x%4").arg(bmp.width).arg(bmp.height).arg(ref.width).arg(ref.height)));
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

void TestEps::fitBoxIsDrawnAtItsResolution_data()
{
    QTest::addColumn<int>("fitWidth");
    QTest::addColumn<int>("fitHeight");
    QTest::addColumn<int>("width"); // what Ghostscript draws
    QTest::addColumn<int>("height");
    QTest::newRow("a quarter") << 100 << 75 << 100 << 75;
    QTest::newRow("the wider side rules") << 130 << 90 << 130 << 98;
    QTest::newRow("box larger than the page") << 800 << 600 << 400 << 300;
}

// A page off the origin with a red square on 4-pixel boundaries: drawn for a fit box it has the
// size that covers the box, the full size recorded, and the square where the full page has it.
void TestEps::fitBoxIsDrawnAtItsResolution()
{
    QFETCH(int, fitWidth);
    QFETCH(int, fitHeight);
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir dir;
    const QByteArray path = writeEps(dir, QStringLiteral("page.eps"),
                                     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 100 500 400\n"
                                     "1 0 0 setrgbcolor 200 180 200 140 rectfill\n")
                                .toLocal8Bit();
    ReadContext box;
    box.fitWidth = fitWidth;
    box.fitHeight = fitHeight;
    Bitmap full, fitted;
    QCOMPARE(readepsfile(path.constData(), 24, false, full, nullptr), kOk);
    QCOMPARE(readepsfile(path.constData(), 24, false, fitted, &box), kOk);
    QCOMPARE(fitted.width, width);
    QCOMPARE(fitted.height, height);
    const bool reduced = width < 400;
    QCOMPARE(fitted.fullWidth, reduced ? 400 : 0);
    QCOMPARE(fitted.fullHeight, reduced ? 300 : 0);
    // The same places, in each picture's pixels: the square spans x 100-300 and y 80-220 of the page.
    const auto at = [](const Bitmap& b, double x, double y) {
        const std::uint8_t* p = b.row(int(y * b.height / 300)) + 3 * int(x * b.width / 400);
        return QString::asprintf("%02x%02x%02x", p[0], p[1], p[2]);
    };
    for (const auto& [x, y, colour] :
         {std::tuple{200.0, 150.0, "ff0000"}, std::tuple{110.0, 90.0, "ff0000"}, std::tuple{290.0, 210.0, "ff0000"},
          std::tuple{90.0, 150.0, "ffffff"}, std::tuple{310.0, 150.0, "ffffff"}, std::tuple{200.0, 70.0, "ffffff"},
          std::tuple{200.0, 230.0, "ffffff"}, std::tuple{2.0, 2.0, "ffffff"}}) {
        QCOMPARE(at(full, x, y), QString(colour));
        QCOMPARE(at(fitted, x, y), QString(colour));
    }
}

void TestEps::runawayProgramIsStoppedOnce()
{
    // A gs that counts its runs before it becomes the real one (same process, same group).
    QTemporaryDir bin;
    const QString realGs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    QVERIFY(!realGs.isEmpty());
    const QString runs = bin.filePath(QStringLiteral("runs"));
    writeEps(bin, QStringLiteral("gs"),
             ("#!/bin/sh\necho run >> '" + runs + "'\nexec '" + realGs + "' \"$@\"\n").toLocal8Bit());
    QFile::setPermissions(bin.filePath(QStringLiteral("gs")), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());

    QTemporaryDir dir, tmp;
    const QString path = writeEps(dir, QStringLiteral("loop.eps"), kLoop);
    detail::setEpsTimeLimitMs(400);
    QElapsedTimer timer;
    timer.start();
    Status first, again;
    Bitmap bmp;
    {
        const TmpdirFor scope(tmp.path());
        first = readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr);
        // The window reads a failed file once more; a timeout is final for the unchanged file.
        again = readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr);
    }
    const qint64 took = timer.elapsed();
    qputenv("PATH", oldPath);
    QCOMPARE(first, kEpsTimeout);
    QCOMPARE(again, kEpsTimeout);
    // Well inside one default limit, though the machine may be busy; the log counts the runs.
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
    QVERIFY(bmp.empty());
    QFile log(runs);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("run\n"));
    QCOMPARE(processesNaming(tmp.path()), QStringList());
    QCOMPARE(entriesOf(tmp.path()), QStringList());
    // A longer limit is a new chance; the file changed is too.
    detail::setEpsTimeLimitMs(800);
    {
        const TmpdirFor scope(tmp.path());
        QCOMPARE(readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr), kEpsTimeout);
    }
    QFile::remove(path);
    writeEps(dir, QStringLiteral("loop.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 5 5 rectfill\n");
    QCOMPARE(readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr), kOk);
}

void TestEps::hostileProgramIsStoppedByTheLimits_data()
{
    // Without the limits each of these runs until the time limit or succeeds after taking
    // gigabytes; the limits for a small page are 256 MiB of memory, 64 MiB a file and 128 MiB
    // for the folder.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("one endless file") << QByteArray("/s 65535 string def (big) (w) .tempfile exch pop /f exch def "
                                                    "{ f s writestring } loop\n");
    QTest::newRow("many files under the file limit") << QByteArray(
        "/s 65535 string def { (many) (w) .tempfile exch pop /f exch def 0 1 400 { pop f s writestring } for "
        "f closefile } loop\n");
    QTest::newRow("a gigabyte of memory") << QByteArray("0 1 60 { pop 1000000 array } for 0 0 5 5 rectfill\n");
}

void TestEps::hostileProgramIsStoppedByTheLimits()
{
    QFETCH(QByteArray, body);
    QTemporaryDir dir, tmp;
    const QString path =
        writeEps(dir, QStringLiteral("hostile.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + body);
    detail::setEpsTimeLimitMs(8000);
    QElapsedTimer timer;
    timer.start();
    Bitmap bmp;
    Status status;
    {
        const TmpdirFor scope(tmp.path());
        status = readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr);
    }
    QCOMPARE(status, kEpsRenderFailed);
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(entriesOf(tmp.path()), QStringList());
}

void TestEps::endedProgramLeavesNoGhostscript_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("foldersGo");
    const QString cli = QStringLiteral(ZORVEX_BUILD "/zorvex-cli"), viewer = QStringLiteral(ZORVEX_BUILD "/zorvex");
    const QStringList convert{QStringLiteral("convert"), QStringLiteral("LOOP"), QStringLiteral("OUT")};
    const QStringList view{QStringLiteral("LOOP"), QStringLiteral("/ds")};
    QTest::newRow("command line, SIGTERM") << cli << convert << int(SIGTERM) << true;
    QTest::newRow("command line, SIGINT") << cli << convert << int(SIGINT) << true;
    QTest::newRow("viewer, SIGTERM") << viewer << view << int(SIGTERM) << true;
    QTest::newRow("viewer, SIGHUP") << viewer << view << int(SIGHUP) << true;
    // No handler runs: gs still dies with its parent; only the folder stays.
    QTest::newRow("command line, SIGKILL") << cli << convert << int(SIGKILL) << false;
}

void TestEps::endedProgramLeavesNoGhostscript()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, signal);
    QFETCH(bool, foldersGo);
    QTemporaryDir dir, tmp, runtime; // Qt puts its runtime folder under TMPDIR otherwise
    const QString loop = writeEps(dir, QStringLiteral("loop.eps"), kLoop);
    args.replaceInStrings(QStringLiteral("LOOP"), loop)
        .replaceInStrings(QStringLiteral("OUT"), dir.filePath(QStringLiteral("out.png")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!processesNaming(tmp.path()).isEmpty(), 8000);
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(5000));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(processesNaming(tmp.path()), QStringList(), 2000);
    if (foldersGo)
        QCOMPARE(entriesOf(tmp.path()), QStringList());
}

void TestEps::percentInTheTemporaryFolderName()
{
    // gs takes a '%' in its output name for a page number.
    QTemporaryDir dir, base;
    const QString tmp = base.filePath(QStringLiteral("50%d %% off"));
    QVERIFY(QDir().mkpath(tmp));
    const QString path = writeEps(dir, QStringLiteral("square.eps"),
                                  "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 5 5 rectfill\n");
    Bitmap bmp;
    Status status;
    {
        const TmpdirFor scope(tmp);
        status = readepsfile(path.toLocal8Bit().constData(), 24, false, bmp, nullptr);
    }
    QCOMPARE(status, kOk);
    QCOMPARE(bmp.width, 10);
    QCOMPARE(entriesOf(tmp), QStringList());
    QCOMPARE(entriesOf(base.path()), QStringList{QStringLiteral("50%d %% off")});
}

void TestEps::withoutGhostscriptThePreviewIsShown()
{
    if (!haveCorpus())
        QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    Bitmap preview, none;
    const Status withPreview =
        readepsfile(corpus(kDir + QStringLiteral("1.eps")).toLocal8Bit().constData(), 24, false, preview, nullptr);
    const Status withoutPreview = readepsfile(
        corpus(kDir + QStringLiteral("non_zero_bb.eps")).toLocal8Bit().constData(), 24, false, none, nullptr);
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
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 403 2\xff"
         "48\n",
         kBadHeader},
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
                            .toLocal8Bit()
                            .constData(),
                        24, false, bmp, nullptr) != kOk);
    const QDir regress(QStringLiteral(ZORVEX_REGRESSIONS "/eps"));
    for (const QString& name : regress.entryList(QDir::Files)) {
        Bitmap b;
        const Status status = readepsfile(regress.filePath(name).toLocal8Bit().constData(), 24, false, b, nullptr);
        QVERIFY(status == kOk || b.empty());
    }
}

QTEST_GUILESS_MAIN(TestEps)
#include "tst_eps.moc"
