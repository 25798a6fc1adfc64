// The icon reader: every entry kind against pixels we wrote ourselves, the corpus against its
// reference decodes, the choice of entry, IconSize, the copy to the clipboard, icon libraries.
#include "IcoFixture.h"
#include "imaging/Icon.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using imaging::IconGraphic;

namespace {

const QList<QRgb> kGrey16 = [] {
    QList<QRgb> p;
    for (int i = 0; i < 16; ++i)
        p << qRgb(i * 17, 255 - i * 17, (i * 40) % 256);
    return p;
}();

const QList<QRgb> kRamp256 = [] {
    QList<QRgb> p;
    for (int i = 0; i < 256; ++i)
        p << qRgb(i, (i * 7) % 256, 255 - i);
    return p;
}();

// A ring of mask around a square, so that both mask states are in every row.
bool ringMask(int x, int y) { return x < 2 || y < 2 || x > 13 || y > 13; }

// Pixels agree where either is visible; fully transparent pixels may carry any colour.
int countMismatches(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int bad = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++bad;
        }
    return bad;
}

QString corpus(const QString& relative) { return QStringLiteral(ZORVEX_CORPUS "/") + relative; }

} // namespace

class TestIcon : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryEntryKind_data();
    void decodesEveryEntryKind();
    void matchesCorpusReferences_data();
    void matchesCorpusReferences();
    void rejectsBrokenFiles_data();
    void rejectsBrokenFiles();
    void survivesCorpusRegressions();
    void survivesFuzzFinds();
    void choosesEntryForScreenDepth_data();
    void choosesEntryForScreenDepth();
    void monochromeIconMeasures32By32();
    void emptyIconHasStandardSize();
    void savesFileBytesUnchanged();
    void copies48IconAt48OnBackground();
    void iconLibraries_data();
    void iconLibraries();
};

void TestIcon::decodesEveryEntryKind_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("1 bit") << 1 << false;
    QTest::newRow("4 bits") << 4 << false;
    QTest::newRow("8 bits") << 8 << false;
    QTest::newRow("24 bits") << 24 << false;
    QTest::newRow("32 bits with alpha") << 32 << true;
    QTest::newRow("32 bits, no alpha: the mask decides") << 32 << false;
    QTest::newRow("PNG entry") << 0 << true;
}

void TestIcon::decodesEveryEntryKind()
{
    QFETCH(int, bits);
    QFETCH(bool, alpha);
    fixture::Entry e;
    e.bits = bits;
    e.palette = bits == 1 ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)} : bits == 4 ? kGrey16 : kRamp256;
    e.pixel = [bits, alpha](int x, int y) -> QRgb {
        switch (bits) {
        case 1: return QRgb((x + y) & 1);
        case 4: return QRgb((x + 3 * y) & 15);
        case 8: return QRgb((x * 16 + y) & 255);
        case 24: return qRgb(x * 16, y * 16, 128);
        default: return alpha ? qRgba(x * 16, y * 16, 200, (x * 17) & 255) : qRgba(x * 16, y * 16, 200, 0);
        }
    };
    if (!(bits == 32 && alpha) && bits != 0)
        e.masked = ringMask;
    if (bits == 32 && !alpha)
        e.masked = ringMask;
    IconGraphic icon;
    QString error;
    QVERIFY2(icon.loadFromData(fixture::makeIco({e}), error, 24), qPrintable(error));
    QCOMPARE(icon.width(), 16);
    QCOMPARE(icon.height(), 16);
    QImage want = fixture::expectedImage(e);
    if (bits == 32 && !alpha) {
        // Without alpha the 32-bit entry is opaque where the mask lets it be.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                want.setPixel(x, y, ringMask(x, y) ? 0u : (e.pixel(x, y) | 0xFF000000u));
    }
    QCOMPARE(countMismatches(icon.image(), want, 0), 0);
}

void TestIcon::matchesCorpusReferences_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    const QString rs = QStringLiteral("image-rs-tests/tests/");
    for (const char* name :
         {"bmp-24bpp-mask", "bmp-32bpp-alpha", "lenient-bpp", "multiple_entries_with_different_bit_depth",
          "png-32bpp-alpha", "png_l8", "png_rgb8", "smile", "two-entry-order-test"}) {
        const QString f = QString::fromLatin1(name) + QStringLiteral(".ico");
        QTest::newRow(name) << rs + QStringLiteral("images/ico/images/") + f
                            << rs + QStringLiteral("reference/ico/images/") + f + QStringLiteral(".png");
    }
    QTest::newRow("squares (4 bits)") << QStringLiteral("gdk-pixbuf-tests/reftests/squares.ico")
                                      << QStringLiteral("gdk-pixbuf-tests/reftests/squares.ico.ref.png");
    QTest::newRow("bug785447") << QStringLiteral("gdk-pixbuf-tests/reftests/bug785447.ico")
                               << QStringLiteral("gdk-pixbuf-tests/reftests/bug785447.ico.ref.png");
}

