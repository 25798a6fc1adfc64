// Our decode of each format and variant against an independent decoder, pixel for pixel: the
// files ImageMagick writes from small patterns (plus the few variants encoded in Fixtures.cpp),
// and every file of samples/ against a reference PNG made by the independent decoder.
//
// Which decoder rules: gdk-pixbuf for BMP, GIF, PNG, TGA, TIFF, JPEG and ICO; it shares no code
// with ImageMagick's writers, so a writer's slip cannot agree with itself (ImageMagick 6 reading
// its own bottom-up TGAs would). ImageMagick for PCX, which gdk-pixbuf does not read, and for the
// pages after the first of a multi-page TIFF, and where gdk-pixbuf reads a variant wrong. Where
// neither reads it right (1-bit PCX, 16-bit BMP with alpha), the pattern the file was written
// from rules, in levels the file holds exactly. Alpha is composed on white, as our readers do
// without a caller's background. Exact everywhere except where a row states a tolerance (5- and
// 6-bit channels, 16-bit samples: 1).
#include "Fixtures.h"
#include "Pixbuf.h"

#include "codec/Codec.h"
#include "imaging/Crde96.h"
#include "imaging/Icon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace differential;

namespace {

// Composes on white with the rounding our readers use.
QImage onWhite(const QImage& picture)
{
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB888);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            const int a = qAlpha(p);
            auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            out.setPixel(x, y, qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p))));
        }
    return out;
}

QImage fromRgba(const Rgba& r)
{
    QImage img(r.width, r.height, QImage::Format_RGBA8888);
    for (int y = 0; y < r.height; ++y)
        memcpy(img.scanLine(y), r.pixels.data() + std::size_t(y) * r.width * 4, std::size_t(r.width) * 4);
    return img;
}

QImage pixbuf(const QString& path, QString& error)
{
    std::string message;
    const Rgba r = pixbufDecode(QFile::encodeName(path).toStdString(), message);
    error = QString::fromStdString(message);
    return r.valid() ? fromRgba(r) : QImage();
}

// ImageMagick's decode; `frame` picks a page ("[2]").
QImage magick(const QString& path, QString& error, const QString& frame = {})
{
    QProcess p;
    p.start("/usr/bin/convert", {path + frame, "-depth", "8", "pam:-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        error = "ImageMagick: " + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QImage img;
    // Qt reads PAM only through a plugin, so the few header lines are parsed here.
    const QByteArray out = p.readAllStandardOutput();
    const int end = out.indexOf("ENDHDR\n");
    int w = 0, h = 0, depth = 0;
    for (const QByteArray& line : out.left(end).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2 && f[0] == "WIDTH")
            w = f[1].toInt();
        if (f.size() == 2 && f[0] == "HEIGHT")
            h = f[1].toInt();
        if (f.size() == 2 && f[0] == "DEPTH")
            depth = f[1].toInt();
    }
    const char* data = out.constData() + end + 7;
    if (end < 0 || w <= 0 || h <= 0 || depth < 1 || depth > 4 || out.size() < end + 7 + qsizetype(w) * h * depth) {
        error = "ImageMagick gave no picture";
        return {};
    }
    img = QImage(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* s = reinterpret_cast<const uchar*>(data) + (qsizetype(y) * w + x) * depth;
            const int gray = depth < 3;
            const int a = depth == 2 ? s[1] : depth == 4 ? s[3] : 255;
            img.setPixel(x, y, qRgba(s[0], s[gray ? 0 : 1], s[gray ? 0 : 2], a));
        }
    return img;
}

QImage fromBitmap(const codec::Bitmap& bmp)
{
    codec::Bitmap full;
    if (bmp.empty() || codec::ConvertDepth(bmp, 24, false, full) != codec::kOk)
        return {};
    QImage img(full.width, full.height, QImage::Format_RGB888);
    for (int y = 0; y < full.height; ++y)
        memcpy(img.scanLine(y), full.row(y), std::size_t(full.width) * 3);
    return img;
}

// Our decode through the viewer's loader, as 24-bit RGB.
QImage zorvex(const QString& path, int page, QString& error)
{
    codec::Bitmap bmp;
    if (!imaging::ReadImage(path, bmp, false, page, error))
        return {};
    return fromBitmap(bmp);
}

// An icon as the viewer decodes it: the entry of the reference's size with the most colours
// (gdk-pixbuf shows the largest entry, and the deepest of that size).
QImage icon(const QString& path, QSize size, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return {};
    }
    const QByteArray data = f.readAll();
    imaging::IconDirectory dir;
    if (!imaging::ParseIconDirectory(data, dir, error))
        return {};
    int best = -1, bestBits = -1;
    for (int i = 0; i < dir.entries.size(); ++i) {
        QSize entrySize;
        int bits = 0;
        if (imaging::ProbeIconEntry(data, dir.entries[i], entrySize, bits) && entrySize == size && bits > bestBits) {
            best = i;
            bestBits = bits;
        }
    }
    if (best < 0) {
        error = "no entry of the reference's size";
        return {};
    }
    return onWhite(imaging::DecodeIconEntry(data, dir.entries[best], error));
}

