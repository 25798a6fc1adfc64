// The BMP reader against the BMP suite's references, its bad files, and our own writer.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace testing;

class TestBmp : public QObject {
    Q_OBJECT
    QString suite = corpus("bmpsuite");

private slots:
    void initTestCase()
    {
        if (!QDir(suite).exists())
            QSKIP("BMP suite not found under " ZORVEX_CORPUS "; the corpus tests are skipped");
    }

    void goodFilesMatchReference_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("bits");
        const struct {
            const char* file;
            const char* ref;
            int bits;
        } rows[] = {
            {"pal1", "pal1", 1},         {"pal1wb", "pal1", 1},          {"pal1bg", "pal1bg", 1},
            {"pal4", "pal4", 4},         {"pal4gs", "pal4gs", 4},        {"pal4rle", "pal4", 4},
            {"pal8", "pal8", 8},         {"pal8-0", "pal8", 8},          {"pal8gs", "pal8gs", 8},
            {"pal8rle", "pal8", 8},      {"pal8w126", "pal8w126", 8},    {"pal8w125", "pal8w125", 8},
            {"pal8w124", "pal8w124", 8}, {"pal8topdown", "pal8", 8},     {"pal8os2", "pal8", 8},
            {"pal8v4", "pal8", 8},       {"pal8v5", "pal8", 8},          {"rgb16", "rgb16", 24},
            {"rgb16bfdef", "rgb16", 24}, {"rgb16-565", "rgb16-565", 24}, {"rgb16-565pal", "rgb16-565", 24},
            {"rgb24", "rgb24", 24},      {"rgb24pal", "rgb24", 24},      {"rgb32", "rgb24", 24},
            {"rgb32bfdef", "rgb24", 24}, {"rgb32bf", "rgb24", 24},
        };
        for (const auto& r : rows)
            QTest::newRow(r.file) << QString(r.file) << QString(r.ref) << r.bits;
    }
    void goodFilesMatchReference()
    {
        QFETCH(QString, file);
        QFETCH(QString, reference);
        QFETCH(int, bits);
        codec::Bitmap bmp;
        const QByteArray path = QFile::encodeName(suite + "/g/" + file + ".bmp");
        QCOMPARE(codec::readbmpfile(path, 0, false, bmp, nullptr), codec::kOk);
        QCOMPARE(bmp.bits, bits);
        const QImage ref(suite + "/html/" + reference + ".png");
        QVERIFY(!ref.isNull());
        QCOMPARE(maxDifference(toImage(bmp), ref), 0);

        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(path, info), codec::kOk);
        QCOMPARE(info.name, std::string("BMP"));
        QCOMPARE(QSize(info.width, info.height), ref.size());
    }

    // Non-square pixels are shown as stored; the reference that ignores density applies.
    void nonSquareKeepsStoredSize()
    {
        codec::Bitmap bmp;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(suite + "/g/pal8nonsquare.bmp"), 0, false, bmp, nullptr),
                 codec::kOk);
        QCOMPARE(QSize(bmp.width, bmp.height), QSize(127, 32));
    }

    void badFilesFailWithText_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& f : QDir(suite + "/b").entryList({"*.bmp"}, QDir::Files))
            QTest::newRow(qPrintable(f)) << f;
    }
    void badFilesFailWithText()
    {
        QFETCH(QString, file);
        codec::Bitmap bmp;
        const codec::Status s = codec::readbmpfile(QFile::encodeName(suite + "/b/" + file), 0, false, bmp, nullptr);
        QVERIFY2(s != codec::kOk, "a bad file was accepted");
        QVERIFY(*codec::StatusText(s));
        QVERIFY(bmp.empty());
    }

    // Questionable files either decode to something of the right size or fail with a text.
    void questionableFilesNeverCrash_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& f : QDir(suite + "/q").entryList({"*.bmp"}, QDir::Files))
            QTest::newRow(qPrintable(f)) << f;
    }
    void questionableFilesNeverCrash()
    {
        QFETCH(QString, file);
        codec::Bitmap bmp;
        const codec::Status s = codec::readbmpfile(QFile::encodeName(suite + "/q/" + file), 0, false, bmp, nullptr);
        if (s == codec::kOk)
            QCOMPARE(QSize(bmp.width, bmp.height), QSize(127, 64));
        else
            QVERIFY(*codec::StatusText(s));
    }

    // Decoding leniency we rely on: short palettes, OS/2 2.x headers, 2-bit files, bit fields.
    void questionableFilesThatMustDecode_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference");
        QTest::newRow("pal8os2v2") << "pal8os2v2"
                                   << "pal8";
        QTest::newRow("pal8os2v2-16") << "pal8os2v2-16"
                                      << "pal8";
        QTest::newRow("pal8os2sp") << "pal8os2sp"
                                   << "pal8";
        QTest::newRow("pal8offs") << "pal8offs"
                                  << "pal8";
        QTest::newRow("pal8oversizepal") << "pal8oversizepal"
                                         << "pal8";
        QTest::newRow("pal2") << "pal2"
                              << "pal2";
        QTest::newRow("pal2color") << "pal2color"
                                   << "pal2color";
        QTest::newRow("rgb16-231") << "rgb16-231"
                                   << "rgb16-231";
        QTest::newRow("rgb32-7187") << "rgb32-7187"
                                    << "rgb32-7187";
        QTest::newRow("rgb32fakealpha") << "rgb32fakealpha"
                                        << "rgb24";
        QTest::newRow("rgb24largepal") << "rgb24largepal"
                                       << "rgb24";
    }
    void questionableFilesThatMustDecode()
    {
        QFETCH(QString, file);
        QFETCH(QString, reference);
        codec::Bitmap bmp;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(suite + "/q/" + file + ".bmp"), 0, false, bmp, nullptr),
                 codec::kOk);
        QCOMPARE(maxDifference(toImage(bmp), QImage(suite + "/html/" + reference + ".png")), 0);
    }

    // Alpha is composed over the caller's background, not dropped.
    void alphaComposedOverBackground()
    {
        codec::Bitmap onBlack, onWhite;
        codec::ReadContext black;
        black.background = 0xFF000000u;
        const QByteArray path = QFile::encodeName(suite + "/q/rgba32-1.bmp");
        QCOMPARE(codec::readbmpfile(path, 0, false, onBlack, &black), codec::kOk);
        QCOMPARE(codec::readbmpfile(path, 0, false, onWhite, nullptr), codec::kOk);
        const QImage ref(suite + "/html/rgba32.png");
        QImage expected(ref.size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        QPainter(&expected).drawImage(0, 0, ref);
        QVERIFY(maxDifference(toImage(onBlack), expected) <= 1);
        QVERIFY(toImage(onBlack) != toImage(onWhite));
    }

    // A second suite, with alpha composed over white as the viewer shows it.
    void otherSuiteMatchesReference_data()
    {
        QTest::addColumn<QString>("file");
        const QString dir = corpus("image-rs-tests/tests/images/bmp/images/");
        for (const QString& f : QDir(dir).entryList({"*.bmp"}, QDir::Files))
            if (QFile::exists(corpus("image-rs-tests/tests/reference/bmp/images/") + f + ".png"))
                QTest::newRow(qPrintable(f)) << f;
    }
    void otherSuiteMatchesReference()
    {
        QFETCH(QString, file);
        // Where we differ from this suite's renderer on purpose.
        static const QHash<QString, const char*> differ = {
            {"pal8badindex.bmp", "indices beyond the palette are refused"},
            {"rgb24rle24.bmp", "OS/2 RLE24 is not supported"},
            {"pal4rletrns.bmp", "skipped RLE pixels show the background, not black"},
            {"pal4rlecut.bmp", "skipped RLE pixels show the background, not black"},
            {"V3_A1_R5_G5_B5.bmp", "an alpha channel that is zero everywhere counts as opaque"},
            {"V3_A1_R5_G5_B5_Top_Down.bmp", "an alpha channel that is zero everywhere counts as opaque"},
            {"V3_A4_R4_G4_B4.bmp", "an alpha channel that is zero everywhere counts as opaque"},
            {"V3_A4_R4_G4_B4_Top_Down.bmp", "an alpha channel that is zero everywhere counts as opaque"},
        };
        if (differ.contains(file))
            QSKIP(differ.value(file));
        // Channels of other than 8 bits are widened with rounding; the suite truncates.
        const int tolerance = file.startsWith("rgb32-111110") || file.startsWith("rgba32-61754") ? 1 : 0;
        codec::Bitmap bmp;
        const codec::Status s = codec::readbmpfile(
            QFile::encodeName(corpus("image-rs-tests/tests/images/bmp/images/") + file), 0, false, bmp, nullptr);
        QVERIFY2(s == codec::kOk, codec::StatusText(s));
        const QImage ref(corpus("image-rs-tests/tests/reference/bmp/images/") + file + ".png");
        const int diff = maxDifference(toImage(bmp), flatten(ref));
        QVERIFY2(diff >= 0 && diff <= tolerance, qPrintable(QString("difference %1").arg(diff)));
    }

    // Pixels that RLE skips show the panel's background: the suite's transparent rendering
    // over white, and its black rendering over black.
    void rleSkippedPixelsShowBackground_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* f : {"pal4rletrns", "pal4rlecut", "pal8rletrns", "pal8rlecut"})
            QTest::newRow(f) << QString(f);
    }
    void rleSkippedPixelsShowBackground()
    {
        QFETCH(QString, file);
        const QByteArray path = QFile::encodeName(suite + "/q/" + file + ".bmp");
        codec::Bitmap onWhite, onBlack;
        codec::ReadContext black;
        black.background = 0xFF000000u;
        QCOMPARE(codec::readbmpfile(path, 0, false, onWhite, nullptr), codec::kOk);
        QCOMPARE(codec::readbmpfile(path, 0, false, onBlack, &black), codec::kOk);
        QCOMPARE(maxDifference(toImage(onWhite), flatten(QImage(suite + "/html/" + file + ".png"))), 0);
        QCOMPARE(maxDifference(toImage(onBlack), QImage(suite + "/html/" + file + "-b.png")), 0);
    }

    // A 32-bit file with an alpha mask: alpha is composed, unless no pixel sets it at all, which
    // is a writer that never filled the channel in.
    void unsetAlphaMeansOpaque_data()
    {
        QTest::addColumn<int>("alpha0");
        QTest::addColumn<int>("alpha1");
        QTest::addColumn<QRgb>("pixel0");
        QTest::newRow("no alpha set anywhere") << 0 << 0 << qRgb(0x10, 0x20, 0x30);
        QTest::newRow("real alpha") << 0 << 255 << qRgb(255, 255, 255);
    }
    void unsetAlphaMeansOpaque()
    {
        QFETCH(int, alpha0);
        QFETCH(int, alpha1);
        QFETCH(QRgb, pixel0);
        QByteArray f(14 + 56 + 8, '\0');
        auto put32 = [&f](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                f[at + i] = char(v >> (8 * i));
        };
        f[0] = 'B';
        f[1] = 'M';
        put32(2, f.size());
        put32(10, 14 + 56);
        put32(14, 56);
        put32(18, 2);
        put32(22, 1);
        f[26] = 1;
        f[28] = 32;
        put32(30, 3);
        put32(54, 0x00FF0000);
        put32(58, 0x0000FF00);
        put32(62, 0x000000FF);
        put32(66, 0xFF000000);
        const char px[] = {0x30, 0x20, 0x10, char(alpha0), 0x60, 0x50, 0x40, char(alpha1)};
        f.replace(70, 8, px, 8);
        QTemporaryDir dir;
        QFile out(dir.filePath("a.bmp"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f);
        out.close();
        codec::Bitmap bmp;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(out.fileName()), 0, false, bmp, nullptr), codec::kOk);
        const QImage img = toImage(bmp);
        QCOMPARE(img.pixel(0, 0), pixel0 | 0xFF000000u);
        QCOMPARE(img.pixel(1, 0), qRgb(0x40, 0x50, 0x60));
    }

    void requestedDepthConverts()
    {
        codec::Bitmap bmp;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(suite + "/g/rgb24.bmp"), 8, true, bmp, nullptr), codec::kOk);
        QCOMPARE(bmp.bits, 8);
        QVERIFY(bmp.palette.size() <= 256 && bmp.palette.size() > 16);
    }
};