void TestIcon::matchesCorpusReferences()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    if (!QFile::exists(corpus(file)))
        QSKIP("the test corpus (../shared/corpus) is not present");
    IconGraphic icon;
    QString error;
    QVERIFY2(icon.loadFromFile(corpus(file), error), qPrintable(error));
    const QImage ref(corpus(reference));
    QVERIFY(!ref.isNull());
    // The references show one entry; a file of several is compared at the entry of that size.
    QImage got = icon.image();
    if (got.size() != ref.size()) {
        imaging::IconDirectory dir;
        QFile f(corpus(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QVERIFY(imaging::ParseIconDirectory(data, dir, error));
        for (const auto& e : dir.entries) {
            QImage img = imaging::DecodeIconEntry(data, e, error);
            if (img.size() == ref.size())
                got = img;
        }
    }
    // PNG references of grey entries round by one step now and then.
    QCOMPARE(countMismatches(got, ref, 1), 0);
}

void TestIcon::rejectsBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    fixture::Entry e;
    e.bits = 24;
    e.pixel = [](int, int) { return qRgb(1, 2, 3); };
    const QByteArray good = fixture::makeIco({e});
    QByteArray truncatedColour = good.left(good.size() - 600);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cursor-less header") << QByteArray("\0\0\1\0\0\0", 6);
    QTest::newRow("wrong type") << QByteArray("\0\0\3\0\1\0", 6);
    QTest::newRow("directory cut short") << good.left(12);
    QTest::newRow("entry beyond the file") << good.left(22);
    QTest::newRow("colour image cut short") << truncatedColour;
    QByteArray huge = good;
    huge[22 + 4] = char(0xFF);
    huge[22 + 5] = char(0xFF);
    huge[22 + 6] = char(0xFF);
    huge[22 + 7] = char(0x7F);
    QTest::newRow("absurd width") << huge;
    fixture::Entry png;
    png.bits = 0;
    png.pixel = [](int x, int y) { return qRgba(x, y, 0, 255); };
    QByteArray claims = fixture::makeIco({png});
    const qsizetype text = claims.indexOf("IDAT") - 4; // a chunk that claims 2 GB (libpng would allocate it)
    claims[text] = char(0x7A);
    claims[text + 1] = 0;
    claims[text + 2] = 0;
    claims[text + 3] = 0x25;
    QTest::newRow("PNG chunk longer than the entry") << claims;
    // 65535 entries whose headers probe well but whose colour images are all cut short.
    QByteArray many;
    fixture::put16(many, 0);
    fixture::put16(many, 1);
    fixture::put16(many, 65535);
    const quint32 shared = 6 + 16 * 65535;
    for (int i = 0; i < 65535; ++i) {
        many.append("\x10\x10\0\0", 4);
        fixture::put16(many, 1);
        fixture::put16(many, 24);
        fixture::put32(many, 40);
        fixture::put32(many, shared);
    }
    many.append(fixture::makeIco({e}).mid(22, 40));
    QTest::newRow("65535 broken entries") << many;
}

void TestIcon::rejectsBrokenFiles()
{
    QFETCH(QByteArray, data);
    IconGraphic icon;
    QString error;
    QElapsedTimer t;
    t.start();
    QVERIFY(!icon.loadFromData(data, error, 24));
    QVERIFY(!error.isEmpty());
    QVERIFY(icon.empty());
    QVERIFY2(t.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(t.elapsed())));
}

void TestIcon::survivesCorpusRegressions()
{
    // Files that must fail, or at least never crash or allocate without bound.
    const QStringList mustFail = {
        QStringLiteral("gdk-pixbuf-tests/fail/invalid.1.ico"),
        QStringLiteral("gdk-pixbuf-tests/fail/bug778204.ico"),
        QStringLiteral("gdk-pixbuf-tests/fail/bug779012.ico"),
        QStringLiteral("gdk-pixbuf-tests/fail/invalid.3.ico"),
        QStringLiteral("image-rs-tests/tests/bad/ico/Bad_smile-incorrect-image-length.ico"),
        QStringLiteral("pillow-tests/Tests/images/decompression_bomb.ico"),
    };
    if (!QFile::exists(corpus(mustFail.first())))
        QSKIP("the test corpus (../shared/corpus) is not present");
    for (const QString& f : mustFail) {
        IconGraphic icon;
        QString error;
        QVERIFY2(!icon.loadFromFile(corpus(f), error), qPrintable(f));
    }
    QStringList mayFail;
    for (const QString& dir :
         {QStringLiteral("gdk-pixbuf-tests/randomly-modified"), QStringLiteral("image-rs-tests/tests/regression/ico")})
        for (const QString& f : QDir(corpus(dir)).entryList({QStringLiteral("*.ico")}, QDir::Files))
            mayFail << corpus(dir + QLatin1Char('/') + f);
    QVERIFY(mayFail.size() >= 7);
    for (const QString& f : mayFail) {
        IconGraphic icon;
        QString error;
        if (icon.loadFromFile(f, error))
            QVERIFY(icon.width() <= imaging::kMaxIconSide);
    }
}

