// Files that end early, in every raster format: a reader either fails cleanly and leaves the
// caller's bitmap alone, or succeeds with the picture marked truncated, and the mark survives
// depth conversion and turns. Success without the mark must be the whole picture.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace testing;

namespace {

using Reader = std::function<codec::Status(const char* path, int bits, codec::Bitmap& out)>;

Reader readerFor(const QString& format)
{
    if (format == "bmp")
        return [](const char* p, int b, codec::Bitmap& o) { return codec::readbmpfile(p, b, false, o, nullptr); };
    if (format == "pcx")
        return [](const char* p, int b, codec::Bitmap& o) { return codec::readpcxfile(p, b, false, o, nullptr); };
    if (format == "tga")
        return [](const char* p, int b, codec::Bitmap& o) { return codec::readtgafile(p, b, false, o, nullptr); };
    if (format == "png")
        return [](const char* p, int b, codec::Bitmap& o) { return codec::readpngfile(p, b, false, o, nullptr); };
    if (format == "gif")
        return [](const char* p, int b, codec::Bitmap& o) { return codec::readgiffile(p, b, false, o, nullptr); };
    if (format == "jpg")
        return [](const char* p, int b, codec::Bitmap& o) { return codec::readjpgfile(p, b, false, o, nullptr); };
    return [](const char* p, int b, codec::Bitmap& o) { return codec::readtiffile(p, b, false, 0, o, nullptr); };
}

// A TIFF whose directory comes first and whose strips of two rows follow it, so that a cut
// leaves the directory whole and loses strips (libtiff's writers put the directory last).
QByteArray tiffFirstDirectory(int width, int height, int bitsPerSample, int samples)
{
    const int rowsPerStrip = 2;
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const int stripBytes = width * rowsPerStrip * samples * bitsPerSample / 8;
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const int entries = 11;
    const quint32 ifdSize = 2 + entries * 12 + 4;
    const quint32 bpsAt = 8 + ifdSize, offsetsAt = bpsAt + 2 * samples, countsAt = offsetsAt + 4 * strips;
    const quint32 dataAt = countsAt + 4 * strips;
    const Entry e[entries] = {
        {256, 4, 1, quint32(width)},
        {257, 4, 1, quint32(height)},
        {258, 3, quint32(samples), samples == 1 ? quint32(bitsPerSample) : bpsAt},
        {259, 3, 1, 1},
        {262, 3, 1, samples == 1 ? 1u : 2u},
        {273, 4, quint32(strips), offsetsAt},
        {277, 3, 1, quint32(samples)},
        {278, 4, 1, quint32(rowsPerStrip)},
        {279, 4, quint32(strips), countsAt},
        {284, 3, 1, 1},
        {339, 3, 1, 1},
    };
    QByteArray f;
    auto put16 = [&f](quint32 v) {
        f.append(char(v & 0xFF));
        f.append(char(v >> 8));
    };
    auto put32 = [&](quint32 v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    f.append("II");
    put16(42);
    put32(8);
    put16(entries);
    for (const Entry& x : e) {
        put16(x.tag);
        put16(x.type);
        put32(x.count);
        if (x.type == 3 && x.count == 1) {
            put16(x.value);
            put16(0);
        } else {
            put32(x.value);
        }
    }
    put32(0);
    for (int s = 0; s < samples; ++s)
        put16(quint32(bitsPerSample));
    for (int s = 0; s < strips; ++s)
        put32(dataAt + quint32(s * stripBytes));
    for (int s = 0; s < strips; ++s)
        put32(quint32(stripBytes));
    for (int i = 0; i < strips * stripBytes; ++i)
        f.append(char(i * 7 + i / 97));
    return f;
}

} // namespace

class TestTruncated : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QHash<QString, QString> format; // file name to its format

