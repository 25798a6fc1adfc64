// The picture holder, the bitmap graphic over codec bitmaps, and the smooth-scaling cache.
#include "imaging/BitmapGraphic.h"
#include "imaging/PictureHolder.h"
#include "imaging/ScaleCache.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace imaging;

namespace {

// w x h at bits, every pixel set by value(x, y) (an index, or 0xRRGGBB for 24 bits).
template <class F> codec::Bitmap MakeBitmap(int w, int h, int bits, F value)
{
    codec::Bitmap b;
    if (!b.allocate(w, h, bits))
        qFatal("allocate");
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = value(x, y);
            switch (bits) {
            case 1: row[x / 8] |= (v & 1) << (7 - x % 8); break;
            case 4: row[x / 2] |= (x & 1) ? (v & 15) : (v & 15) << 4; break;
            case 8: row[x] = std::uint8_t(v); break;
            case 24:
                row[3 * x] = std::uint8_t(v >> 16);
                row[3 * x + 1] = std::uint8_t(v >> 8);
                row[3 * x + 2] = std::uint8_t(v);
                break;
            }
        }
    }
    return b;
}

// The exact area average of a grey image over the box that output pixel (ox, oy) covers.
double AreaAverage(const QImage& grey, QSize out, int ox, int oy)
{
    const double sx = double(grey.width()) / out.width(), sy = double(grey.height()) / out.height();
    const double x0 = ox * sx, x1 = x0 + sx, y0 = oy * sy, y1 = y0 + sy;
    double sum = 0, area = 0;
    for (int y = int(y0); y < std::ceil(y1); ++y)
        for (int x = int(x0); x < std::ceil(x1); ++x) {
            const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
            sum += wx * wy * qRed(grey.pixel(x, y));
            area += wx * wy;
        }
    return sum / area;
}

} // namespace

class PictureTest : public QObject {
    Q_OBJECT
private slots:
    void holderAnnouncesChanges();
    void assignmentCopiesTheGraphic();
    void wrapsPixelsWithoutCopy_data();
    void wrapsPixelsWithoutCopy();
    void malformedBitmapIsEmpty_data();
    void malformedBitmapIsEmpty();
    void shortPaletteReadsBlack();
    void reducedDecodeReportsFullSize();
    void smoothScaleIsAreaAverage_data();
    void smoothScaleIsAreaAverage();
    void cacheComputesOncePerSize();
};

void PictureTest::holderAnnouncesChanges()
{
    PictureHolder holder;
    QSignalSpy spy(&holder, &PictureHolder::changed);
    QVERIFY(holder.empty());
    QCOMPARE(holder.width(), 0);

    const auto g0 = holder.generation();
    holder.setGraphic(std::make_unique<BitmapGraphic>(MakeBitmap(30, 20, 24, [](int, int) { return 0xFF0000u; })));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(holder.width(), 30);
    QCOMPARE(holder.height(), 20);
    QVERIFY(holder.generation() != g0);

    // A change inside the graphic reaches the holder's listeners too.
    const auto g1 = holder.generation();
    holder.bitmap()->edit([](codec::Bitmap& b) { b.row(0)[0] = 1; });
    QCOMPARE(spy.count(), 2);
    QVERIFY(holder.generation() != g1);
    holder.setTransparent(true);
    QCOMPARE(spy.count(), 3);
    QVERIFY(holder.transparent());

    holder.clear();
    QCOMPARE(spy.count(), 4);
    QVERIFY(holder.empty());
    QVERIFY(!holder.hasGraphic());
}

void PictureTest::assignmentCopiesTheGraphic()
{
    PictureHolder a, b;
    a.setGraphic(std::make_unique<BitmapGraphic>(MakeBitmap(4, 4, 8, [](int x, int) { return x; })));
    QSignalSpy spy(&b, &PictureHolder::changed);
    b = a;
    QCOMPARE(spy.count(), 1);
    QVERIFY(b.graphic() != a.graphic());
    QCOMPARE(b.width(), 4);

    // Editing the copy leaves the original alone, and the reverse.
    b.bitmap()->edit([](codec::Bitmap& bmp) { bmp.row(0)[0] = 9; });
    QCOMPARE(a.bitmap()->bitmap().row(0)[0], 0);
    QCOMPARE(b.bitmap()->bitmap().row(0)[0], 9);
    a.bitmap()->edit([](codec::Bitmap& bmp) { bmp.row(1)[1] = 7; });
    QCOMPARE(b.bitmap()->bitmap().row(1)[1], 1);

    b.assign(b); // onto itself: still there
    QCOMPARE(b.width(), 4);
    PictureHolder empty;
    b.assign(empty);
    QVERIFY(!b.hasGraphic());
}

void PictureTest::wrapsPixelsWithoutCopy_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("shared");
    QTest::newRow("1 bit") << 1 << true;
    QTest::newRow("4 bits, expanded") << 4 << false;
    QTest::newRow("8 bits") << 8 << true;
    QTest::newRow("24 bits") << 24 << true;
}

