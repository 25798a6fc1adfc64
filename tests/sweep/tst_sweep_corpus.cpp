// The corpus sweep over a fast subset: the kept regressions, the corpus files that once broke
// the loading or saving path, the first two files of every suite and format, and, as the corpus
// holds none of them, WebP, AVIF, HEIC, JPEG XL and SVG files made here by the formats' own
// tools (the RAW kind comes from the kept regressions). Each file runs in a child of
// zorvex-sweep; a crash, a hang, a sanitizer report, a runaway allocation or a wrong result fails
// the test with the file's name, and every kind must be reported as loaded.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kCorpus = QStringLiteral(ZORVEX_CORPUS);

// Corpus files that broke the path, by what they showed.
const char* const kFound[] = {
    // 65535 x 1: the PCX row padded to 65536 bytes was written as 0; JPEG failed as "corrupt".
    "gif-test-suite-pygif/max-width.png",
    "gif-test-suite-pygif/max-width.gif",
    "gif-test-suite-pygif/max-height.png",
    // Fax TIFF saves (CCITT, FaxCCITT3) of dithered pictures 32 or 64 wide were unreadable.
    "pngsuite/png/tp0n0g08.png",
    "pngsuite/png/cs3n2c16.png",
    "image-rs-tests/tests/images/gif/anim/interlaced.gif",
    "image-rs-tests/tests/images/ico/images/png_rgb8.ico",
    "imagetestsuite/jpg/40bb78b1ac031125a6d8466b374962a8.jpg",
    "gdk-pixbuf-tests/premature-end.jpg",
};

// The first two files of each suite and extension.
QStringList FirstOfEachKind()
{
    QMap<QString, QStringList> byKind;
    QDirIterator it(kCorpus, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList all;
    while (it.hasNext())
        all << it.next();
    all.sort();
    for (const QString& path : all) {
        const QString relative = QDir(kCorpus).relativeFilePath(path);
        const QString suite = relative.section(QLatin1Char('/'), 0, 0);
        QStringList& kind = byKind[suite + QLatin1Char('|') + QFileInfo(path).suffix().toLower()];
        // Pictures large enough to take seconds each are left to the full sweep.
        if (kind.size() < 2 && QFileInfo(path).size() < 400'000)
            kind << path;
    }
    QStringList files;
    for (const QStringList& kind : std::as_const(byKind))
        files << kind;
    return files;
}

// Files of the kinds the corpus lacks, made in dir from a corpus picture; the kinds' names as the
// sweep reports them, for those made (a missing tool leaves its kind out).
QStringList MakeNewerKinds(const QString& dir, QStringList& files)
{
    const QString source = QDir(kCorpus).filePath(QStringLiteral("pngsuite/png/basn2c08.png"));
    const struct {
        const char* kind;
        const char* tool;
        QStringList args; // {out} stands for the file made
    } makers[] = {{"webp", "cwebp", {"-quiet", source, "-o", "{out}"}},
                  {"avif", "avifenc", {"-s", "10", source, "{out}"}},
                  {"heic", "heif-enc", {"-q", "80", source, "-o", "{out}"}},
                  {"jxl", "cjxl", {source, "{out}"}}};
    QStringList kinds;
    for (const auto& m : makers) {
        const QString out = QDir(dir).filePath(QStringLiteral("made.") + QLatin1String(m.kind));
        QStringList args = m.args;
        args.replaceInStrings(QStringLiteral("{out}"), out);
        QProcess p;
        p.start(QLatin1String(m.tool), args);
        if (p.waitForFinished(60'000) && p.exitCode() == 0 && QFileInfo::exists(out)) {
            files << out;
            kinds << QLatin1String(m.kind);
        }
    }
    QFile svg(QDir(dir).filePath(QStringLiteral("made.svg")));
    if (svg.open(QIODevice::WriteOnly)) {
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                  "<rect width='40' height='30' fill='#36c'/><circle cx='20' cy='15' r='9' fill='#fc3'/></svg>\n");
        svg.close();
        files << svg.fileName();
        kinds << QStringLiteral("svg");
    }
    return kinds;
}

} // namespace

class TestSweepCorpus : public QObject {
    Q_OBJECT
private slots:
    void subsetSweepsClean();
};

void TestSweepCorpus::subsetSweepsClean()
{
    if (!QFileInfo(kCorpus).isDir())
        QSKIP("The image corpus (../shared/corpus) is absent; the corpus sweep is skipped.");
    QStringList files = FirstOfEachKind();
    for (const char* found : kFound) {
        const QString path = QDir(kCorpus).filePath(QLatin1String(found));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        files << path;
    }
    QDirIterator kept(QStringLiteral(ZORVEX_REGRESSIONS), QDir::Files, QDirIterator::Subdirectories);
    while (kept.hasNext())
        files << kept.next();
    files.removeDuplicates();

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QStringList kinds = MakeNewerKinds(temp.path(), files);
    kinds << QStringLiteral("dng"); // the kept RAW regression
    const QString list = temp.filePath(QStringLiteral("files.txt"));
    QFile out(list);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(files.join(QLatin1Char('\n')).toUtf8());
    out.close();

    QProcess sweep;
    sweep.setProcessChannelMode(QProcess::MergedChannels);
    sweep.start(QStringLiteral(ZORVEX_SWEEP_TOOL),
                {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--timeout"), QStringLiteral("30"),
                 // Kept regressions of large pictures from a few bytes are read, not saved 40 ways.
                 QStringLiteral("--save-max-pixels"), QString::number(16 << 20), QStringLiteral("--temp"),
                 temp.filePath(QStringLiteral("work")), QStringLiteral("--list"), list});
    QVERIFY2(sweep.waitForFinished(240'000), "the sweep did not finish");
    const QString report = QString::fromUtf8(sweep.readAll());
    qInfo().noquote() << report.trimmed().section(QLatin1Char('\n'), -1);
    QVERIFY2(report.contains(QStringLiteral("swept %1 files").arg(files.size())), qPrintable(report));
    QVERIFY2(sweep.exitStatus() == QProcess::NormalExit && sweep.exitCode() == 0, qPrintable(report));
    for (const QString& kind : std::as_const(kinds))
        QVERIFY2(report.contains(QRegularExpression(QStringLiteral("^kind %1: loaded [1-9]").arg(kind),
                                                    QRegularExpression::MultilineOption)),
                 qPrintable(kind + QStringLiteral(" not loaded:\n") + report));
}

QTEST_GUILESS_MAIN(TestSweepCorpus)
#include "tst_sweep_corpus.moc"
