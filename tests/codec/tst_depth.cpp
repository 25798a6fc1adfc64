// Colour-depth conversion: exact where the colours fit, a palette built from the picture where
// they do not, dithering that keeps the average colour, and the trivial widenings.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QtTest>

#include <set>

using namespace testing;

namespace {

// Mean colour of 8x8 blocks, the way the eye averages a dithered area.
double blockError(const QImage& a, const QImage& b)
{
    double total = 0;
    int blocks = 0;
    for (int by = 0; by + 8 <= a.height(); by += 8)
        for (int bx = 0; bx + 8 <= a.width(); bx += 8) {
            double sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    sa[0] += qRed(p);
                    sa[1] += qGreen(p);
                    sa[2] += qBlue(p);
                    sb[0] += qRed(q);
                    sb[1] += qGreen(q);
                    sb[2] += qBlue(q);
                }
            for (int k = 0; k < 3; ++k)
                total += std::abs(sa[k] - sb[k]) / 64;
            ++blocks;
        }
    return total / blocks;
}

codec::Bitmap smooth(int w, int h)
{
    codec::Bitmap b;
    b.allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = std::uint8_t(x * 255 / (w - 1));
            p[1] = std::uint8_t(y * 255 / (h - 1));
            p[2] = std::uint8_t(128 + (x - y) / 4);
        }
    return b;
}

} // namespace

class TestDepth : public QObject {
    Q_OBJECT
private slots:
    // A picture with no more colours than the target holds converts without loss.
    void fewColoursAreExact_data()
    {
        QTest::addColumn<int>("colours");
        QTest::addColumn<int>("bits");
        QTest::newRow("2 colours to 4 bits") << 2 << 4;
        QTest::newRow("16 colours to 4 bits") << 16 << 4;
        QTest::newRow("200 colours to 8 bits") << 200 << 8;
        QTest::newRow("256 colours to 8 bits") << 256 << 8;
    }
    void fewColoursAreExact()
    {
        QFETCH(int, colours);
        QFETCH(int, bits);
        codec::Bitmap src;
        src.allocate(50, 40, 24);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                const int i = (x + 50 * y) % colours;
                std::uint8_t* p = src.row(y) + 3 * x;
                p[0] = std::uint8_t(i * 7);
                p[1] = std::uint8_t(i * 13);
                p[2] = std::uint8_t(i);
            }
        codec::Bitmap out;
        QCOMPARE(codec::ConvertDepth(src, bits, true, out), codec::kOk);
        QCOMPARE(out.bits, bits);
        QCOMPARE(int(out.palette.size()), colours);
        QCOMPARE(toImage(out), toImage(src));
    }

    // Too many colours: the palette comes from the picture (all reds for a red picture), not a
    // fixed one, and the result stays close.
    void paletteIsBuiltFromThePicture()
    {
        codec::Bitmap src;
        src.allocate(256, 64, 24);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) {
                std::uint8_t* p = src.row(y) + 3 * x;
                p[0] = std::uint8_t(x);
                p[1] = std::uint8_t(y / 8);
                p[2] = 0;
            }
        for (int bits : {4, 8}) {
            codec::Bitmap out;
            QCOMPARE(codec::ConvertDepth(src, bits, false, out), codec::kOk);
            QVERIFY(int(out.palette.size()) <= (1 << bits));
            for (std::uint32_t c : out.palette)
                QVERIFY2(((c >> 8) & 0xFF) < 16 && (c & 0xFF) == 0, "a palette colour that is not in the picture");
            const int diff = maxDifference(toImage(out), toImage(src));
            QVERIFY2(diff <= (bits == 8 ? 6 : 20), qPrintable(QString::number(diff)));
        }
    }

    // Dithering trades per-pixel error for a truer average.
    void ditherKeepsAverageColour_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("16 colours") << 4;
        QTest::newRow("black and white") << 1;
    }
    void ditherKeepsAverageColour()
    {
        QFETCH(int, bits);
        const codec::Bitmap src = smooth(128, 128);
        codec::Bitmap plain, dithered;
        QCOMPARE(codec::ConvertDepth(src, bits, false, plain), codec::kOk);
        QCOMPARE(codec::ConvertDepth(src, bits, true, dithered), codec::kOk);
        const QImage original = toImage(src);
        const double plainError = blockError(toImage(plain), original);
        const double ditherError = blockError(toImage(dithered), original);
        QVERIFY2(ditherError < plainError * 0.7, qPrintable(QString("%1 vs %2").arg(ditherError).arg(plainError)));
    }

    void monoThresholdsLuminance()
    {
        codec::Bitmap src;
        src.allocate(4, 1, 24);
        const std::uint8_t px[] = {0, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 255};
        std::memcpy(src.row(0), px, sizeof px);
        codec::Bitmap out;
        QCOMPARE(codec::ConvertDepth(src, 1, false, out), codec::kOk);
        QCOMPARE(out.palette, (std::vector<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
        // black, white, green (bright), blue (dark)
        QCOMPARE(int(out.row(0)[0] >> 4), 0b0110);
    }

    // Up in depth is exact and keeps the palette (4 and 8 bits) or expands it (24).
    void wideningIsExact_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        for (auto [f, t] : {std::pair{1, 4}, {1, 8}, {4, 8}, {1, 24}, {4, 24}, {8, 24}})
            QTest::addRow("%d to %d", f, t) << f << t;
    }
    void wideningIsExact()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const codec::Bitmap src = indexed(19, 7, from);
        codec::Bitmap out;
        QCOMPARE(codec::ConvertDepth(src, to, false, out), codec::kOk);
        QCOMPARE(out.bits, to);
        if (to < 24)
            QCOMPARE(out.palette, src.palette);
        QCOMPARE(toImage(out), toImage(src));
    }

    // Narrowing an indexed picture whose used colours fit keeps them exactly.
    void narrowingIndexedKeepsUsedColours()
    {
        codec::Bitmap src = indexed(16, 4, 8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                src.row(y)[x] = std::uint8_t(200 + x % 9);
        codec::Bitmap out;
        QCOMPARE(codec::ConvertDepth(src, 4, true, out), codec::kOk);
        QCOMPARE(int(out.palette.size()), 9);
        QCOMPARE(toImage(out), toImage(src));
    }

    void convertsInPlace()
    {
        codec::Bitmap b = gradient(33, 17);
        const QImage before = toImage(b);
        QCOMPARE(codec::ConvertDepth(b, 8, false, b), codec::kOk);
        QCOMPARE(b.bits, 8);
        QVERIFY(maxDifference(toImage(b), before) < 64);
    }

    void rejectsBadArguments_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("emptySource");
        QTest::newRow("empty source") << 8 << true;
        QTest::newRow("2 bits") << 2 << false;
        QTest::newRow("16 bits") << 16 << false;
        QTest::newRow("0 bits") << 0 << false;
    }
    void rejectsBadArguments()
    {
        QFETCH(int, bits);
        QFETCH(bool, emptySource);
        codec::Bitmap src = emptySource ? codec::Bitmap() : gradient(4, 4);
        codec::Bitmap out = gradient(2, 2);
        QCOMPARE(codec::ConvertDepth(src, bits, false, out), codec::kBadArgument);
        QCOMPARE(out.width, 2);
    }
};

QTEST_GUILESS_MAIN(TestDepth)
#include "tst_depth.moc"
