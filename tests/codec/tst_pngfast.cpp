// The PNG reader's own inflate-and-unfilter path: files written here with every filter type in
// turn (the first row Paeth, over the all-zero row above it), the pixel data split over many IDAT
// chunks, against ImageMagick; reduced and region reads against the full picture; cut and damaged
// files refused as libpng refuses them.
#include "Reference.h"
#include "codec/Codec.h"
#include "codec/PngFast.h"
#include "codec/Reduce.h"
#include "codec/Region.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <zlib.h>

using namespace codec;
using namespace codecfmt;

namespace {

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const auto* bytes = reinterpret_cast<const Bytef*>(body.constData());
    return be32(quint32(data.size())) + body + be32(quint32(crc32(0, bytes, uInt(body.size()))));
}

int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A picture's pieces, for the cases below to put together or damage.
struct Png {
    QByteArray head;         // signature, IHDR and the chunks before the pixel data
    QList<QByteArray> idats; // the IDAT chunks, whole
    QByteArray end = chunk("IEND", {});
    QByteArray whole() const
    {
        QByteArray f = head;
        for (const QByteArray& c : idats)
            f += c;
        return f + end;
    }
};

// Pixels with smooth runs and noise, so that every filter predicts some of them well and others
// badly. Row y uses filter (3y + 4) % 5: Paeth, Up, None, Average, Sub, over and over.
// With `keyed`, an RGB picture's every fifth pixel is the colour its tRNS chunk makes transparent.
Png makePng(int w, int h, int type, int chunkSize, int rowsOfData = -1, int badFilterRow = -1, bool keyed = false)
{
    const int channels = type == 2 ? 3 : type == 6 ? 4 : type == 4 ? 2 : 1;
    const int bytes = w * channels;
    QByteArray filtered;
    std::vector<quint8> prior(std::size_t(bytes), 0);
    std::vector<quint8> row(prior.size());
    quint32 seed = 12345u + quint32(w * 31 + h);
    for (int y = 0; y < (rowsOfData < 0 ? h : rowsOfData); ++y) {
        for (int i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int smooth = (i * 5 + y * 3) & 0xFF;
            row[i] = quint8((seed >> 16) % 4 == 0 ? (seed >> 8) & 0xFF : smooth);
            if ((type == 6 || type == 4) && i % channels == channels - 1) {
                const int pixel = i / channels;
                row[i] = quint8(pixel % 3 == 0 ? 255 : pixel % 3 == 1 ? 0 : row[i]); // opaque, clear, partial
            }
            if (keyed && i / 3 % 5 == 0)
                row[i] = quint8(i % 3 + 1);
        }
        const int filter = y == badFilterRow ? 5 : (3 * y + 4) % 5;
        filtered.append(char(filter));
        for (int i = 0; i < bytes; ++i) {
            const int a = i >= channels ? row[i - channels] : 0, b = prior[i],
                      c = i >= channels ? prior[i - channels] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            filtered.append(char(row[i] - predicted));
        }
        prior = row;
    }
    uLongf size = compressBound(uLong(filtered.size()));
    QByteArray deflated(int(size), 0);
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(filtered.constData()),
              uLong(filtered.size()), 6);
    deflated.truncate(int(size));

    Png png;
    const QByteArray header =
        be32(quint32(w)) + be32(quint32(h)) + QByteArray(1, 8) + QByteArray(1, char(type)) + QByteArray(3, 0);
    png.head = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
    if (type == 3) {
        QByteArray plte, trns;
        for (int i = 0; i < 256; ++i) {
            plte += char(i) + QByteArray(1, char(255 - i)) + QByteArray(1, char(i * 7));
            trns += char(i % 3 == 0 ? 255 : i * 5); // some entries see-through
        }
        png.head += chunk("PLTE", plte) + chunk("tRNS", trns);
    }
    if (keyed)
        png.head += chunk("tRNS", QByteArray("\0\1\0\2\0\3", 6));
    for (int at = 0; at < deflated.size(); at += chunkSize) {
        png.idats << chunk("IDAT", deflated.mid(at, chunkSize));
        if (png.idats.size() == 2)
            png.idats << chunk("IDAT", {}); // an empty one is allowed anywhere
    }
    return png;
}

