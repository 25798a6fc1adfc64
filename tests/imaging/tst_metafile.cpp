// The WMF and EMF players: sizes from the headers, what single records draw (probed pixels of
// small files we write), files that must fail, the corpus played through, and renderings
// compared with references by mean absolute difference.
#include "MetafileFixture.h"
#include "imaging/MetafileGraphic.h"

#include <QDir>
#include <QDirIterator>

#include <ctime>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

using imaging::MetafileGraphic;

namespace {

struct Probe {
    QPoint at;
    QColor colour;
};
using Probes = QList<Probe>;

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0), kWhite(255, 255, 255);
const quint32 red = fixture::rgb(255, 0, 0), blue = fixture::rgb(0, 0, 255), green = fixture::rgb(0, 255, 0);

QString corpus(const QString& relative) { return QStringLiteral(ZORVEX_CORPUS "/") + relative; }

// Mean absolute difference over the RGB channels, in levels of 0 to 255.
double meanAbsDiff(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

void checkProbes(const QImage& img, const Probes& probes)
{
    for (const Probe& p : probes) {
        const QColor got = img.pixelColor(p.at);
        QVERIFY2(std::abs(got.red() - p.colour.red()) < 8 && std::abs(got.green() - p.colour.green()) < 8 &&
                     std::abs(got.blue() - p.colour.blue()) < 8,
                 qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                .arg(p.at.x())
                                .arg(p.at.y())
                                .arg(got.name(), p.colour.name())));
    }
}

// A WMF whose placeable box is 1000 units at 960 units per inch: 100 by 100 pixels, with the
// window set to the same box, so one pixel is ten units.
fixture::Wmf wmf()
{
    fixture::Wmf w;
    w.window(0, 0, 1000, 1000);
    return w;
}

QImage quadrants()
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(0, 255, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(255, 255, 255));
    return img;
}

} // namespace

// Time limits count processor time, not the clock: a busy machine must not fail a player that
// does little work.
static qint64 processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class TestMetafile : public QObject {
    Q_OBJECT
private slots:
    void sizesFromHeaders_data();
    void sizesFromHeaders();
    void wmfRecords_data();
    void wmfRecords();
    void emfRecords_data();
    void emfRecords();
    void textFollowsTheWorldTransform_data();
    void textFollowsTheWorldTransform();
    void rejectsBrokenFiles_data();
    void rejectsBrokenFiles();
    void hostileFilesFinishQuickly_data();
    void hostileFilesFinishQuickly();
    void graphicScalesSharesAndNotifies();
    void playsTheCorpus();
    void survivesFuzzFinds();
    void mappingModesRenderAlike();
    void matchesReviewedRenderings_data();
    void matchesReviewedRenderings();
};

void TestMetafile::sizesFromHeaders_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::newRow("placeable: box over units per inch")
        << wmf().build(QRect(0, 0, 1440, 720), 1440) << "WMF" << QSize(96, 48);
    QTest::newRow("placeable, box with negative origin")
        << wmf().build(QRect(-500, -500, 1000, 2000), 500) << "WMF" << QSize(192, 384);
    QTest::newRow("plain: the window in twips")
        << fixture::Wmf().window(0, 0, 2880, 1440).build({}, 0, false) << "WMF" << QSize(192, 96);
    QTest::newRow("EMF: the frame at 96 dpi") << fixture::Emf().build() << "EMF" << QSize(100, 100);
    // A damaged frame (its bottom far above its top) once loaded as a 0 x 0 picture that
    // "succeeded"; the bounds (99 x 99 device pixels at 1000 px per 265 mm, about 96 dpi) stand in.
    QByteArray damaged = fixture::Emf().build();
    const qint32 bottom = -335529671;
    std::memcpy(damaged.data() + 36, &bottom, 4);
    QTest::newRow("EMF: a damaged frame gives way to the bounds") << damaged << "EMF" << QSize(99, 99);
}

