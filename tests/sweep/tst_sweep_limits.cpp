// Every writer at the largest sides its format can hold: either a file that reads back at the
// same size, or a refusal; never a success that leaves an unreadable file.
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QTest>

using namespace codec;

namespace {

using Write = Status (*)(const char* path, int bits, const Bitmap& bmp);
struct Writer {
    const char* extension;
    Write write;
    Status (*read)(const char* path, Bitmap& out);
};

const Writer kWriters[] = {
    {"bmp", [](const char* p, int b, const Bitmap& m) { return writebmpfile(p, b, false, m); },
     [](const char* p, Bitmap& o) { return readbmpfile(p, 24, false, o, nullptr); }},
    {"gif", [](const char* p, int b, const Bitmap& m) { return writegiffile(p, b, false, m); },
     [](const char* p, Bitmap& o) { return readgiffile(p, 24, false, o, nullptr); }},
    {"jpg", [](const char* p, int b, const Bitmap& m) { return writejpgfile(p, 80, 0, b, m); },
     [](const char* p, Bitmap& o) { return readjpgfile(p, 24, false, o, nullptr); }},
    {"png", [](const char* p, int b, const Bitmap& m) { return writepngfile(p, b, false, false, m); },
     [](const char* p, Bitmap& o) { return readpngfile(p, 24, false, o, nullptr); }},
    {"pcx", [](const char* p, int b, const Bitmap& m) { return writepcxfile(p, b, false, m); },
     [](const char* p, Bitmap& o) { return readpcxfile(p, 24, false, o, nullptr); }},
    {"tif", [](const char* p, int b, const Bitmap& m) { return writetiffile(p, 5, b, false, false, m); },
     [](const char* p, Bitmap& o) { return readtiffile(p, 24, false, 0, o, nullptr); }},
    {"tga", [](const char* p, int b, const Bitmap& m) { return writetgafile(p, b, false, m); },
     [](const char* p, Bitmap& o) { return readtgafile(p, 24, false, o, nullptr); }},
};

} // namespace

class TestSweepLimits : public QObject {
    Q_OBJECT
private slots:
    void longSidesReadBackOrAreRefused_data();
    void longSidesReadBackOrAreRefused();
};

void TestSweepLimits::longSidesReadBackOrAreRefused_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("refused"); // true: must refuse as too large; false: must write
    for (int w = 0; w < int(std::size(kWriters)); ++w) {
        const bool jpeg = QByteArray(kWriters[w].extension) == "jpg";
        for (int bits : {1, 4, 8, 24}) {
            for (auto [width, height] : {std::pair{65535, 1}, std::pair{1, 65535}, std::pair{65500, 1}}) {
                // JPEG holds 65500 at most; a PCX row of 65535 bytes pads to 65536, beyond its
                // 16-bit field.
                const bool pcxRow = QByteArray(kWriters[w].extension) == "pcx" && width == 65535 && bits >= 8;
                const bool refused = (jpeg && std::max(width, height) > 65500) || pcxRow;
                QTest::addRow("%s %d bits %dx%d", kWriters[w].extension, bits, width, height)
                    << w << width << height << bits << refused;
            }
        }
    }
}

void TestSweepLimits::longSidesReadBackOrAreRefused()
{
    QFETCH(int, writer);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QFETCH(bool, refused);
    Bitmap bmp;
    QVERIFY(bmp.allocate(width, height, 24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bmp.row(y)[3 * x] = static_cast<std::uint8_t>((x + y) * 7);
    QTemporaryDir dir;
    const QByteArray path =
        dir.filePath(QStringLiteral("long.") + QLatin1String(kWriters[writer].extension)).toLocal8Bit();
    const Status status = kWriters[writer].write(path.constData(), bits, bmp);
    if (refused) {
        QCOMPARE(status, kTooLarge);
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(path)));
        return;
    }
    QCOMPARE(status, kOk);
    Bitmap back;
    QCOMPARE(kWriters[writer].read(path.constData(), back), kOk);
    QCOMPARE(back.width, width);
    QCOMPARE(back.height, height);
}

QTEST_GUILESS_MAIN(TestSweepLimits)
#include "tst_sweep_limits.moc"