// Our own writer: what we write, we and the suite's conventions read back unchanged.
class TestBmpWrite : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        for (int bits : {1, 4, 8, 24})
            for (int w : {1, 7, 33})
                QTest::addRow("%d-bit, width %d", bits, w) << bits << w;
    }
    void roundTrip()
    {
        QFETCH(int, bits);
        QFETCH(int, width);
        QTemporaryDir dir;
        const codec::Bitmap src = bits == 24 ? gradient(width, 5) : indexed(width, 5, bits);
        const QByteArray path = QFile::encodeName(dir.filePath("out.bmp"));
        QCOMPARE(codec::writebmpfile(path, bits, false, src), codec::kOk);
        codec::Bitmap back;
        QCOMPARE(codec::readbmpfile(path, 0, false, back, nullptr), codec::kOk);
        QCOMPARE(back.bits, bits);
        QCOMPARE(back.palette, src.palette);
        QCOMPARE(toImage(back), toImage(src));
        // An independent reader sees the same picture.
        QCOMPARE(maxDifference(QImage(dir.filePath("out.bmp")), toImage(src)), 0);
    }

    // A bitmap whose pixels use indices beyond its palette still gives a file we can read.
    void shortPaletteIsPadded()
    {
        QTemporaryDir dir;
        codec::Bitmap src = indexed(9, 3, 8);
        src.palette.resize(20);
        const QByteArray path = QFile::encodeName(dir.filePath("short.bmp"));
        QCOMPARE(codec::writebmpfile(path, 8, false, src), codec::kOk);
        codec::Bitmap back;
        QCOMPARE(codec::readbmpfile(path, 0, false, back, nullptr), codec::kOk);
        QCOMPARE(toImage(back), toImage(src));
    }

    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("keep.bmp");
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents");
        f.close();
        codec::Bitmap empty;
        QVERIFY(codec::writebmpfile(QFile::encodeName(target), 24, false, empty) != codec::kOk);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // Saving over a link writes the file it points to and keeps the link.
    void saveThroughSymlink()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath("real.bmp"), link = dir.filePath("link.bmp");
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::link(real, link));
        QCOMPARE(codec::writebmpfile(QFile::encodeName(link), 24, false, gradient(5, 5)), codec::kOk);
        QVERIFY(QFileInfo(link).isSymLink());
        codec::Bitmap back;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(real), 0, false, back, nullptr), codec::kOk);
        QCOMPARE(back.width, 5);
    }

    void unwritableFolderReported()
    {
        const codec::Bitmap src = gradient(4, 4);
        QCOMPARE(codec::writebmpfile("/nonexistent-folder/x.bmp", 24, false, src), codec::kCannotCreate);
    }
};

