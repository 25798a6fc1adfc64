// Camera RAW previews: containers built here as each camera lays them out (directories, SubIFDs,
// vendor signatures, RAF's header) around JPEGs we write, with a thumbnail and a lossless-JPEG
// decoy beside the preview. The reader must find the largest JPEG that it can decode and show
// exactly what the JPEG reader shows of those bytes; a plain TIFF stays TIFF.
#include "Helpers.h"
#include "codec/Codec.h"
#include "codec/Formats.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

using namespace testing;

namespace {

struct Tag {
    quint16 tag, type;
    quint32 count, value;
};

// A little- or big-endian TIFF-like file: blobs first, directories after, so offsets are known.
class Container {
public:
    Container(const QByteArray& magic, bool little = true) : little_(little)
    {
        f_ = magic;
        put32(0); // the first directory, set by first()
        if (magic.startsWith("II*") && magic.size() > 4)
            f_.resize(16, '\0');
    }
    quint32 blob(const QByteArray& b)
    {
        align();
        const quint32 at = quint32(f_.size());
        f_.append(b);
        return at;
    }
    quint32 ifd(const QList<Tag>& tags, quint32 next = 0)
    {
        align();
        const quint32 at = quint32(f_.size());
        put16(quint16(tags.size()));
        for (const Tag& t : tags) {
            put16(t.tag);
            put16(t.type);
            put32(t.count);
            if (t.type == 3 && t.count == 1) {
                put16(quint16(t.value));
                put16(0);
            } else {
                put32(t.value);
            }
        }
        put32(next);
        return at;
    }
    void first(quint32 at)
    {
        const int o =
            f_.startsWith("II*") || f_.startsWith("MM") || f_.startsWith("IIRO") || f_.startsWith("IIU") ? 4 : 0;
        for (int i = 0; i < 4; ++i)
            f_[o + i] = char(little_ ? (at >> (8 * i)) : (at >> (8 * (3 - i))));
    }
    const QByteArray& bytes() const { return f_; }

private:
    void align()
    {
        if (f_.size() & 1)
            f_.append('\0');
    }
    void put16(quint16 v)
    {
        f_.append(char(little_ ? v : v >> 8));
        f_.append(char(little_ ? v >> 8 : v));
    }
    void put32(quint32 v)
    {
        if (little_) {
            put16(quint16(v));
            put16(quint16(v >> 16));
        } else {
            put16(quint16(v >> 16));
            put16(quint16(v));
        }
    }
    QByteArray f_;
    bool little_;
};

QByteArray ascii(const char* s) { return QByteArray(s, int(std::strlen(s)) + 1); }

} // namespace

