// Turning and flipping at every depth: pixel positions, palettes, and failures.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QTransform>
#include <QtTest>

using namespace testing;

class TestTurn : public QObject {
    Q_OBJECT
private slots:
    void matchesQtTransform_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("turn"); // 90, 180, or 0 for the flip
        for (int bits : {1, 4, 8, 24})
            for (int turn : {90, 180, 0})
                QTest::addRow("%d-bit %s", bits, turn ? qPrintable(QString::number(turn)) : "flip") << bits << turn;
    }
    void matchesQtTransform()
    {
        QFETCH(int, bits);
        QFETCH(int, turn);
        // Odd sizes put pixels into every bit and nibble position.
        codec::Bitmap b = bits == 24 ? gradient(13, 7) : indexed(13, 7, bits);
        const QImage before = toImage(b);
        const auto palette = b.palette;
        const codec::Status s = turn == 90    ? codec::RotateDdb90(24, b)
                                : turn == 180 ? codec::RotateDdb180(24, b)
                                              : codec::FlipDdb(24, b);
        QCOMPARE(s, codec::kOk);
        QCOMPARE(b.bits, bits);
        QCOMPARE(b.palette, palette);
        const QImage expected = turn ? before.transformed(QTransform().rotate(turn)) : before.mirrored(false, true);
        QCOMPARE(toImage(b), expected);
    }

    // A depth hint below the picture's asks for the turned picture at that depth.
    void lowerHintReducesDepth()
    {
        codec::Bitmap b = gradient(10, 6);
        QCOMPARE(codec::RotateDdb90(8, b), codec::kOk);
        QCOMPARE(b.bits, 8);
        QCOMPARE(QSize(b.width, b.height), QSize(6, 10));
    }

    // A reduced decode remembers the full size; a quarter turn swaps it with the pixels.
    void fullSizeTurnsWithPicture()
    {
        codec::Bitmap b = gradient(10, 6);
        b.fullWidth = 100;
        b.fullHeight = 60;
        QCOMPARE(codec::RotateDdb90(24, b), codec::kOk);
        QCOMPARE(QSize(b.fullWidth, b.fullHeight), QSize(60, 100));
        QCOMPARE(codec::FlipDdb(24, b), codec::kOk);
        QCOMPARE(QSize(b.fullWidth, b.fullHeight), QSize(60, 100));
    }

    void emptyBitmapFailsUnchanged()
    {
        codec::Bitmap b;
        QCOMPARE(codec::RotateDdb90(24, b), codec::kBadArgument);
        QCOMPARE(codec::RotateDdb180(24, b), codec::kBadArgument);
        QCOMPARE(codec::FlipDdb(24, b), codec::kBadArgument);
        QVERIFY(b.empty());
    }
};

QTEST_GUILESS_MAIN(TestTurn)
#include "tst_turn.moc"