// Fails with the first pixel whose channels differ by more than tolerance, and both values.
void comparePixels(const QImage& ours, const QImage& reference, int tolerance)
{
    QCOMPARE(ours.size(), reference.size());
    const QImage a = ours.convertToFormat(QImage::Format_RGB888), b = onWhite(reference);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int diff =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (diff > tolerance)
                QFAIL(qPrintable(QString("first differing pixel (%1, %2): ours #%3, reference #%4 (tolerance %5)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(p & 0xFFFFFF, 6, 16, QChar('0'))
                                     .arg(q & 0xFFFFFF, 6, 16, QChar('0'))
                                     .arg(tolerance)));
        }
}

} // namespace

class TestDifferential : public QObject {
    Q_OBJECT
    QTemporaryDir temporary;
    QList<Fixture> fixtures;
    QString fixtureError;

private slots:
    void initTestCase()
    {
        // ZORVEX_KEEP_FIXTURES names a folder that keeps the files for a look after a failure.
        QString folder = qEnvironmentVariable("ZORVEX_KEEP_FIXTURES");
        if (folder.isEmpty()) {
            QVERIFY(temporary.isValid());
            folder = temporary.path();
        }
        QVERIFY(QDir().mkpath(folder));
        fixtures = makeFixtures(folder, fixtureError);
    }

    void writtenVariants_data()
    {
        QTest::addColumn<int>("index");
        if (fixtures.isEmpty())
            QTest::newRow("fixtures") << -1;
        for (int i = 0; i < fixtures.size(); ++i)
            QTest::newRow(qPrintable(fixtures[i].row)) << i;
    }
    void writtenVariants()
    {
        QFETCH(int, index);
        if (index < 0)
            QFAIL(qPrintable("no fixtures: " + fixtureError));
        const Fixture& f = fixtures[index];
        const QString variant = describe(f.path);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(f.expect)).match(variant).hasMatch(),
                 qPrintable("ImageMagick wrote \"" + variant + "\" where the row wants \"" + f.expect + "\""));
        QString error;
        const QImage reference = f.reference == Reference::Pixbuf   ? pixbuf(f.path, error)
                                 : f.reference == Reference::Magick ? magick(f.path, error)
                                                                    : f.source;
        QVERIFY2(!reference.isNull(), qPrintable("reference decoder failed: " + error));
        const QImage ours = zorvex(f.path, 0, error);
        QVERIFY2(!ours.isNull(), qPrintable("our reader failed: " + error));
        comparePixels(ours, reference, f.tolerance);
    }

    // Each file of samples/ against its references beside this test: NAME.png, and NAME.N.png
    // for page N of a multi-page file. A sample without one fails, so a new sample needs one.
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("page");
        const QDir references(ZORVEX_REFERENCES);
        for (const QString& file : QDir(ZORVEX_SAMPLES).entryList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(file)) << file << references.filePath(file + ".png") << 0;
            for (int page = 1; references.exists(QString("%1.%2.png").arg(file).arg(page)); ++page)
                QTest::newRow(qPrintable(QString("%1 page %2").arg(file).arg(page)))
                    << file << references.filePath(QString("%1.%2.png").arg(file).arg(page)) << page;
        }
    }
    void samples()
    {
        QFETCH(QString, file);
        QFETCH(QString, reference);
        QFETCH(int, page);
        const QImage expected(reference);
        QVERIFY2(!expected.isNull(), qPrintable("no reference " + reference + " (make-references writes it)"));
        const QString path = QDir(ZORVEX_SAMPLES).filePath(file);
        QString error;
        const QImage ours = file.endsWith(".ico") ? icon(path, expected.size(), error) : zorvex(path, page, error);
        QVERIFY2(!ours.isNull(), qPrintable("our reader failed: " + error));
        // JPEG too is exact: both decoders run libjpeg with its default IDCT and upsampling.
        comparePixels(ours, expected, 0);
    }
};

// Thousands of rows: without options only failures print, so a failing run stays readable.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestDifferential test;
    QStringList args = app.arguments();
    if (args.size() == 1)
        args << "-silent";
    return QTest::qExec(&test, args);
}
#include "tst_differential.moc"