bool save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ImageMagick's RGBA, composed on white as our reader composes (its own composing rounds
// otherwise), so that the alpha of every pixel is checked exactly.
Rgb magickOnWhite(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("convert"), {file, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray rgba = p.readAllStandardOutput();
    const QStringList size =
        run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), file}).split(' ');
    Rgb out;
    out.width = size.value(0).toInt();
    out.height = size.value(1).toInt();
    for (int i = 0; i + 3 < rgba.size(); i += 4) {
        const int a = quint8(rgba[i + 3]);
        for (int c = 0; c < 3; ++c)
            out.pixels.append(char((quint8(rgba[i + c]) * a + 255 * (255 - a) + 127) / 255));
    }
    return out;
}

// The full picture reduced through the reducer the readers feed, one row at a time.
Bitmap reducedByRows(const Bitmap& full, int factor)
{
    Bitmap out;
    detail::RowReducer reducer;
    if (!reducer.start(full.width, full.height, factor, out))
        return {};
    for (int y = 0; y < full.height; ++y)
        reducer.add(y, full.row(y), full.bits, full.palette);
    reducer.finish();
    return out;
}

} // namespace

class TestPngFast : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QByteArray path(const QString& name) const { return QFile::encodeName(dir_.filePath(name)); }

private slots:
    void pixelsMatchImageMagick_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("keyed");
        const struct {
            const char* name;
            int type;
            bool keyed;
        } types[] = {{"gray", 0, false},
                     {"rgb", 2, false},
                     {"rgb with a transparent colour", 2, true},
                     {"palette with alpha", 3, false},
                     {"gray with alpha", 4, false},
                     {"rgba", 6, false}};
        for (const auto& t : types)
            for (const QSize size : {QSize(1, 9), QSize(5, 11), QSize(61, 37)})
                QTest::addRow("%s %dx%d", t.name, size.width(), size.height())
                    << t.type << size.width() << size.height() << t.keyed;
        // Tall and narrow: the rows go over several blocks between the threads.
        QTest::newRow("gray 3x2600") << 0 << 3 << 2600 << false;
        QTest::newRow("rgba 2x1500") << 6 << 2 << 1500 << false;
    }
    void pixelsMatchImageMagick()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, keyed);
        const QByteArray file = path(QStringLiteral("p.png"));
        QVERIFY(save(QFile::decodeName(file), makePng(width, height, type, 97, -1, -1, keyed).whole()));
        const std::uint64_t before = detail::pngFastReads();
        Bitmap full;
        QCOMPARE(readpngfile(file.constData(), 0, false, full, nullptr), kOk);
        QCOMPARE(detail::pngFastReads() - before, std::uint64_t(1));
        QCOMPARE(full.bits, type == 0 || type == 3 ? 8 : 24);
        QCOMPARE(compare(fromBitmap(full), magickOnWhite(QFile::decodeName(file))).maxAbs, 0);

        // Reduced: what the reducer makes of the full picture's rows.
        const int factor = height > 100 ? 7 : 2;
        ReadContext box;
        box.fitWidth = (width + factor - 1) / factor;
        box.fitHeight = (height + factor - 1) / factor;
        if (detail::reduceFactor(width, height, &box) > 1) {
            Bitmap reduced;
            QCOMPARE(readpngfile(file.constData(), 0, false, reduced, &box), kOk);
            const Bitmap expected = reducedByRows(full, detail::reduceFactor(width, height, &box));
            QCOMPARE(compare(fromBitmap(reduced), fromBitmap(expected)).maxAbs, 0);
            QCOMPARE(reduced.fullWidth, width);
        }

        // A region: the full picture's pixels there.
        Area area{width / 3, height / 3, std::max(1, width / 2), std::max(1, height / 2)};
        Bitmap part;
        QCOMPARE(readregion(file.constData(), 0, area, part), kOk);
        QCOMPARE(QSize(part.width, part.height), QSize(area.width, area.height));
        Bitmap full24;
        QCOMPARE(ConvertDepth(full, 24, false, full24), kOk);
        for (int y = 0; y < area.height; ++y)
            QVERIFY(std::memcmp(part.row(y), full24.row(area.y + y) + 3 * area.x, std::size_t(area.width) * 3) == 0);
    }

    // What the fast path does not take goes to libpng as before: interlaced and 16-bit files.
    void otherFilesReadThroughLibpng_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("interlaced") << QStringList{"-interlace", "PNG"};
        QTest::newRow("16 bits") << QStringList{"-depth", "16", "-define", "png:bit-depth=16"};
    }
    void otherFilesReadThroughLibpng()
    {
        QFETCH(QStringList, options);
        const QString plain = dir_.filePath(QStringLiteral("plain.png")),
                      other = dir_.filePath(QStringLiteral("other.png"));
        QVERIFY(save(plain, makePng(13, 9, 6, 200).whole()));
        QProcess convert;
        convert.start(QStringLiteral("convert"), QStringList{plain} + options + QStringList{other});
        QVERIFY(convert.waitForFinished(60000) && convert.exitCode() == 0);
        const std::uint64_t before = detail::pngFastReads();
        Bitmap bmp;
        QCOMPARE(readpngfile(QFile::encodeName(other).constData(), 0, false, bmp, nullptr), kOk);
        QCOMPARE(detail::pngFastReads(), before);
        QCOMPARE(compare(fromBitmap(bmp), magickOnWhite(plain)).maxAbs, 0);
    }

    // Every damage gives what libpng gave before there was a path of our own; rows already done
    // are not shown (a cut PNG is refused, not marked truncated), and the caller's picture stays.
    void damagedFilesFailAsBefore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const Png png = makePng(61, 37, 2, 700);
        const QByteArray whole = png.whole();
        const int idatEnd = whole.size() - png.end.size();
        QTest::newRow("cut in the pixel data") << whole.left(whole.size() / 2) << int(kPngError);
        // The rows are all there but the stream's end and checksum, which libpng reads too.
        QTest::newRow("cut in the stream's checksum") << whole.left(idatEnd - 4 - 2) << int(kPngError);
        QTest::newRow("cut in the last chunk's CRC") << whole.left(idatEnd - 2) << int(kPngError);
        // Nothing after the pixel data is read.
        QTest::newRow("no IEND") << whole.left(idatEnd) << int(kOk);
        const auto damaged = [&](int idat, int offset) {
            Png p = png;
            p.idats[idat][offset] = char(p.idats[idat][offset] ^ 0x20);
            return p.whole();
        };
        QTest::newRow("bad CRC in a middle chunk") << damaged(1, png.idats[1].size() - 1) << int(kPngError);
        QTest::newRow("bad CRC in the last chunk")
            << damaged(png.idats.size() - 1, png.idats.last().size() - 1) << int(kPngError);
        QTest::newRow("damaged deflate data") << damaged(3, 20) << int(kPngError);
        QTest::newRow("unknown filter type") << makePng(61, 37, 2, 700, -1, 20).whole() << int(kPngError);
        QTest::newRow("too few rows in the data") << makePng(61, 37, 2, 700, 30).whole() << int(kPngError);
        Png between = png;
        between.idats.insert(2, chunk("tEXt", QByteArray("Comment\0x", 9)));
        QTest::newRow("another chunk between the IDATs") << between.whole() << int(kPngError);
    }
    void damagedFilesFailAsBefore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const QByteArray file = path(QStringLiteral("damaged.png"));
        QVERIFY(save(QFile::decodeName(file), bytes));
        for (const int fit : {0, 10}) {
            ReadContext ctx;
            ctx.fitWidth = ctx.fitHeight = fit;
            Bitmap bmp = sentinel();
            QCOMPARE(int(readpngfile(file.constData(), 0, false, bmp, &ctx)), status);
            if (status != kOk)
                QVERIFY(isSentinel(bmp));
            else
                QVERIFY(!bmp.truncated);
        }
    }
};

QTEST_GUILESS_MAIN(TestPngFast)
#include "tst_pngfast.moc"