void TestMetafile::sizesFromHeaders()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, format);
    QFETCH(QSize, size);
    MetafileGraphic g;
    QString error;
    QVERIFY2(g.loadFromData(data, error), qPrintable(error));
    QCOMPARE(g.formatName(), format);
    QCOMPARE(QSize(g.width(), g.height()), size);
}

void TestMetafile::wmfRecords_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Probes>("probes");
    const QRect box(0, 0, 1000, 1000);
    auto filled = [] { return wmf().brush(red).select(0).rec(0x012D, {0}).pen(5, 0, 0).select(1); };

    QTest::newRow("rectangle in the selected brush")
        << filled().rectangle(200, 200, 800, 800).build(box, 960) << Probes{{{50, 50}, kRed}, {{10, 10}, kWhite}};
    QTest::newRow("window origin moves the picture")
        << filled().rec(0x020B, {500, 500}).rectangle(500, 500, 1000, 1000).build(box, 960)
        << Probes{{{25, 25}, kRed}, {{75, 75}, kWhite}};
    QTest::newRow("negative window extent flips the picture")
        << filled().window(0, 1000, 1000, -1000).rectangle(0, 0, 500, 500).build(box, 960)
        << Probes{{{25, 75}, kRed}, {{25, 25}, kWhite}};
    QTest::newRow("ellipse leaves its corners")
        << filled().rec(0x0418, {1000, 1000, 0, 0}).build(box, 960) << Probes{{{50, 50}, kRed}, {{4, 4}, kWhite}};
    QTest::newRow("polygon") << filled().rec(0x0324, {3, 0, 0, 1000, 0, 0, 1000}).build(box, 960)
                             << Probes{{{20, 20}, kRed}, {{80, 80}, kWhite}};
    QTest::newRow("pie turns counter-clockwise from start to end")
        << filled().rec(0x081A, {0, 500, 500, 1000, 1000, 1000, 0, 0}).build(box, 960)
        << Probes{{{70, 30}, kRed}, {{30, 30}, kWhite}, {{30, 70}, kWhite}, {{70, 70}, kWhite}};
    QTest::newRow("RestoreDC brings the brush back") << filled()
                                                            .rec(0x001E, {})
                                                            .brush(blue)
                                                            .select(2)
                                                            .rec(0x0127, {quint16(-1)})
                                                            .rectangle(0, 0, 1000, 1000)
                                                            .build(box, 960)
                                                     << Probes{{{50, 50}, kRed}};
    QTest::newRow("IntersectClipRect")
        << filled().rec(0x0416, {1000, 500, 0, 0}).rectangle(0, 0, 1000, 1000).build(box, 960)
        << Probes{{{25, 50}, kRed}, {{75, 50}, kWhite}};
    QTest::newRow("ExcludeClipRect")
        << filled().rec(0x0415, {1000, 500, 0, 0}).rectangle(0, 0, 1000, 1000).build(box, 960)
        << Probes{{{25, 50}, kWhite}, {{75, 50}, kRed}};
    QTest::newRow("a deleted object's slot is taken by the next one") << wmf()
                                                                             .brush(red)
                                                                             .brush(blue)
                                                                             .rec(0x01F0, {0})
                                                                             .brush(green)
                                                                             .select(0)
                                                                             .pen(5, 0, 0)
                                                                             .select(2)
                                                                             .rectangle(0, 0, 1000, 1000)
                                                                             .build(box, 960)
                                                                      << Probes{{{50, 50}, kGreen}};
    QTest::newRow("unknown records are skipped")
        << filled().rec(0x0999, {1, 2, 3, 4, 5}).rectangle(0, 0, 1000, 1000).build(box, 960)
        << Probes{{{50, 50}, kRed}};
    QTest::newRow("pen outlines, null brush leaves the inside") << wmf()
                                                                       .pen(0, 40, green)
                                                                       .select(0)
                                                                       .rec(0x012D, {0})
                                                                       .rec(0x02FC, {1, 0, 0, 0})
                                                                       .select(1)
                                                                       .rectangle(100, 100, 900, 900)
                                                                       .build(box, 960)
                                                                << Probes{{{10, 50}, kGreen}, {{50, 50}, kWhite}};
    const QByteArray bits = fixture::dib24(quadrants());
    QTest::newRow("StretchDIB, rows stored bottom-up")
        << wmf().rec(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 1000, 1000, 0, 0}, bits).build(box, 960)
        << Probes{{{25, 25}, kRed}, {{75, 25}, kGreen}, {{25, 75}, kBlue}, {{75, 75}, kWhite}};
    QTest::newRow("DIBStretchBlt")
        << wmf().rec(0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 1000, 1000, 0, 0}, bits).build(box, 960)
        << Probes{{{25, 25}, kRed}, {{75, 75}, kWhite}};
    QTest::newRow("PatBlt with the brush") << filled().rec(0x061D, {0x0021, 0x00F0, 500, 1000, 0, 0}).build(box, 960)
                                           << Probes{{{50, 25}, kRed}, {{50, 75}, kWhite}};
}