    bool add(const QString& name, const QString& fmt, codec::Status written)
    {
        format.insert(name, fmt);
        return written == codec::kOk;
    }
    bool magick(const QString& name, const QString& fmt, const QStringList& args)
    {
        format.insert(name, fmt);
        QProcess p;
        p.start("convert", QStringList{dir.filePath("source.png")} + args + QStringList{dir.filePath(name)});
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    bool raw(const QString& name, const QString& fmt, const QByteArray& bytes)
    {
        format.insert(name, fmt);
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QByteArray path(const QString& name) const { return QFile::encodeName(dir.filePath(name)); }

private slots:
    void initTestCase()
    {
        const codec::Bitmap picture = gradient(64, 48);
        QVERIFY(toImage(picture).save(dir.filePath("source.png")));
        QVERIFY(add("plain.bmp", "bmp", codec::writebmpfile(path("plain.bmp"), 24, false, picture)));
        QVERIFY(magick("rle8.bmp", "bmp", {"-colors", "200", "-compress", "RLE", "-type", "Palette"}));
        QVERIFY(add("plain.pcx", "pcx", codec::writepcxfile(path("plain.pcx"), 24, false, picture)));
        QVERIFY(add("plain.tga", "tga", codec::writetgafile(path("plain.tga"), 24, false, picture)));
        QVERIFY(magick("rle.tga", "tga", {"-compress", "RLE"}));
        QVERIFY(add("plain.png", "png", codec::writepngfile(path("plain.png"), 24, false, false, picture)));
        QVERIFY(add("interlaced.png", "png", codec::writepngfile(path("interlaced.png"), 24, true, false, picture)));
        QVERIFY(add("lzw.tif", "tif", codec::writetiffile(path("lzw.tif"), 5, 24, false, false, picture)));
        QVERIFY(raw("gray-first.tif", "tif", tiffFirstDirectory(64, 48, 8, 1)));
        QVERIFY(raw("rgb16-first.tif", "tif", tiffFirstDirectory(64, 48, 16, 3)));
        QVERIFY(add("plain.gif", "gif", codec::writegiffile(path("plain.gif"), 8, false, picture)));
        QVERIFY(magick("interlaced.gif", "gif", {"-interlace", "GIF"}));
        QVERIFY(add("baseline.jpg", "jpg", codec::writejpgfile(path("baseline.jpg"), 90, 0, 24, picture)));
        QVERIFY(magick("progressive.jpg", "jpg", {"-interlace", "JPEG"}));
    }

    void cutFileFailsOrIsMarked_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("percent");
        // JPEG and GIF show what arrived, as the window always has; the others may refuse.
        QTest::addColumn<bool>("partial");
        for (const char* f :
             {"plain.bmp", "rle8.bmp", "plain.pcx", "plain.tga", "rle.tga", "plain.png", "interlaced.png", "lzw.tif",
              "gray-first.tif", "rgb16-first.tif", "plain.gif", "interlaced.gif", "baseline.jpg", "progressive.jpg"}) {
            const QString name(f);
            const bool partial = name.endsWith(".jpg") || name.endsWith(".gif");
            for (int percent : {40, 70, 97})
                QTest::addRow("%s at %d%%", f, percent) << name << percent << (partial && percent < 90);
        }
    }
    void cutFileFailsOrIsMarked()
    {
        QFETCH(QString, file);
        QFETCH(int, percent);
        QFETCH(bool, partial);
        const Reader read = readerFor(format.value(file));
        codec::Bitmap whole;
        QCOMPARE(read(path(file), 0, whole), codec::kOk);
        QVERIFY(!whole.truncated);

        QFile in(dir.filePath(file));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString cutName = "cut-" + file;
        QVERIFY(raw(cutName, format.value(file), bytes.left(bytes.size() * percent / 100)));

        codec::Bitmap bmp;
        QVERIFY(bmp.allocate(1, 1, 24));
        const codec::Status s = read(path(cutName), 0, bmp);
        if (s != codec::kOk) {
            QVERIFY2(!partial, codec::StatusText(s));
            QVERIFY(*codec::StatusText(s));
            QCOMPARE(QSize(bmp.width, bmp.height), QSize(1, 1)); // left as it was
            return;
        }
        QCOMPARE(QSize(bmp.width, bmp.height), QSize(whole.width, whole.height));
        if (!bmp.truncated) {
            QVERIFY2(!partial, "a cut file gave a picture not marked truncated");
            QVERIFY2(toImage(bmp) == toImage(whole), "a picture with missing parts is not marked truncated");
            return;
        }
        // The mark stays through a requested depth and a turn, and goes with the next picture.
        codec::Bitmap reduced;
        QCOMPARE(read(path(cutName), 1, reduced), codec::kOk);
        QCOMPARE(reduced.bits, 1);
        QVERIFY(reduced.truncated);
        QCOMPARE(codec::RotateDdb90(24, bmp), codec::kOk);
        QVERIFY(bmp.truncated);
        QCOMPARE(codec::ConvertDepth(bmp, bmp.bits == 24 ? 8 : 24, false, bmp), codec::kOk);
        QVERIFY(bmp.truncated);
        QCOMPARE(read(path(file), 0, bmp), codec::kOk);
        QVERIFY(!bmp.truncated);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestTruncated t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_truncated.moc"
