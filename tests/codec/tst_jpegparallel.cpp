// The multi-threaded reduced-size JPEG decode against djpeg at the same scale, over sampling,
// scale, restart markers, optimised tables and sizes of whole MCUs or not, and on photographs
// from the corpus; files it must leave to libjpeg (broken data, progressive) read exactly as the
// libjpeg path reads them.
#include "Helpers.h"
#include "codec/Codec.h"
#include "codec/JpegParallel.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace codec;

namespace {

// warningsOk: exit status 2 too, djpeg's for a file it read whole with warnings on the way.
bool run(const QString& tool, const QStringList& args, const QString& outFile = {}, bool warningsOk = false)
{
    QProcess p;
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(tool, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
           (p.exitCode() == 0 || (warningsOk && p.exitCode() == 2));
}

// A binary PPM or PGM as packed RGB.
QByteArray readPnm(const QString& path, int& w, int& h)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < all.size()) {
        while (at < all.size() && std::isspace(static_cast<unsigned char>(all[at])))
            ++at;
        const int from = at;
        while (at < all.size() && !std::isspace(static_cast<unsigned char>(all[at])))
            ++at;
        fields << all.mid(from, at - from);
    }
    ++at;
    if (fields.size() < 4 || (fields[0] != "P6" && fields[0] != "P5"))
        return {};
    w = fields[1].toInt();
    h = fields[2].toInt();
    const QByteArray px = all.mid(at);
    if (fields[0] == "P6")
        return px.size() == w * h * 3 ? px : QByteArray();
    if (px.size() != w * h)
        return {};
    QByteArray rgb(w * h * 3, '\0');
    for (int i = 0; i < w * h; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = px[i];
    return rgb;
}

QByteArray packed(const Bitmap& b)
{
    QByteArray rgb(b.width * b.height * 3, '\0');
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* p = b.row(y) + (b.bits == 8 ? x : 3 * x);
            for (int c = 0; c < 3; ++c)
                rgb[(y * b.width + x) * 3 + c] = static_cast<char>(b.bits == 8 ? p[0] : p[c]);
        }
    return rgb;
}

int maxAbs(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(static_cast<std::uint8_t>(a[i])) - int(static_cast<std::uint8_t>(b[i]))));
    return worst;
}

// Ours at scale/8 of a w x h file: the box the reader turns into that scale.
Status readAt(const QString& file, int w, int h, int scale, Bitmap& out, bool* parallel)
{
    ReadContext ctx;
    ctx.fitWidth = (w * scale + 7) / 8;
    ctx.fitHeight = (h * scale + 7) / 8;
    const std::uint64_t before = detail::ParallelJpeg::completed();
    const Status s = readjpgfile(QFile::encodeName(file).constData(), 0, false, out, &ctx);
    if (parallel)
        *parallel = detail::ParallelJpeg::completed() > before;
    return s;
}

constexpr int kW = 2001, kH = 1003;              // 2 megapixels, no multiple of any MCU
constexpr int kWholeW = 2048, kWholeH = 1024;    // whole MCUs of every sampling
constexpr int kScales[] = {1, 2, 3, 4, 5, 6, 7}; // in eighths, each taken by the parallel path

} // namespace