void TestMetafile::wmfRecords()
{
    QFETCH(QByteArray, data);
    QFETCH(Probes, probes);
    MetafileGraphic g;
    QString error;
    QVERIFY2(g.loadFromData(data, error), qPrintable(error));
    QCOMPARE(QSize(g.width(), g.height()), QSize(100, 100));
    checkProbes(g.render(QSize(100, 100), Qt::white), probes);
}

void TestMetafile::emfRecords_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Probes>("probes");
    auto filled = [] { return fixture::Emf().brush(1, red).select(1).nullPen(); };
    QTest::newRow("rectangle in device pixels")
        << filled().rectangle(20, 20, 80, 80).build() << Probes{{{50, 50}, kRed}, {{10, 10}, kWhite}};
    QTest::newRow("LOMETRIC: tenths of a millimetre, y upwards")
        << filled().rec(17, {2}).rectangle(0, 0, 132, -132).build()
        << Probes{{{25, 25}, kRed}, {{75, 75}, kWhite}, {{25, 75}, kWhite}};
    QTest::newRow("ANISOTROPIC: window onto viewport")
        << filled().rec(17, {8}).rec(9, {100, 100}).rec(11, {100, 50}).rectangle(0, 0, 100, 100).build()
        << Probes{{{75, 25}, kRed}, {{75, 75}, kWhite}};
    QTest::newRow("ISOTROPIC keeps the aspect")
        << filled().rec(17, {7}).rec(9, {100, 100}).rec(11, {100, 50}).rectangle(0, 0, 100, 100).build()
        << Probes{{{25, 25}, kRed}, {{75, 25}, kWhite}};
    const qint64 half = 0x3F000000; // 0.5f
    QTest::newRow("world transform scales")
        << filled().rec(35, {half, 0, 0, half, 0, 0}).rectangle(0, 0, 100, 100).build()
        << Probes{{{25, 25}, kRed}, {{75, 75}, kWhite}};
    QTest::newRow("RestoreDC brings the transform back")
        << filled().rec(33, {}).rec(35, {half, 0, 0, half, 0, 0}).rec(34, {-1}).rectangle(0, 0, 100, 100).build()
        << Probes{{{75, 75}, kRed}};
    QByteArray region;
    for (qint64 v : {32, 1, 1, 16, 0, 0, 50, 100, 0, 0, 50, 100})
        fixture::put32(region, v);
    QTest::newRow("clip region copied, then reset") << filled()
                                                           .rec(75, {region.size(), 5}, region)
                                                           .rectangle(0, 0, 100, 50)
                                                           .rec(75, {0, 5})
                                                           .brush(2, blue)
                                                           .select(2)
                                                           .rectangle(0, 50, 100, 100)
                                                           .build()
                                                    << Probes{{{25, 25}, kRed}, {{75, 25}, kWhite}, {{75, 75}, kBlue}};
    QTest::newRow("path filled") << filled()
                                        .rec(59, {})
                                        .rec(86, {0, 0, 100, 100, 3}, QByteArray("\0\0\0\0\x64\0\0\0\0\0\x64\0", 12))
                                        .rec(60, {})
                                        .rec(62, {0, 0, 100, 100})
                                        .build()
                                 << Probes{{{20, 20}, kRed}, {{80, 80}, kWhite}};
    const QImage q = quadrants();
    const QByteArray dib = fixture::dib24(q);
    const qint64 bmiSize = 40, bitsSize = dib.size() - 40;
    QTest::newRow("StretchDIBits")
        << fixture::Emf()
               .rec(81, {0, 0, 99, 99, 0, 0, 0, 0, 2, 2, 80, bmiSize, 80 + bmiSize, bitsSize, 0, 0x00CC0020, 100, 100},
                    dib)
               .build()
        << Probes{{{25, 25}, kRed}, {{75, 25}, kGreen}, {{25, 75}, kBlue}, {{75, 75}, kWhite}};
    QTest::newRow("BitBlt without a bitmap paints the brush")
        << filled()
               .rec(76, {0, 0, 99,         99, 0, 0, 100, 50, 0x00F00021, 0, 0, 0x3F800000,
                         0, 0, 0x3F800000, 0,  0, 0, 0,   0,  0,          0, 0})
               .build()
        << Probes{{{50, 25}, kRed}, {{50, 75}, kWhite}};
    QTest::newRow("unknown record and a comment are skipped")
        << filled().rec(200, {1, 2, 3}).rec(70, {8, 0x2B464D45, 0}).rectangle(0, 0, 100, 100).build()
        << Probes{{{50, 50}, kRed}};
    QByteArray described = filled().rectangle(20, 20, 80, 80).build();
    // An older header: the description text starts at byte 88, where the extensions would be.
    described[60] = 10;
    described[64] = 88;
    for (int i = 88; i < 108; ++i)
        described[i] = char('A' + i % 26);
    QTest::newRow("description text over the header extension")
        << described << Probes{{{50, 50}, kRed}, {{10, 10}, kWhite}, {{90, 90}, kWhite}};
    QTest::newRow("pie with y upwards still turns counter-clockwise on the screen")
        << filled().rec(17, {2}).rec(47, {0, 0, 264, -264, 264, -132, 132, 0}).build()
        << Probes{{{70, 30}, kRed}, {{30, 30}, kWhite}, {{70, 70}, kWhite}};
    QTest::newRow("pie drawn clockwise") << filled().rec(57, {2}).rec(47, {0, 0, 100, 100, 100, 50, 50, 0}).build()
                                         << Probes{{{70, 30}, kWhite},
                                                   {{30, 30}, kRed},
                                                   {{30, 70}, kRed},
                                                   {{70, 70}, kRed}};
    QTest::newRow("pen of a polyline") << fixture::Emf()
                                              .rec(38, {1, 0, 10, 0, green})
                                              .select(1)
                                              .rec(87, {0, 0, 100, 100, 2}, QByteArray("\0\0\x32\0\x64\0\x32\0", 8))
                                              .build()
                                       << Probes{{{50, 50}, kGreen}, {{50, 20}, kWhite}};
}

