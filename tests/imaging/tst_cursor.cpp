// Cursor and animated cursor files: the image a cursor of the system's size shows, its hotspot,
// the first frame of the sequence, and the files that must fail.
#include "IcoFixture.h"
#include "imaging/Cursor.h"

#include <QDir>
#include <QTest>

namespace {

fixture::Entry solid(int size, QRgb colour, QPoint hotspot = {})
{
    fixture::Entry e;
    e.width = e.height = size;
    e.bits = 32;
    e.pixel = [colour](int, int) { return colour; };
    e.hotspot = hotspot;
    return e;
}

QString corpus(const QString& relative) { return QStringLiteral(ZORVEX_CORPUS "/") + relative; }

} // namespace

class TestCursor : public QObject {
    Q_OBJECT
private slots:
    void readsCursorAtSystemSize();
    void monochromeCursorKeepsItsInvertedPixelsVisible();
    void animatedCursorShowsFirstFrameOfSequence_data();
    void animatedCursorShowsFirstFrameOfSequence();
    void readsCorpusCursors_data();
    void readsCorpusCursors();
    void rejectsBrokenFiles_data();
    void rejectsBrokenFiles();
    void riffLongerThanTheFileStillReads();
    void survivesFuzzFinds();
};

void TestCursor::readsCursorAtSystemSize()
{
    const QByteArray data =
        fixture::makeIco({solid(16, qRgba(255, 0, 0, 255), {1, 2}), solid(32, qRgba(0, 0, 255, 255), {5, 7}),
                          solid(48, qRgba(0, 255, 0, 255), {9, 9})},
                         2);
    QImage image;
    QPoint hotspot;
    QString error;
    QVERIFY2(imaging::ReadCursorData(data, image, hotspot, error), qPrintable(error));
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(hotspot, QPoint(5, 7));
    QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::blue));
}

void TestCursor::monochromeCursorKeepsItsInvertedPixelsVisible()
{
    // An I-beam: mask set everywhere, colour set on the beam, which inverts the screen there.
    fixture::Entry e;
    e.width = e.height = 32;
    e.bits = 1;
    e.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    e.pixel = [](int x, int) { return QRgb(x == 15 ? 1 : 0); };
    e.masked = [](int, int) { return true; };
    QImage image;
    QPoint hotspot;
    QString error;
    QVERIFY(imaging::ReadCursorData(fixture::makeIco({e}, 2), image, hotspot, error));
    QCOMPARE(qAlpha(image.pixel(15, 3)), 255);
    QCOMPARE(qAlpha(image.pixel(3, 3)), 0);
}

void TestCursor::animatedCursorShowsFirstFrameOfSequence_data()
{
    QTest::addColumn<QList<int>>("sequence");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("no sequence: frame 0") << QList<int>{} << QColor(Qt::red);
    QTest::newRow("sequence starting at frame 2") << QList<int>{2, 0, 1} << QColor(Qt::blue);
    QTest::newRow("sequence naming a missing frame: frame 0") << QList<int>{7, 1} << QColor(Qt::red);
}

void TestCursor::animatedCursorShowsFirstFrameOfSequence()
{
    QFETCH(QList<int>, sequence);
    QFETCH(QColor, colour);
    const QList<QByteArray> frames = {fixture::makeIco({solid(32, qRgba(255, 0, 0, 255))}, 2),
                                      fixture::makeIco({solid(32, qRgba(0, 255, 0, 255))}, 2),
                                      // An odd length, so that the chunk after it sits behind a pad byte.
                                      fixture::makeIco({solid(32, qRgba(0, 0, 255, 255))}, 2) + QByteArray(1, 'x')};
    QImage image;
    QPoint hotspot;
    QString error;
    QVERIFY2(imaging::ReadCursorData(fixture::makeAni(frames, sequence), image, hotspot, error), qPrintable(error));
    QCOMPARE(QColor(image.pixel(4, 4)), colour);
}

void TestCursor::readsCorpusCursors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("animated cursor") << QStringLiteral("gdk-pixbuf-tests/test-animation.ani") << QSize(32, 32);
    QTest::newRow("deerstalker") << QStringLiteral("pillow-tests/Tests/images/deerstalker.cur") << QSize(32, 32);
    QTest::newRow("entry size smaller than its header")
        << QStringLiteral("pillow-tests/Tests/images/mask_1.cur") << QSize(1, 4);
}

void TestCursor::readsCorpusCursors()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    if (!QFile::exists(corpus(file)))
        QSKIP("the test corpus (../shared/corpus) is not present");
    QImage image;
    QPoint hotspot;
    QString error;
    QVERIFY2(imaging::ReadCursorFile(corpus(file), image, hotspot, error), qPrintable(error));
    QCOMPARE(image.size(), size);
    // Something of the cursor is visible.
    bool visible = false;
    for (int y = 0; y < image.height() && !visible; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                visible = true;
                break;
            }
    QVERIFY(visible);
}

void TestCursor::rejectsBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray cur = fixture::makeIco({solid(32, qRgba(1, 2, 3, 255))}, 2);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << cur.left(40);
    QTest::newRow("RIFF of another kind") << QByteArray("RIFF\4\0\0\0WAVE");
    QTest::newRow("animated cursor without frames") << fixture::makeAni({}, {});
    QTest::newRow("animated cursor with a broken frame") << fixture::makeAni({QByteArray("garbage!")}, {});
    QTest::newRow("cursor without an image") << QByteArray("\0\0\2\0\0\0", 6);
}

void TestCursor::rejectsBrokenFiles()
{
    QFETCH(QByteArray, data);
    QImage image;
    QPoint hotspot;
    QString error;
    QVERIFY(!imaging::ReadCursorData(data, image, hotspot, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(image.isNull());
    QVERIFY(!imaging::ReadCursorFile(QStringLiteral("/nonexistent/x.cur"), image, hotspot, error));
}

void TestCursor::riffLongerThanTheFileStillReads()
{
    QByteArray liar = fixture::makeAni({fixture::makeIco({solid(32, qRgba(0, 0, 255, 255))}, 2)}, {});
    liar[4] = char(0xFF);
    liar[5] = char(0xFF);
    liar[6] = char(0xFF);
    liar[7] = char(0x7F);
    QImage image;
    QPoint hotspot;
    QString error;
    QVERIFY2(imaging::ReadCursorData(liar, image, hotspot, error), qPrintable(error));
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::blue));
}

void TestCursor::survivesFuzzFinds()
{
    QStringList files;
    for (const QString& dir : {QStringLiteral(ZORVEX_SAMPLES "/../fuzz/regressions/cur"),
                               corpus(QStringLiteral("pillow-tests/Tests/images"))}) {
        const QDir d(dir);
        for (const QString& f : d.entryList({QStringLiteral("*")}, QDir::Files))
            if (dir.endsWith(QLatin1String("cur")) || f.endsWith(QLatin1String(".cur")))
                files << d.filePath(f);
    }
    if (files.isEmpty())
        QSKIP("neither fuzz finds nor the corpus are present");
    for (const QString& f : files) {
        QImage image;
        QPoint hotspot;
        QString error;
        if (imaging::ReadCursorFile(f, image, hotspot, error))
            QVERIFY(!image.isNull());
        else
            QVERIFY(!error.isEmpty());
    }
}

QTEST_MAIN(TestCursor)
#include "tst_cursor.moc"