void TestIcon::survivesFuzzFinds()
{
    // Inputs that once broke the reader under the fuzzer.
    const QDir found(QStringLiteral(ZORVEX_SAMPLES "/../fuzz/regressions/ico"));
    const QStringList files = found.entryList(QDir::Files);
    if (files.isEmpty())
        QSKIP("no fuzz finds are kept for the icon reader");
    for (const QString& f : files) {
        IconGraphic icon;
        QString error;
        if (icon.loadFromFile(found.filePath(f), error))
            QVERIFY(!imaging::IconBitmapOnBackground(icon, Qt::gray).isNull());
        else
            QVERIFY(!error.isEmpty());
    }
}

void TestIcon::choosesEntryForScreenDepth_data()
{
    QTest::addColumn<int>("screenDepth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("bits");
    QTest::newRow("true colour takes the 32-bit entry") << 24 << 16 << 32;
    QTest::newRow("256 colours take the 8-bit one") << 8 << 32 << 8;
    QTest::newRow("16 colours take the larger of two 4-bit ones") << 4 << 48 << 4;
    QTest::newRow("monochrome: nothing fits, the shallowest") << 1 << 48 << 4;
}

void TestIcon::choosesEntryForScreenDepth()
{
    QFETCH(int, screenDepth);
    QFETCH(int, width);
    QFETCH(int, bits);
    auto entry = [](int size, int depth) {
        fixture::Entry e;
        e.width = e.height = size;
        e.bits = depth;
        e.palette = kRamp256;
        e.pixel = [](int, int) { return QRgb(1); };
        return e;
    };
    IconGraphic icon;
    QString error;
    QVERIFY(icon.loadFromData(fixture::makeIco({entry(24, 4), entry(16, 32), entry(32, 8), entry(48, 4)}), error,
                              screenDepth));
    QCOMPARE(icon.width(), width);
    QCOMPARE(icon.bits(), bits);
}

void TestIcon::monochromeIconMeasures32By32()
{
    fixture::Entry e;
    e.width = e.height = 32; // written with a 32 by 64 header: colour rows, then the mask
    e.bits = 1;
    e.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    e.pixel = [](int x, int) { return QRgb(x & 1); };
    const QByteArray data = fixture::makeIco({e});
    QCOMPARE(qFromLittleEndian<qint32>(data.constData() + 22 + 8), 64);
    IconGraphic icon;
    QString error;
    QVERIFY(icon.loadFromData(data, error, 24));
    QCOMPARE(imaging::IconSize(icon), QSize(32, 32));
}

void TestIcon::emptyIconHasStandardSize()
{
    QCOMPARE(imaging::IconSize(IconGraphic()), QSize(imaging::kStandardIconSize, imaging::kStandardIconSize));
}

void TestIcon::savesFileBytesUnchanged()
{
    fixture::Entry a, b;
    a.bits = 8;
    a.palette = kRamp256;
    a.pixel = [](int x, int) { return QRgb(x); };
    b.width = b.height = 32;
    b.bits = 0;
    b.pixel = [](int x, int y) { return qRgba(x, y, 9, 200); };
    const QByteArray data = fixture::makeIco({a, b});
    IconGraphic icon;
    QString error;
    QVERIFY(icon.loadFromData(data, error, 24));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.ico"));
    QVERIFY(icon.saveToFile(path, error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data);
    // A clone keeps them too.
    QCOMPARE(static_cast<IconGraphic*>(icon.clone().get())->data(), data);
}

void TestIcon::copies48IconAt48OnBackground()
{
    fixture::Entry e;
    e.width = e.height = 48;
    e.bits = 32;
    // Transparent left half, opaque red right half.
    e.pixel = [](int x, int) { return x < 24 ? qRgba(0, 0, 0, 0) : qRgba(255, 0, 0, 255); };
    const QByteArray data = fixture::makeIco({e});
    IconGraphic icon;
    QString error;
    QVERIFY(icon.loadFromData(data, error, 24));
    const QColor face(0xF0, 0xF0, 0xF0);
    QVERIFY(imaging::CopyIconToClipboard(icon, face));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    const QImage copied = qvariant_cast<QImage>(mime->imageData());
    QCOMPARE(copied.size(), QSize(48, 48));
    QCOMPARE(QColor(copied.pixel(5, 20)), face);
    QCOMPARE(QColor(copied.pixel(40, 20)), QColor(Qt::red));
    QCOMPARE(mime->data(QString::fromLatin1(imaging::kIconMimeType)), data);
    QVERIFY(!imaging::CopyIconToClipboard(IconGraphic(), face));
}

void TestIcon::iconLibraries_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("library");
    QTest::newRow("ICONS.ICL") << QStringLiteral("/x/ICONS.ICL") << true;
    QTest::newRow("shell32.dll") << QStringLiteral("shell32.dll") << true;
    QTest::newRow("Setup.Exe") << QStringLiteral("Setup.Exe") << true;
    QTest::newRow("an icon") << QStringLiteral("app.ico") << false;
    QTest::newRow("exe in the folder name only") << QStringLiteral("/a.exe/picture.png") << false;
    QTest::newRow("no extension") << QStringLiteral("dll") << false;
}

void TestIcon::iconLibraries()
{
    QFETCH(QString, path);
    QFETCH(bool, library);
    QCOMPARE(imaging::IsIconLibrary(path), library);
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