void TestMetafile::emfRecords()
{
    QFETCH(QByteArray, data);
    QFETCH(Probes, probes);
    MetafileGraphic g;
    QString error;
    QVERIFY2(g.loadFromData(data, error), qPrintable(error));
    checkProbes(g.render(QSize(100, 100), Qt::white), probes);
}

void TestMetafile::textFollowsTheWorldTransform_data()
{
    QTest::addColumn<bool>("turned");
    QTest::newRow("upright: wider than tall") << false;
    QTest::newRow("turned a quarter: taller than wide") << true;
}

void TestMetafile::textFollowsTheWorldTransform()
{
    QFETCH(bool, turned);
    QByteArray font; // EXTCREATEFONTINDIRECTW: slot 1, 40 pixels, bold Arial
    for (qint64 v : {1, -40, 0, 0, 0, 700})
        fixture::put32(font, v);
    font.append(QByteArray(8, 0));
    font.append(QByteArray("A\0r\0i\0a\0l\0", 10).leftJustified(64, 0));
    QByteArray text; // EXTTEXTOUTW of "MM" at (10, 10), the string right after the EMRTEXT
    for (qint64 v : {0, 0, 100, 100, 1, 0, 0, 10, 10, 2, 76, 0, 0, 0, 0, 0, 0})
        fixture::put32(text, v);
    text.append(QByteArray("M\0M\0", 4));
    fixture::Emf e;
    e.rec(82, {}, font).select(1).rec(24, {red}).rec(18, {1}).rec(22, {0});
    if (turned)
        e.rec(35, {0, 0x3F800000, 0xBF800000, 0, 0x42C80000, 0}); // (x, y) -> (100 - y, x)
    e.rec(84, {}, text);
    MetafileGraphic g;
    QString error;
    QVERIFY2(g.loadFromData(e.build(), error), qPrintable(error));
    const QImage img = g.render(QSize(100, 100), Qt::white);
    QRect ink;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 100)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(ink.isValid());
    if (turned)
        QVERIFY2(
            ink.height() > 45 && ink.height() > ink.width() && ink.left() > 35 && ink.top() < 20,
            qPrintable(
                QStringLiteral("%1x%2 at %3,%4").arg(ink.width()).arg(ink.height()).arg(ink.left()).arg(ink.top())));
    else
        QVERIFY2(
            ink.width() > ink.height() && ink.left() < 20 && ink.top() < 35,
            qPrintable(
                QStringLiteral("%1x%2 at %3,%4").arg(ink.width()).arg(ink.height()).arg(ink.left()).arg(ink.top())));
}