// RLE as writers make it: full palettes, runs over the row's end, skips; checked against ImageMagick.
class TestBmpRle : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // A bottom-up RLE bitmap with a palette of `colours` distinct entries (entry i is
    // paletteEntry(i)) and the given RLE data.
    static quint32 paletteEntry(int i)
    {
        return quint32((i * 37 % 256) << 16 | (255 - i * 11 % 256) << 8 | (i * 73 % 256));
    }
    static QByteArray rleBmp(int width, int height, int bits, int colours, const QByteArray& data,
                             const QHash<int, quint32>& entries = {})
    {
        const int offBits = 14 + 40 + 4 * colours;
        QByteArray f(offBits, '\0');
        auto put32 = [&f](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                f[at + i] = char(v >> (8 * i));
        };
        f[0] = 'B';
        f[1] = 'M';
        put32(2, quint32(offBits + data.size()));
        put32(10, quint32(offBits));
        put32(14, 40);
        put32(18, quint32(width));
        put32(22, quint32(height));
        f[26] = 1;
        f[28] = char(bits);
        put32(30, bits == 8 ? 1 : 2);
        put32(34, quint32(data.size()));
        put32(46, quint32(colours));
        for (int i = 0; i < colours; ++i)
            put32(54 + 4 * i, entries.value(i, paletteEntry(i)));
        return f + data;
    }
    QString save(const QString& name, const QByteArray& bytes)
    {
        QFile out(dir.filePath(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        return out.fileName();
    }
    static QByteArray bytes(std::initializer_list<int> list)
    {
        QByteArray b;
        for (int v : list)
            b.append(char(v));
        return b;
    }

private slots:
    void decodesLikeImageMagick_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("256-colour RLE8, rows ended by end of line")
            << save("full8.bmp", rleBmp(4, 3, 8, 256, bytes({4, 5, 0, 0, 2, 7, 2, 9, 0, 0, 4, 11, 0, 1})));
        QTest::newRow("16-colour RLE4, rows ended by end of line")
            << save("full4.bmp", rleBmp(4, 3, 4, 16, bytes({4, 0x12, 0, 0, 4, 0x34, 0, 0, 4, 0x56, 0, 1})));
        QTest::newRow("the project's 256-colour sample") << QStringLiteral(ZORVEX_SAMPLES "/stripes-256.bmp");
        // An absolute run of 4 in a row of 3. (ImageMagick wraps the rest of a longer encoded RLE4
        // run into the next row, where gdk-pixbuf drops it as we do.)
        QTest::newRow("RLE4 run into the row's padding")
            << save("over4.bmp", rleBmp(3, 2, 4, 16, bytes({0, 4, 0x12, 0x34, 0, 0, 0, 3, 0x78, 0x90, 0, 1})));
        QTest::newRow("RLE8 run into the row's padding")
            << save("over8.bmp", rleBmp(5, 2, 8, 256, bytes({8, 3, 0, 0, 2, 4, 6, 5, 0, 1})));
        // ImageMagick's own writer encodes each row's padding as pixels.
        QProcess convert;
        const QString written = dir.filePath("magick.bmp");
        convert.start("convert", {"-size", "5x3", "xc:red", "-fill", "blue", "-draw", "point 1,1", "-fill", "lime",
                                  "-draw", "point 4,2", "-type", "Palette", "-compress", "RLE", "bmp3:" + written});
        QVERIFY(convert.waitForFinished() && convert.exitCode() == 0);
        QTest::newRow("written by ImageMagick") << written;
    }
    void decodesLikeImageMagick()
    {
        QFETCH(QString, file);
        QVERIFY(!file.isEmpty());
        codec::Bitmap bmp;
        const codec::Status s = codec::readbmpfile(QFile::encodeName(file), 0, false, bmp, nullptr);
        QVERIFY2(s == codec::kOk, codec::StatusText(s));
        const QImage reference = magickImage(file);
        QVERIFY(!reference.isNull());
        QCOMPARE(maxDifference(toImage(bmp), reference), 0);
    }

    // With no free palette entry, skipped pixels take the entry nearest to the background.
    void skippedPixelsWithFullPalette_data()
    {
        QTest::addColumn<quint32>("background");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("white") << 0xFFFFFFFFu << 0xFFF0F0F0u;
        QTest::newRow("black") << 0xFF000000u << 0xFF101010u;
    }
    void skippedPixelsWithFullPalette()
    {
        QFETCH(quint32, background);
        QFETCH(quint32, expected);
        // Two rows of 3: the bottom one starts with a pixel and a delta of one pixel and a row,
        // then the bitmap ends.
        const QHash<int, quint32> entries = {{3, 0xF0F0F0}, {250, 0x101010}};
        const QString file = save("skip.bmp", rleBmp(3, 2, 8, 256, bytes({1, 1, 0, 2, 1, 1, 0, 1}), entries));
        codec::Bitmap bmp;
        codec::ReadContext ctx;
        ctx.background = background;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(file), 0, false, bmp, &ctx), codec::kOk);
        QCOMPARE(bmp.palette.size(), std::size_t(256));
        const QImage img = toImage(bmp);
        QCOMPARE(img.pixel(0, 1), paletteEntry(1) | 0xFF000000u);
        for (const QPoint& skipped : {QPoint(1, 1), QPoint(2, 1), QPoint(0, 0), QPoint(1, 0), QPoint(2, 0)})
            QCOMPARE(img.pixel(skipped), expected);
    }

    // What would land outside the bitmap stays an error.
    void outsideTheBitmapIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("run below the last row") << bytes({2, 1, 0, 0, 2, 1, 0, 1});
        QTest::newRow("end of line below the last row") << bytes({2, 1, 0, 0, 0, 0, 0, 1});
        QTest::newRow("delta past the right edge") << bytes({1, 1, 0, 2, 2, 0, 0, 1});
        QTest::newRow("delta below the last row") << bytes({0, 2, 0, 2, 0, 1});
    }
    void outsideTheBitmapIsRefused()
    {
        QFETCH(QByteArray, data);
        const QString file = save("outside.bmp", rleBmp(2, 1, 8, 256, data));
        codec::Bitmap bmp;
        QCOMPARE(codec::readbmpfile(QFile::encodeName(file), 0, false, bmp, nullptr), codec::kBadData);
        QVERIFY(bmp.empty());
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        TestBmp t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestBmpWrite t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestBmpRle t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_bmp.moc"