void PictureTest::wrapsPixelsWithoutCopy()
{
    QFETCH(int, bits);
    QFETCH(bool, shared);
    // 13 wide so that rows are padded; colour of pixel (x, y) depends on both.
    const std::vector<std::uint32_t> pal = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456,
                                            0x808080, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x400000, 0x004000,
                                            0x000040, 0x404040, 0xC0C0C0, 0x654321};
    auto index = [bits](int x, int y) { return std::uint32_t((x + 3 * y) % (bits == 1 ? 2 : 16)); };
    codec::Bitmap bmp =
        MakeBitmap(13, 5, bits, [&](int x, int y) { return bits == 24 ? pal[index(x, y)] : index(x, y); });
    if (bits != 24)
        bmp.palette.assign(pal.begin(), pal.begin() + (bits == 1 ? 2 : 16));
    const std::uint8_t* pixels = bmp.pixels.data();
    BitmapGraphic g(std::move(bmp));
    const QImage& img = g.image();
    QCOMPARE(img.size(), QSize(13, 5));
    QCOMPARE(img.constBits() == pixels, shared);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            QCOMPARE(img.pixel(x, y), 0xFF000000u | pal[index(x, y)]);
}

void PictureTest::malformedBitmapIsEmpty_data()
{
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("bits");
    QTest::newRow("stride shorter than a row") << 8 << 8 * 4 << 24;
    QTest::newRow("stride not padded") << 30 << 30 * 4 << 24;
    QTest::newRow("pixels shorter than the rows") << 32 << 32 * 3 << 24;
    QTest::newRow("unknown depth") << 32 << 32 * 4 << 16;
}

void PictureTest::malformedBitmapIsEmpty()
{
    QFETCH(int, stride);
    QFETCH(int, bytes);
    QFETCH(int, bits);
    codec::Bitmap bmp;
    bmp.width = 10;
    bmp.height = 4;
    bmp.bits = bits;
    bmp.stride = stride;
    bmp.pixels.assign(std::size_t(bytes), 0);
    BitmapGraphic g(std::move(bmp));
    QVERIFY(g.image().isNull());
    QVERIFY(g.empty());
    QImage canvas(20, 20, QImage::Format_RGB32);
    QPainter p(&canvas);
    g.draw(p, QRectF(0, 0, 20, 20)); // draws nothing, and does not read past the pixels
}

void PictureTest::shortPaletteReadsBlack()
{
    codec::Bitmap bmp = MakeBitmap(4, 1, 8, [](int x, int) { return x == 3 ? 200u : 1u; });
    bmp.palette = {0xFF0000, 0x00FF00};
    BitmapGraphic g(std::move(bmp));
    QCOMPARE(g.image().pixel(0, 0), 0xFF00FF00u);
    QCOMPARE(g.image().pixel(3, 0), 0xFF000000u);
}

void PictureTest::reducedDecodeReportsFullSize()
{
    codec::Bitmap bmp = MakeBitmap(750, 500, 24, [](int x, int) { return x < 375 ? 0xFF0000u : 0x0000FFu; });
    bmp.fullWidth = 6000;
    bmp.fullHeight = 4000;
    BitmapGraphic g(std::move(bmp));
    QCOMPARE(g.width(), 6000);
    QCOMPARE(g.height(), 4000);
    QCOMPARE(g.pixelSize(), QSize(750, 500));
    QVERIFY(g.reduced());

    // Stretch-drawing uses the reduced pixels over the whole target.
    QImage canvas(300, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    g.draw(p, QRectF(0, 0, 300, 200));
    p.end();
    QCOMPARE(canvas.pixel(10, 100), 0xFFFF0000u);
    QCOMPARE(canvas.pixel(290, 100), 0xFF0000FFu);
}

void PictureTest::smoothScaleIsAreaAverage_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("by 4, halvings only") << QSize(400, 240) << QSize(100, 60);
    QTest::newRow("by 3.33, halving then smooth") << QSize(1000, 600) << QSize(300, 180);
    QTest::newRow("by 1.5") << QSize(300, 180) << QSize(200, 120);
    QTest::newRow("odd sizes") << QSize(301, 203) << QSize(70, 50);
}

void PictureTest::smoothScaleIsAreaAverage()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    // One-pixel stripes and a gradient: nearest sampling or a plain bilinear filter would
    // alias them into bands far from the average.
    QImage grey(from, QImage::Format_RGB32);
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x) {
            const int v = ((x + y) % 2) ? 255 : (x * 255 / from.width()) / 2;
            grey.setPixel(x, y, qRgb(v, v, v));
        }
    const QImage scaled = SmoothScaled(grey, to);
    QCOMPARE(scaled.size(), to);
    double worst = 0;
    for (int y = 1; y < to.height() - 1; ++y)
        for (int x = 1; x < to.width() - 1; ++x)
            worst = std::max(worst, std::abs(qRed(scaled.pixel(x, y)) - AreaAverage(grey, to, x, y)));
    QVERIFY2(worst <= 6, qPrintable(QString("worst difference %1").arg(worst)));
}

void PictureTest::cacheComputesOncePerSize()
{
    QImage source(2000, 1200, QImage::Format_RGB888);
    source.fill(Qt::darkCyan);
    ScaleCache cache;
    const QImage& first = cache.scaled(source, QSize(400, 240));
    QCOMPARE(first.size(), QSize(400, 240));
    const qint64 key = first.cacheKey();
    QCOMPARE(cache.scaled(source, QSize(400, 240)).cacheKey(), key);
    QCOMPARE(cache.computations(), 1);
    QCOMPARE(cache.scaled(source, QSize(390, 234)).size(), QSize(390, 234));
    QCOMPARE(cache.computations(), 2);
    QCOMPARE(cache.scaled(source, QSize(390, 234)).pixel(100, 100), QColor(Qt::darkCyan).rgb());

    // A changed source is resampled again even at the same size.
    source.setPixel(0, 0, 0xFFFFFFFF);
    cache.scaled(source, QSize(390, 234));
    QCOMPARE(cache.computations(), 3);
}

QTEST_GUILESS_MAIN(PictureTest)
#include "tst_picture.moc"