class TestRaw : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QByteArray preview_, thumb_, decoy_;
    QString previewFile_;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QByteArray jpeg(int w, int h, const QString& name)
    {
        const QString file = path(name);
        if (codec::writejpgfile(file.toUtf8(), 90, 0, 24, gradient(w, h)) != codec::kOk)
            return {};
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString save(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }
    QImage previewImage()
    {
        codec::Bitmap b;
        return codec::readjpgfile(previewFile_.toUtf8(), 24, false, b, nullptr) == codec::kOk ? toImage(b) : QImage();
    }

    // The layouts: what each camera's files hold and where.
    QByteArray layout(const QString& kind, int orientation)
    {
        if (kind == "RAF") {
            QByteArray f("FUJIFILMCCD-RAW 0201FF383501");
            f.resize(92, '\0');
            const quint32 at = 100, len = quint32(preview_.size());
            for (int i = 0; i < 4; ++i) {
                f[84 + i] = char(at >> (24 - 8 * i));
                f[88 + i] = char(len >> (24 - 8 * i));
            }
            f.resize(int(at), '\0');
            return f + preview_;
        }
        if (kind == "CR3") {
            // ISO-BMFF: ftyp, moov (its thumbnail left out), then the preview's uuid box holding
            // a PRVW box whose header precedes the JPEG.
            const auto be = [](quint32 v) {
                const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
                return QByteArray(b, 4);
            };
            QByteArray ftyp = be(24) + "ftypcrx " + be(1) + "crx isom";
            QByteArray moov = be(16) + "moov" + QByteArray(8, '\0');
            const QByteArray uuid("\xea\xf4\x2b\x5e\x1c\x98\x4b\x88\xb9\xfb\xb7\xdc\x40\x6e\x4d\x16", 16);
            QByteArray prvw = QByteArray(4, '\0') + "PRVW" + QByteArray(4, '\0') +
                              QByteArray("\0\1\0\xa0\0\x78\0\0", 8) + be(quint32(preview_.size())) + preview_;
            prvw.replace(0, 4, be(quint32(prvw.size())));
            const QByteArray body = uuid + QByteArray(8, '\0') + prvw;
            return ftyp + moov + be(quint32(8 + body.size())) + "uuid" + body;
        }
        const QByteArray magic = kind == "CR2"      ? QByteArray("II*\0\0\0\0\0CR\x02\0", 12)
                                 : kind == "ORF"    ? QByteArray("IIRO", 4)
                                 : kind == "RW2"    ? QByteArray("IIU\0", 4)
                                 : kind == "NEF-BE" ? QByteArray("MM\0*", 4)
                                                    : QByteArray("II*\0", 4);
        Container c(magic, kind != "NEF-BE");
        const quint32 p = c.blob(preview_), t = c.blob(thumb_), d = c.blob(decoy_);
        const quint32 pn = quint32(preview_.size()), tn = quint32(thumb_.size()), dn = quint32(decoy_.size());
        quint32 first = 0;
        if (kind == "DNG") {
            const quint32 make = c.blob(ascii("Test"));
            const quint32 raw =
                c.ifd({{254, 4, 1, 0}, {259, 3, 1, 7}, {262, 3, 1, 32803}, {273, 4, 1, d}, {279, 4, 1, dn}});
            const quint32 prev =
                c.ifd({{254, 4, 1, 1}, {259, 3, 1, 7}, {262, 3, 1, 6}, {273, 4, 1, p}, {279, 4, 1, pn}});
            const quint32 subs = c.blob(QByteArray(reinterpret_cast<const char*>(&raw), 4) +
                                        QByteArray(reinterpret_cast<const char*>(&prev), 4));
            first = c.ifd({{254, 4, 1, 1},
                           {259, 3, 1, 7},
                           {271, 2, 5, make},
                           {273, 4, 1, t},
                           {274, 3, 1, quint32(orientation)},
                           {279, 4, 1, tn},
                           {330, 4, 2, subs},
                           {50706, 1, 4, 0x00000401}});
        } else if (kind == "NEF" || kind == "NEF-BE") {
            const quint32 make = c.blob(ascii("NIKON CORPORATION"));
            const quint32 raw = c.ifd({{259, 3, 1, 34713}, {262, 3, 1, 32803}, {273, 4, 1, d}, {279, 4, 1, dn}});
            const quint32 prev = c.ifd({{254, 4, 1, 1}, {513, 4, 1, p}, {514, 4, 1, pn}});
            first = c.ifd({{271, 2, 18, make},
                           {274, 3, 1, quint32(orientation)},
                           {330, 4, 1, prev},
                           {513, 4, 1, t},
                           {514, 4, 1, tn}},
                          raw);
        } else if (kind == "CR2") {
            first = c.ifd({{259, 3, 1, 6}, {273, 4, 1, p}, {279, 4, 1, pn}, {274, 3, 1, quint32(orientation)}},
                          c.ifd({{513, 4, 1, t}, {514, 4, 1, tn}}));
        } else if (kind == "ORF") {
            first = c.ifd({{274, 3, 1, quint32(orientation)}, {513, 4, 1, p}, {514, 4, 1, pn}});
        } else if (kind == "RW2") {
            first = c.ifd({{46, 7, pn, p}, {274, 3, 1, quint32(orientation)}});
        } else { // a plain TIFF with a JPEG thumbnail: not a RAW
            first = c.ifd({{259, 3, 1, 6}, {513, 4, 1, p}, {514, 4, 1, pn}});
        }
        c.first(first);
        return c.bytes();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        preview_ = jpeg(160, 120, "preview.jpg");
        thumb_ = jpeg(32, 24, "thumb.jpg");
        previewFile_ = path("preview.jpg");
        // Lossless JPEG (SOF3) that claims a picture larger than the preview: the raw data of a
        // DNG or CR2 looks like this, and libjpeg cannot decode it.
        decoy_ = QByteArray(
            "\xFF\xD8\xFF\xC3\x00\x11\x0C\x0B\xB8\x0F\xA0\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00\xFF\xD9", 23);
        QVERIFY(!preview_.isEmpty() && !thumb_.isEmpty());
    }

    void largestPreview_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description");
        for (const char* k : {"DNG", "NEF", "CR2", "CR3", "ORF", "RW2", "RAF"})
            QTest::newRow(k) << QString(k) << QString(k) + ", embedded preview";
        QTest::newRow("NEF big-endian") << QString("NEF-BE") << QString("NEF, embedded preview");
    }
    void largestPreview()
    {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        const QString file = save(kind + ".raw", layout(kind, 1));
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(file.toUtf8(), info), codec::kOk);
        QCOMPARE(QString::fromStdString(info.name), QString("RAW"));
        QCOMPARE(QString::fromStdString(info.description), description);
        QCOMPARE(info.width, 160);
        QCOMPARE(info.height, 120);
        codec::Bitmap bmp;
        QCOMPARE(codec::readrawfile(file.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
        QCOMPARE(maxDifference(toImage(bmp), previewImage()), 0);
    }

    // The container's orientation stands the preview upright (the JPEG carries none of its own),
    // and a fit box is met by the JPEG's DCT scaling in upright terms.
    void orientationAndFit()
    {
        const QString file = save("turned.nef", layout("NEF", 6));
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(file.toUtf8(), info), codec::kOk);
        QCOMPARE(info.width, 120);
        QCOMPARE(info.height, 160);
        codec::Bitmap bmp;
        QCOMPARE(codec::readrawfile(file.toUtf8(), 24, false, bmp, nullptr), codec::kOk);
        QCOMPARE(maxDifference(toImage(bmp), previewImage().transformed(QTransform().rotate(90))), 0);

        codec::ReadContext ctx;
        ctx.fitWidth = 30;
        ctx.fitHeight = 40;
        QCOMPARE(codec::readrawfile(file.toUtf8(), 24, false, bmp, &ctx), codec::kOk);
        QCOMPARE(bmp.width, 30);
        QCOMPARE(bmp.height, 40);
        QCOMPARE(bmp.fullWidth, 120);
        QCOMPARE(bmp.fullHeight, 160);
    }

    void notRawOrBroken()
    {
        const QString plain = save("plain.tif", layout("TIFF", 1));
        codec::FileInfo info;
        QCOMPARE(codec::detail::probeRaw(plain.toUtf8(), info), codec::kNotRecognized);

        // A DNG whose preview runs past the end of the file: the part that is there, flagged, or
        // a clean failure; and one cut in its header.
        const QByteArray dng = layout("DNG", 1);
        const int previewEnd = dng.indexOf(thumb_);
        for (int bytes : {previewEnd - 300, 12}) {
            const QString cut = save("cut.dng", dng.left(bytes));
            codec::Bitmap bmp;
            bmp.allocate(3, 3, 8);
            const codec::Status s = codec::readrawfile(cut.toUtf8(), 24, false, bmp, nullptr);
            QVERIFY(s == codec::kOk ? bmp.truncated : bmp.width == 3);
        }
        // A preview that claims 30000 x 30000 pixels from a few kilobytes is refused at once,
        // not filled in and turned.
        const int sof = preview_.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        const QByteArray real = preview_;
        for (int i : {5, 7}) { // height, then width, big-endian
            preview_[sof + i] = char(30000 >> 8);
            preview_[sof + i + 1] = char(30000 & 0xFF);
        }
        const QString huge = save("huge.nef", layout("NEF", 6));
        preview_ = real;
        QCOMPARE(codec::detail::probeRaw(huge.toUtf8(), info), codec::kOk);
        QCOMPARE(info.width, 30000);
        codec::Bitmap none;
        QCOMPARE(codec::readrawfile(huge.toUtf8(), 24, false, none, nullptr), codec::kTruncated);
        // Directories that point at themselves and far beyond the file.
        Container loop(QByteArray("II*\0", 4));
        loop.first(loop.ifd({{330, 4, 1, 8}, {513, 4, 1, 0x7FFFFFF0}, {514, 4, 1, 0x7FFFFFF0}}, 8));
        const QString looping = save("loop.dng", loop.bytes());
        codec::Bitmap bmp;
        QCOMPARE(codec::readrawfile(looping.toUtf8(), 24, false, bmp, nullptr), codec::kNotRecognized);
    }
};

QTEST_GUILESS_MAIN(TestRaw)
#include "tst_raw.moc"