void TestMetafile::rejectsBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = wmf().rectangle(0, 0, 10, 10).build(QRect(0, 0, 100, 100), 96);
    QByteArray zeroInch = good;
    zeroInch[14] = 0;
    zeroInch[15] = 0;
    QByteArray firstRecordEmpty = good.left(22 + 18) + QByteArray(6, '\0');
    const QByteArray emf = fixture::Emf().build();
    QByteArray emfNoDevice = emf;
    for (int i = 72; i < 88; ++i)
        emfNoDevice[i] = 0;
    QByteArray emfNoFrame = emf;
    for (int i = 8; i < 40; ++i)
        emfNoFrame[i] = 0;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a metafile") << QByteArray("GIF89a and more bytes than that, really");
    QTest::newRow("placeable with zero units per inch") << zeroInch;
    QTest::newRow("placeable header only") << good.left(22);
    QTest::newRow("first record of size zero") << firstRecordEmpty;
    QTest::newRow("EMF header cut short") << emf.left(60);
    QTest::newRow("EMF without a reference device") << emfNoDevice;
    QTest::newRow("EMF without frame and bounds") << emfNoFrame;
}

void TestMetafile::rejectsBrokenFiles()
{
    QFETCH(QByteArray, data);
    MetafileGraphic g;
    QString error;
    QVERIFY(!g.loadFromData(data, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(g.empty());
}

void TestMetafile::hostileFilesFinishQuickly_data()
{
    QTest::addColumn<QByteArray>("data");
    const QRect box(0, 0, 1000, 1000);
    fixture::Wmf manyObjects = wmf();
    for (int i = 0; i < 60000; ++i)
        manyObjects.brush(red);
    for (int i = 0; i < 60000; ++i)
        manyObjects.rec(0x01F0, {i % 50}).brush(blue);
    QTest::newRow("WMF: 60000 objects, then slots freed and taken") << manyObjects.build(box, 960);
    fixture::Wmf deep = wmf();
    for (int i = 0; i < 100000; ++i)
        deep.rec(0x001E, {});
    QTest::newRow("WMF: SaveDC 100000 deep") << deep.build(box, 960);
    fixture::Wmf far = wmf().pen(1, 0, red).select(0);
    far.rec(0x020C, {10, 10}); // one unit is ten pixels: the shapes reach 320000 pixels out
    far.rectangle(-32000, -32000, 32000, 32000).rec(0x0418, {32000, 32000, -32000, -32000});
    QTest::newRow("WMF: dashed shapes millions of pixels wide") << far.build(box, 960);
    QByteArray points;
    for (int i = 0; i < 200000; ++i) {
        fixture::put16(points, i % 1000);
        fixture::put16(points, (i * 7) % 1000);
    }
    QTest::newRow("EMF: polygon of 200000 points") << fixture::Emf().rec(86, {0, 0, 100, 100, 200000}, points).build();
    QByteArray region;
    const int rects = 100000;
    for (qint64 v : {32, 1, rects, rects * 16, 0, 0, 100, 100})
        fixture::put32(region, v);
    for (int i = 0; i < rects; ++i)
        for (int v : {i % 100, (i / 100) % 100, i % 100 + 1, (i / 100) % 100 + 1})
            fixture::put32(region, v);
    QTest::newRow("EMF: clip region of 100000 rectangles")
        << fixture::Emf().rec(75, {region.size(), 5}, region).rectangle(0, 0, 100, 100).build();
    QTest::newRow("EMF: frame region of 100000 rectangles")
        << fixture::Emf().brush(1, red).rec(72, {0, 0, 100, 100, region.size(), 1, 2, 2}, region).build();
}

void TestMetafile::hostileFilesFinishQuickly()
{
    QFETCH(QByteArray, data);
    const qint64 start = processCpuMs();
    MetafileGraphic g;
    QString error;
    if (g.loadFromData(data, error))
        (void)g.render(QSize(400, 400), Qt::white);
    const qint64 used = processCpuMs() - start;
    QVERIFY2(used < 3000, qPrintable(QStringLiteral("%1 ms of processor time").arg(used)));
}

void TestMetafile::graphicScalesSharesAndNotifies()
{
    MetafileGraphic g;
    int changes = 0;
    g.onChanged = [&changes] { ++changes; };
    QString error;
    QVERIFY(g.loadFromData(wmf().brush(red).select(0).rectangle(0, 0, 500, 500).build(QRect(0, 0, 1000, 1000), 960),
                           error));
    QCOMPARE(changes, 1);
    QCOMPARE(g.kind(), imaging::GraphicKind::Metafile);
    // Stretch-drawn at twice its size, the quarter covers twice as many pixels.
    const QImage big = g.render(QSize(200, 200), Qt::white);
    checkProbes(big, {{{90, 90}, kRed}, {{110, 110}, kWhite}});
    auto copy = g.clone();
    QCOMPARE(copy->width(), 100);
    QImage viaCopy(100, 100, QImage::Format_RGB32);
    viaCopy.fill(Qt::white);
    QPainter p(&viaCopy);
    copy->draw(p, QRectF(0, 0, 100, 100));
    p.end();
    QCOMPARE(meanAbsDiff(viaCopy, g.render(QSize(100, 100), Qt::white)), 0.0);
}

void TestMetafile::playsTheCorpus()
{
    const QStringList dirs = {QStringLiteral("wmf-libwmf"), QStringLiteral("libuemf-reference"),
                              QStringLiteral("emf-libemf2svg"), QStringLiteral("pillow-tests/Tests/images")};
    if (!QDir(corpus(dirs.first())).exists())
        QSKIP("the test corpus (../shared/corpus) is not present");
    int played = 0;
    QStringList files;
    for (const QString& d : dirs) {
        QDirIterator it(corpus(d), {QStringLiteral("*.wmf"), QStringLiteral("*.emf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    for (const QString& f : files) {
        MetafileGraphic g;
        QString error;
        const bool corrupted = f.contains(QLatin1String("corrupted"));
        const bool ok = g.loadFromFile(f, error);
        if (!corrupted)
            QVERIFY2(ok, qPrintable(f + QStringLiteral(": ") + error));
        if (!ok)
            continue;
        QSize s(g.width(), g.height());
        s.scale(400, 400, Qt::KeepAspectRatio);
        const qint64 start = processCpuMs();
        (void)g.render(s.expandedTo(QSize(1, 1)), Qt::white);
        QVERIFY2(processCpuMs() - start < 5000, qPrintable(f));
        ++played;
    }
    QVERIFY(played > 150);
}

void TestMetafile::survivesFuzzFinds()
{
    // Inputs that once broke a player under the fuzzer: each loads or fails, and plays in time.
    const QDir found(QStringLiteral(ZORVEX_SAMPLES "/../fuzz/regressions"));
    QStringList files;
    for (const QString& sub : {QStringLiteral("wmf"), QStringLiteral("emf")})
        for (const QString& f : QDir(found.filePath(sub)).entryList(QDir::Files))
            files << found.filePath(sub + QLatin1Char('/') + f);
    QVERIFY(!files.isEmpty());
    for (const QString& f : files) {
        MetafileGraphic g;
        QString error;
        const qint64 start = processCpuMs();
        if (g.loadFromFile(f, error))
            (void)g.render(QSize(200, 150), Qt::white);
        else
            QVERIFY(!error.isEmpty());
        QVERIFY2(processCpuMs() - start < 3000, qPrintable(f));
    }
}

void TestMetafile::mappingModesRenderAlike()
{
    // libUEMF draws one picture in each of the eight mapping modes; all should look alike.
    const QString dir = corpus(QStringLiteral("libuemf-reference/vendor/libuemf/"));
    if (!QFile::exists(dir + QStringLiteral("test_mm_text_ref.emf")))
        QSKIP("the test corpus (../shared/corpus) is not present");
    auto render = [&](const QString& mode) {
        MetafileGraphic g;
        QString error;
        if (!g.loadFromFile(dir + QStringLiteral("test_mm_%1_ref.emf").arg(mode), error))
            return QImage();
        return g.render(QSize(400, 300), Qt::white);
    };
    const QImage text = render(QStringLiteral("text"));
    QVERIFY(!text.isNull());
    for (const char* mode : {"lometric", "himetric", "loenglish", "hienglish", "twips", "isotropic", "anisotropic"}) {
        const QImage other = render(QString::fromLatin1(mode));
        QVERIFY2(!other.isNull(), mode);
        // Only rounding of coordinates differs, a pixel here and there along the edges.
        const double d = meanAbsDiff(text, other);
        QVERIFY2(d < 1.5, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(mode)).arg(d)));
    }
}

void TestMetafile::matchesReviewedRenderings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    const QString refs = QStringLiteral(ZORVEX_SAMPLES "/../tests/imaging/references/");
    // Only renderings of files under permissive or library licences are kept in our tree.
    for (const char* f :
         {"wmf-libwmf/examples/fulltest.wmf", "wmf-libwmf/examples/2doorvan.wmf", "wmf-libwmf/examples/sample.wmf",
          "pillow-tests/Tests/images/drawing.wmf", "pillow-tests/Tests/images/drawing.emf"}) {
        const QString file = QString::fromLatin1(f);
        QTest::newRow(f) << file << refs + QFileInfo(file).fileName() + QStringLiteral(".png");
    }
}

void TestMetafile::matchesReviewedRenderings()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    if (!QFile::exists(corpus(file)))
        QSKIP("the test corpus (../shared/corpus) is not present");
    const QImage ref(reference);
    QVERIFY2(!ref.isNull(), qPrintable(reference));
    MetafileGraphic g;
    QString error;
    QVERIFY2(g.loadFromFile(corpus(file), error), qPrintable(error));
    const QImage got = g.render(ref.size(), Qt::white);
    // The references were rendered by this player and checked by eye; font hinting and
    // anti-aliasing differ between machines, so a small mean difference is allowed.
    const double d = meanAbsDiff(got, ref);
    QVERIFY2(d < 3.0, qPrintable(QStringLiteral("mean absolute difference %1").arg(d)));
}

QTEST_MAIN(TestMetafile)
#include "tst_metafile.moc"