class TestJpegParallel : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString source_; // a PPM with smooth, hard and noisy parts, kW x kH
    QString whole_;  // the same at kWholeW x kWholeH

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString encode(const QString& name, const QStringList& args, bool whole = false)
    {
        const QString out = path(name);
        return run(QStringLiteral("cjpeg"),
                   args + QStringList{QStringLiteral("-outfile"), out, whole ? whole_ : source_})
                   ? out
                   : QString();
    }

    // Every scale against djpeg's own decode at that scale, through the parallel path unless
    // `mayLeave` lets libjpeg have it.
    void matchDjpeg(const QString& file, int fullW, int fullH, const QList<int>& mayLeave = {})
    {
        for (const int scale : kScales) {
            Bitmap ours;
            bool parallel = false;
            QCOMPARE(int(readAt(file, fullW, fullH, scale, ours, &parallel)), int(kOk));
            QVERIFY2(parallel || mayLeave.contains(scale),
                     qPrintable(QStringLiteral("scale %1/8 left to libjpeg").arg(scale)));
            const QString ref = path(QStringLiteral("ref.pnm"));
            QVERIFY(run(QStringLiteral("djpeg"),
                        {QStringLiteral("-scale"), QStringLiteral("%1/8").arg(scale), QStringLiteral("-dct"),
                         QStringLiteral("int"), file},
                        ref, true));
            int w = 0, h = 0;
            const QByteArray theirs = readPnm(ref, w, h);
            QCOMPARE(ours.width, w);
            QCOMPARE(ours.height, h);
            QCOMPARE(ours.fullWidth, fullW);
            QVERIFY(!ours.truncated);
            const int diff = maxAbs(packed(ours), theirs);
            QVERIFY2(diff == 0, qPrintable(QStringLiteral("scale %1/8: off by %2").arg(scale).arg(diff)));
        }
    }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"cjpeg", "djpeg", "convert"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("needs cjpeg, djpeg and ImageMagick");
        source_ = path(QStringLiteral("source.ppm"));
        QVERIFY(
            run(QStringLiteral("convert"),
                {QStringLiteral("-seed"), QStringLiteral("5"), QStringLiteral("-size"), QStringLiteral("400x200"),
                 QStringLiteral("plasma:fractal"), QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(kW).arg(kH),
                 QStringLiteral("-attenuate"), QStringLiteral("0.3"), QStringLiteral("+noise"),
                 QStringLiteral("Gaussian"), QStringLiteral("-fill"), QStringLiteral("#10e030"),
                 QStringLiteral("-draw"), QStringLiteral("rectangle 300,200 901,555"), source_}));
        whole_ = path(QStringLiteral("whole.ppm"));
        QVERIFY(run(QStringLiteral("convert"),
                    {source_, QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(kWholeW).arg(kWholeH), whole_}));
    }

    // Every scale of each kind of file through the parallel path, against djpeg's own decode.
    void matchesDjpeg_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("whole"); // a size of whole MCUs
        struct Kind {
            const char* name;
            QStringList args;
        };
        const Kind kinds[] = {
            {"4:4:4", {QStringLiteral("-sample"), QStringLiteral("1x1")}},
            {"4:2:2", {QStringLiteral("-sample"), QStringLiteral("2x1")}},
            {"4:4:0", {QStringLiteral("-sample"), QStringLiteral("1x2")}},
            {"4:2:0", {QStringLiteral("-sample"), QStringLiteral("2x2")}},
            {"gray", {QStringLiteral("-grayscale")}},
        };
        for (const Kind& k : kinds)
            for (const bool restart : {false, true})
                for (const bool optimise : {false, true}) {
                    QStringList args = k.args;
                    if (restart)
                        args << QStringLiteral("-restart") << QStringLiteral("7B"); // every 7 MCUs
                    if (optimise)
                        args << QStringLiteral("-optimize");
                    QTest::newRow(qPrintable(QStringLiteral("%1%2%3").arg(
                        QString::fromLatin1(k.name), restart ? QStringLiteral(" restarts") : QString(),
                        optimise ? QStringLiteral(" optimised") : QString())))
                        << args << false;
                }
        QTest::newRow("4:2:0 whole MCUs") << kinds[3].args << true;
        // Fine quantisers leave most chroma blocks many coefficients: the 12-point IDCT's every term.
        QTest::newRow("4:2:0 quality 98")
            << (kinds[3].args + QStringList{QStringLiteral("-quality"), QStringLiteral("98")}) << false;
        QTest::newRow("4:2:2 whole MCUs, restarts")
            << (kinds[1].args + QStringList{QStringLiteral("-restart"), QStringLiteral("1")}) << true;
    }
    void matchesDjpeg()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, whole);
        const QString file = encode(QStringLiteral("t.jpg"), args, whole);
        QVERIFY(!file.isEmpty());
        matchDjpeg(file, whole ? kWholeW : kW, whole ? kWholeH : kH);
    }

    // Pictures from elsewhere of 2 megapixels or more, all 4:2:0 as cameras write it: a
    // photograph with restart markers and junk before some of them, and upright photographs
    // across and down.
    void corpusMatchesDjpeg_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("restarts, bytes before markers")
            << testing::corpus(
                   QStringLiteral("jpeg-decoder-tests/tests/crashtest/images/extraneous-bytes-after-sos.jpg"))
            << 1744 << 2464;
        QTest::newRow("landscape") << testing::corpus(QStringLiteral("exif-orientation-examples/Landscape_1.jpg"))
                                   << 1800 << 1200;
        QTest::newRow("portrait") << testing::corpus(QStringLiteral("exif-orientation-examples/Portrait_0.jpg")) << 1200
                                  << 1800;
    }
    void corpusMatchesDjpeg()
    {
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(int, height);
        if (!QFile::exists(file))
            QSKIP("The image corpus (../shared/corpus) is absent; corpus tests skipped.");
        matchDjpeg(file, width, height);
    }

    // Values no sound file gives reach the IDCTs that libjpeg has only in C (3, 5, 6, 7 points
    // and 4:2:0's chroma at 10, 12, 14), which must give its pixels all the same: 16-bit
    // quantisers above 32767 (libjpeg multiplies by them as signed) and garbage that decodes to
    // codes, so that those quantisers meet coefficients.
    // Where libjpeg has SIMD code (2, 4 and 8 points) the file goes to libjpeg.
    void unsoundValuesMatchDjpeg()
    {
        QString table;
        for (int i = 0; i < 64; ++i)
            table += QString::number(i % 5 == 3 ? 40000 : i % 7 + 1) + QLatin1Char(' ');
        const QString tables = path(QStringLiteral("tables.txt"));
        QFile tableFile(tables);
        QVERIFY(tableFile.open(QIODevice::WriteOnly));
        tableFile.write((table + QLatin1Char('\n') + table + QLatin1Char('\n')).toLatin1());
        tableFile.close();
        const QString clean = encode(QStringLiteral("coarse.jpg"), {QStringLiteral("-sample"), QStringLiteral("2x2"),
                                                                    QStringLiteral("-qtables"), tables});
        QVERIFY(!clean.isEmpty());
        QFile in(clean);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // cjpeg stops at 32767; the file says 40000 (0x9C40) instead.
        int raised = 0;
        const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
        for (qsizetype at = 0; (at = bytes.indexOf(QByteArray("\x7F\xFF", 2), at)) >= 0 && at < scan; at += 2) {
            bytes[at] = '\x9C';
            bytes[at + 1] = '\x40';
            ++raised;
        }
        QCOMPARE(raised, 2 * 13);
        std::uint32_t seed = 7;
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = static_cast<char>((seed >> 24) == 0xFF ? 0x7F : seed >> 24);
        }
        const QString file = path(QStringLiteral("unsound.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        matchDjpeg(file, kW, kH, {1, 2, 4});
    }

    // The reader's own work around the decode holds on either path: a profile's colours turned
    // to the screen's as the rows come, the EXIF turn, the full size kept.
    void sameAsLibjpegPathAroundTheDecode()
    {
        const QString profile = QStringLiteral("/usr/share/color/icc/colord/BetaRGB.icc");
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() || !QFile::exists(profile))
            QSKIP("needs exiftool and colord's profiles");
        const QString file = encode(QStringLiteral("tagged.jpg"), {QStringLiteral("-sample"), QStringLiteral("2x2")});
        QVERIFY(!file.isEmpty());
        QVERIFY(run(QStringLiteral("exiftool"),
                    {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-Orientation=6"),
                     QStringLiteral("-ICC_Profile<=") + profile, QStringLiteral("-overwrite_original"), file}));
        Bitmap ours;
        bool parallel = false;
        QCOMPARE(int(readAt(file, kH, kW, 3, ours, &parallel)), int(kOk)); // the box is upright
        QVERIFY(parallel);
        detail::ParallelJpeg::setEnabled(false);
        Bitmap before;
        QCOMPARE(int(readAt(file, kH, kW, 3, before, nullptr)), int(kOk));
        detail::ParallelJpeg::setEnabled(true);
        QCOMPARE(ours.width, (kH * 3 + 7) / 8);
        QCOMPARE(ours.height, (kW * 3 + 7) / 8);
        QCOMPARE(ours.fullWidth, kH);
        QCOMPARE(ours.fullHeight, kW);
        QCOMPARE(ours.width, before.width);
        QCOMPARE(ours.height, before.height);
        QVERIFY(packed(ours) == packed(before));
    }

    // Files the parallel path must not take, or must give up on: each reads exactly as the
    // libjpeg path reads it, truncation flag included.
    void leftToLibjpeg_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("damage"); // cut, garbage, flipped bit, restart number, or none
        const QStringList plain{QStringLiteral("-sample"), QStringLiteral("2x2")};
        const QStringList restarts{QStringLiteral("-sample"), QStringLiteral("2x2"), QStringLiteral("-restart"),
                                   QStringLiteral("3B")};
        QTest::newRow("cut mid-data") << plain << QStringLiteral("cut");
        QTest::newRow("cut mid-data, restarts") << restarts << QStringLiteral("cut");
        QTest::newRow("garbage bytes") << plain << QStringLiteral("garbage");
        QTest::newRow("garbage bytes, restarts") << restarts << QStringLiteral("garbage");
        QTest::newRow("a restart marker out of turn") << restarts << QStringLiteral("restart number");
        // A bit that makes coefficients far beyond what pixels give, where libjpeg's SIMD and C
        // code part ways: libjpeg decides.
        QTest::newRow("huge coefficients") << QStringList{QStringLiteral("-sample"), QStringLiteral("2x1"),
                                                          QStringLiteral("-restart"), QStringLiteral("1")}
                                           << QStringLiteral("flipped bit");
        QTest::newRow("progressive") << QStringList{QStringLiteral("-progressive")} << QString();
    }
    void leftToLibjpeg()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, damage);
        const QString clean = encode(QStringLiteral("clean.jpg"), args);
        QVERIFY(!clean.isEmpty());
        QFile in(clean);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        const qsizetype middle = bytes.size() * 3 / 5;
        if (damage == QLatin1String("cut")) {
            bytes.truncate(middle);
        } else if (damage == QLatin1String("garbage")) {
            std::uint32_t seed = 12345;
            for (qsizetype i = middle; i < middle + 200; ++i) {
                seed = seed * 1103515245u + 12345u;
                bytes[i] = static_cast<char>(seed >> 24);
            }
        } else if (damage == QLatin1String("flipped bit")) {
            bytes[middle + 234] = static_cast<char>(bytes[middle + 234] ^ 0x08);
        } else if (damage == QLatin1String("restart number")) {
            qsizetype at = bytes.indexOf(QByteArray("\xFF\xD3", 2), middle);
            QVERIFY(at > 0);
            bytes[at + 1] = '\xD5';
        }
        const QString file = path(QStringLiteral("damaged.jpg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        for (const int scale : kScales) {
            Bitmap ours;
            bool parallel = true;
            const Status status = readAt(file, kW, kH, scale, ours, &parallel);
            // Garbage may still decode as codes, as it does in libjpeg; the rest must give up.
            if (damage != QLatin1String("garbage") && damage != QLatin1String("flipped bit"))
                QVERIFY(!parallel);
            detail::ParallelJpeg::setEnabled(false);
            Bitmap before;
            const Status beforeStatus = readAt(file, kW, kH, scale, before, nullptr);
            detail::ParallelJpeg::setEnabled(true);
            QCOMPARE(int(status), int(beforeStatus));
            QCOMPARE(ours.width, before.width);
            QCOMPARE(ours.height, before.height);
            QCOMPARE(ours.truncated, before.truncated);
            QVERIFY(packed(ours) == packed(before));
        }
    }
};

QTEST_MAIN(TestJpegParallel)
#include "tst_jpegparallel.moc"
