// The GIF image and its composition: decoded facts, frames played on the player's worker against
// the reference frames of two third-party suites, the incremental path against a fresh
// composition, and files cut short.
#include "imaging/GifComposer.h"
#include "imaging/GifImage.h"
#include "imaging/ImageFileInfo.h"

#include "GifFixture.h"
#include "PlayFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace imaging;

namespace {

const QString kPygif = QStringLiteral(ZORVEX_CORPUS "/gif-test-suite-pygif");
const QString kPeterdn = QStringLiteral(ZORVEX_CORPUS "/gif-test-suite-peterdn/gifs");
constexpr QRgb kWindow = 0xFF123456; // a window colour no test image uses

using Ini = QMap<QString, QMap<QString, QString>>;

Ini readIni(const QString& path)
{
    Ini ini;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return ini;
    QString section;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            ini[section][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return ini;
}

QImage readRgba(const QString& path, int w, int h)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (bytes.size() != qsizetype(w) * h * 4)
        return {};
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        memcpy(img.scanLine(y), bytes.constData() + qsizetype(y) * w * 4, size_t(w) * 4);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Where the reference is transparent, the composition must show its background; elsewhere the
// reference colour. Returns an empty text when they agree, else the first difference.
QString compareWithReference(const QImage& composed, QRgb backgroundPixel, const QImage& reference)
{
    if (composed.size() != reference.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(composed.width())
            .arg(composed.height())
            .arg(reference.width())
            .arg(reference.height());
    const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < ref.height(); ++y) {
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb want = ref.pixel(x, y);
            const QRgb got = reinterpret_cast<const QRgb*>(composed.constScanLine(y))[x];
            const QRgb expected = qAlpha(want) == 0 ? backgroundPixel : (want | 0xFF000000u);
            if (got != expected)
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got, 8, 16, QLatin1Char('0'))
                    .arg(expected, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

QRgb backgroundPixel(const GifComposer& c) { return c.backgroundLeftOut() ? 0u : c.background(); }

// The colour the player lays frames on, one no suite uses.
constexpr QRgb kPanel = 0xFF654321u;

// Where a played frame shows the background: the panel's colour for a keyed background.
QRgb playedBackground(const GifImage& gif)
{
    bool keyed = false;
    const QRgb bg = gif.canvasBackground(kWindow, &keyed);
    return keyed ? kPanel : bg;
}

// A 12x9 animation of up to three checkpoints' worth of frames, each of a random rectangle (some
// the whole screen, some past its edges), indices, disposal and transparent index; its path, or
// empty when it could not be written.
QString randomAnimation(QRandomGenerator& rng, const QString& path, int& n)
{
    const QRect screen(0, 0, 12, 9);
    std::vector<giffixture::Frame> frames;
    n = 2 + int(rng.bounded(3 * GifComposer::kCheckpointEvery + 5));
    for (int i = 0; i < n; ++i) {
        giffixture::Frame f;
        if (rng.bounded(3) == 0) {
            f.rect = screen;
        } else {
            const int x = int(rng.bounded(12)), y = int(rng.bounded(9));
            f.rect = QRect(x, y, 1 + int(rng.bounded(12 - x + 2)), 1 + int(rng.bounded(9 - y + 2))); // may overhang
        }
        f.indices.resize(static_cast<std::size_t>(f.rect.width()) * f.rect.height());
        for (auto& px : f.indices)
            px = static_cast<GifPixelType>(rng.bounded(4));
        f.disposal = int(rng.bounded(4));
        f.transparent = rng.bounded(2) ? int(rng.bounded(4)) : -1;
        frames.push_back(std::move(f));
    }
    const bool ok =
        giffixture::write(path, 12, 9, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}, frames);
    return ok ? path : QString();
}

// A macro, not a function: QSKIP must return from the test function itself.
#define skipWithoutCorpus(dir)                                                                                         \
    do {                                                                                                               \
        if (!QDir(dir).exists())                                                                                       \
            QSKIP(qPrintable(QStringLiteral("corpus suite missing: %1").arg(dir)));                                    \
    } while (0)

} // namespace

class TestGifImage : public QObject {
    Q_OBJECT
private slots:
    void pygifSuite_data();
    void pygifSuite();
    void peterdnSuite_data();
    void peterdnSuite();
    void pixelsMatchGiflib_data();
    void pixelsMatchGiflib();
    void frameFacts_data();
    void frameFacts();
    void frameIndexStaysInRangeAndNotifies();
    void steppingMatchesFreshComposition_data();
    void steppingMatchesFreshComposition();
    void startFrameSkipsWhatAFullScreenEraseRemoves();
    void randomAnimationsMatchPlainDisposal();
    void playedFramesMatchTheirCompositionAtAnySize();
    void opaquePixelOfTheTransparentColourStaysVisible();
    void gifTransparentOffShowsTheTransparentIndex();
    void fileCutShortKeepsWhatCameBefore_data();
    void fileCutShortKeepsWhatCameBefore();
    void cutInsideAFramePlaysTheFramesBefore();
    void cutAtTheStartOfAFramesDataIsTruncated();
    void scanCountsTheFramesAFullDecodeFinds();
    void longAnimationHoldsABoundedAmount();
    void currentFrameBitmapIsThatFrameAlone();
    void copyIsTheFileWhileItIsTheOneShown();
    void fileInfoRecord();
    void fileInfoColorsAndExtension_data();
    void fileInfoColorsAndExtension();
};

// ---- the pygif suite: the fully composed frames as raw RGBA

void TestGifImage::pygifSuite_data()
{
    QTest::addColumn<QString>("name");
    QFile tests(kPygif + QStringLiteral("/TESTS"));
    if (!tests.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTest::newRow("corpus missing") << QString();
        return;
    }
    for (const QByteArray& line : tests.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            QTest::newRow(qPrintable(name)) << name;
    }
}

void TestGifImage::pygifSuite()
{
    QFETCH(QString, name);
    skipWithoutCorpus(kPygif);
    const Ini ini = readIni(kPygif + QLatin1Char('/') + name + QStringLiteral(".conf"));
    const auto config = ini.value(QStringLiteral("config"));
    const QStringList frames = config.value(QStringLiteral("frames")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString error;
    auto gif = GifImage::load(kPygif + QLatin1Char('/') + config.value(QStringLiteral("input")), &error);
    // Decoded leniently although the suite calls them invalid: indices past the colour table
    // show black, and a plain-text block does not hide the image that follows it.
    static const QStringList lenient = {QStringLiteral("invalid-colors"), QStringLiteral("plain-text")};
    // Refused although the suite expects a frame: no image block at all, image blocks of zero
    // size (giflib refuses the descriptor), and a code stream giflib's decoder cannot finish.
    static const QStringList refused = {QStringLiteral("no-data"), QStringLiteral("image-zero-width"),
                                        QStringLiteral("image-zero-height"), QStringLiteral("image-zero-size"),
                                        QStringLiteral("max-codes")};
    if (frames.isEmpty() || refused.contains(name)) {
        if (lenient.contains(name)) {
            QVERIFY(gif);
            return;
        }
        QVERIFY2(!gif, "an invalid file must give no image");
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(gif, qPrintable(error));
    QCOMPARE(gif->screenWidth(), config.value(QStringLiteral("width")).toInt());
    QCOMPARE(gif->screenHeight(), config.value(QStringLiteral("height")).toInt());
    // Every image block is a frame here; the suite joins an image without a delay to the next
    // one, so its frame i is our composition up to the last image of group i.
    QList<int> lastImageOf;
    const bool forced = config.value(QStringLiteral("force-animation")) == QLatin1String("yes");
    for (int k = 0; k < gif->frameCount(); ++k)
        if (forced || gif->frame(k).delayMs() > 0 || k == gif->frameCount() - 1)
            lastImageOf.append(k);
    if (lastImageOf.size() != frames.size())
        lastImageOf = frames.size() == 1 ? QList<int>{gif->frameCount() - 1} : QList<int>{};
    QCOMPARE(lastImageOf.size(), frames.size());
    // Played as the panel plays it, frame after frame on the player's worker.
    playfixture::Played played(*gif, kPanel, true, kWindow);
    for (int k = 0, i = 0; i < frames.size(); ++k) {
        const QImage composed = played.frame(k);
        if (k != lastImageOf[i])
            continue;
        const auto frame = ini.value(frames[i]);
        const QString pixels = frame.value(QStringLiteral("pixels"));
        const QImage reference =
            pixels.isEmpty() ? QImage(kPygif + QLatin1Char('/') + frame.value(QStringLiteral("image")))
                             : readRgba(kPygif + QLatin1Char('/') + pixels, gif->screenWidth(), gif->screenHeight());
        QVERIFY2(!reference.isNull(), "reference frame unreadable");
        const QString diff = compareWithReference(composed, playedBackground(*gif), reference);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(diff)));
        if (frame.contains(QStringLiteral("delay")) && !forced)
            QCOMPARE(gif->frame(k).delayMs(), frame.value(QStringLiteral("delay")).toInt() * 10);
        ++i;
    }
}

// ---- the peterdn suite: every disposal with and without transparency, reference PNGs

void TestGifImage::peterdnSuite_data()
{
    QTest::addColumn<QString>("name");
    const QStringList gifs = QDir(kPeterdn).entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    if (gifs.isEmpty())
        QTest::newRow("corpus missing") << QString();
    for (const QString& g : gifs)
        QTest::newRow(qPrintable(g)) << g.chopped(4);
}

void TestGifImage::peterdnSuite()
{
    QFETCH(QString, name);
    skipWithoutCorpus(kPeterdn);
    QString error;
    auto gif = GifImage::load(kPeterdn + QLatin1Char('/') + name + QStringLiteral(".gif"), &error);
    QVERIFY2(gif, qPrintable(error));
    playfixture::Played played(*gif, kPanel, true, kWindow);
    if (gif->frameCount() == 1) {
        const QImage ref(kPeterdn + QStringLiteral("/frames/") + name + QStringLiteral(".png"));
        const QString diff = compareWithReference(played.frame(0), playedBackground(*gif), ref);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        return;
    }
    QCOMPARE(gif->frameCount(), 4);
    // Twice round, as the animation plays on the player's worker: the second pass steps from
    // the last frame to 0.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i) {
            const QImage ref(kPeterdn + QStringLiteral("/frames/%1-%2.png").arg(name).arg(i));
            QVERIFY(!ref.isNull());
            const QString diff = compareWithReference(played.frame(i), playedBackground(*gif), ref);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("pass %1 frame %2: %3").arg(pass).arg(i).arg(diff)));
        }
    }
}

// ---- what the decoder reports per frame

void TestGifImage::frameFacts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<int>>("disposals");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("interlaced");

    QTest::newRow("dispose none") << "dispose-none.gif" << 4 << QList<int>{0, 0, 0, 0} << false << false;
    QTest::newRow("dispose keep") << "dispose-keep.gif" << 4 << QList<int>{1, 1, 1, 1} << false << false;
    QTest::newRow("dispose background") << "dispose-restore-background.gif" << 4 << QList<int>{2, 2, 2, 2} << false
                                        << false;
    QTest::newRow("dispose previous") << "dispose-restore-previous.gif" << 5 << QList<int>{0, 3, 3, 3, 3} << false
                                      << false;
    QTest::newRow("transparent") << "transparent.gif" << 1 << QList<int>{} << true << false;
    QTest::newRow("transparent index past the table")
        << "invalid-transparent.gif" << 1 << QList<int>{} << false << false;
    QTest::newRow("transparency flag off") << "disabled-transparent.gif" << 1 << QList<int>{} << false << false;
    QTest::newRow("interlaced") << "interlace.gif" << 1 << QList<int>{} << false << true;
}

void TestGifImage::frameFacts()
{
    QFETCH(QString, file);
    QFETCH(int, frames);
    QFETCH(QList<int>, disposals);
    QFETCH(bool, transparent);
    QFETCH(bool, interlaced);
    skipWithoutCorpus(kPygif);
    auto gif = GifImage::load(kPygif + QLatin1Char('/') + file);
    QVERIFY(gif);
    QCOMPARE(gif->frameCount(), frames);
    for (int i = 0; i < disposals.size(); ++i)
        QCOMPARE(int(gif->frame(i).disposal()), disposals[i]);
    QCOMPARE(gif->transparent(), transparent);
    QCOMPARE(gif->frame(0).interlaced(), interlaced);
    gif->setTransparent(false); // the holder's switch turns the flag off whatever the frames say
    QVERIFY(!gif->transparent());
}

void TestGifImage::frameIndexStaysInRangeAndNotifies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.gif"));
    QVERIFY(giffixture::write(path, 4, 3, {qRgb(255, 0, 0), qRgb(0, 255, 0)},
                              {giffixture::solid({0, 0, 4, 3}, 0), giffixture::solid({0, 0, 4, 3}, 1),
                               giffixture::solid({1, 1, 2, 1}, 0, 1, -1, 0)}));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(gif->data(), file.readAll()); // kept for the clipboard
    QCOMPARE(static_cast<GifImage*>(gif->clone().get())->data(), gif->data());
    int notified = 0;
    gif->onChanged = [&] { ++notified; };
    QCOMPARE(gif->frameIndex(), 0);
    QCOMPARE(gif->frame(1).delayMs(), 100);
    QCOMPARE(gif->frame(2).delayMs(), 0);
    gif->setFrameIndex(2);
    QCOMPARE(gif->frameIndex(), 2);
    gif->setFrameIndex(7);
    QCOMPARE(gif->frameIndex(), 2);
    QCOMPARE(notified, 1);
    gif->setFrameIndex(-5);
    QCOMPARE(gif->frameIndex(), -1);
    QCOMPARE(notified, 2);
    QCOMPARE(gif->width(), 0);
    QCOMPARE(gif->height(), 0);
    QVERIFY(gif->empty());
    gif->setFrameIndex(0);
    QCOMPARE(gif->width(), 4);
    QCOMPARE(gif->height(), 3);
}

// ---- the incremental path

// The frame decoder against giflib's own on data that fills the code table (noise), on long
// runs (long strings), at every code size, and interlaced by ImageMagick.
void TestGifImage::pixelsMatchGiflib_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<bool>("noise");
    QTest::addColumn<bool>("interlace");
    for (int colours : {2, 4, 16, 256})
        for (bool noise : {true, false})
            for (bool interlace : {false, true})
                QTest::addRow("%d colours, %s%s", colours, noise ? "noise" : "runs", interlace ? ", interlaced" : "")
                    << colours << noise << interlace;
}

void TestGifImage::pixelsMatchGiflib()
{
    QFETCH(int, colours);
    QFETCH(bool, noise);
    QFETCH(bool, interlace);
    QList<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette << qRgb(i, 255 - i, (i * 37) & 255);
    QRandomGenerator rng(colours * 2 + noise);
    std::vector<giffixture::Frame> frames;
    for (const QRect& r : {QRect(0, 0, 301, 203), QRect(17, 9, 150, 77)}) {
        giffixture::Frame f = giffixture::solid(r, 0);
        for (std::size_t i = 0; i < f.indices.size(); ++i)
            f.indices[i] = GifPixelType(noise ? rng.bounded(colours) : (i / 97 + i % 301 / 50) % colours);
        frames.push_back(f);
    }
    QTemporaryDir dir;
    QString path = dir.filePath("p.gif");
    QVERIFY(giffixture::write(path, 320, 240, palette, frames));
    if (interlace) {
        const QString plain = path;
        path = dir.filePath("i.gif");
        QCOMPARE(QProcess::execute("convert", {plain, "-interlace", "GIF", path}), 0);
    }
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    int err = 0;
    GifFileType* ref = DGifOpenFileName(path.toLocal8Bit().constData(), &err);
    QVERIFY(ref);
    QVERIFY(DGifSlurp(ref) == GIF_OK);
    QCOMPARE(gif->frameCount(), ref->ImageCount);
    QCOMPARE(gif->frame(0).interlaced(), interlace);
    for (int i = 0; i < ref->ImageCount; ++i) {
        const SavedImage& img = ref->SavedImages[i];
        QCOMPARE(gif->frame(i).interlaced(), bool(img.ImageDesc.Interlace));
        const auto pixels = gif->decodePixels(i);
        const int w = img.ImageDesc.Width;
        int wrong = 0;
        for (int y = 0; y < img.ImageDesc.Height; ++y)
            for (int x = 0; x < w; ++x)
                wrong += pixels->pixelIndex(x, y) != img.RasterBits[y * w + x];
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("frame %1: %2 pixels differ").arg(i).arg(wrong)));
    }
    DGifCloseFile(ref, &err);
}

void TestGifImage::steppingMatchesFreshComposition_data() { peterdnSuite_data(); }

void TestGifImage::steppingMatchesFreshComposition()
{
    QFETCH(QString, name);
    skipWithoutCorpus(kPeterdn);
    auto gif = GifImage::load(kPeterdn + QLatin1Char('/') + name + QStringLiteral(".gif"));
    QVERIFY(gif);
    for (bool transparentOn : {true, false}) {
        GifComposer playing;
        for (int step = 0; step < 3 * gif->frameCount(); ++step) {
            const int i = step % gif->frameCount();
            const QImage stepped = playing.compose(*gif, i, {transparentOn, kWindow});
            if (step > 0 && i > 0)
                QCOMPARE(playing.framesDrawn(), 1);
            GifComposer fresh;
            QCOMPARE(stepped, fresh.compose(*gif, i, {transparentOn, kWindow}));
        }
    }
}

void TestGifImage::startFrameSkipsWhatAFullScreenEraseRemoves()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("erase.gif"));
    const QRect screen(0, 0, 6, 4);
    // 0 keep, 1 keep (small), 2 full-screen erase, 3 keep (small), 4 the target.
    QVERIFY(giffixture::write(path, 6, 4, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)},
                              {giffixture::solid(screen, 1), giffixture::solid({0, 0, 2, 2}, 2),
                               giffixture::solid(screen, 3, 2), giffixture::solid({4, 2, 2, 2}, 2),
                               giffixture::solid({2, 0, 1, 1}, 1)}));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    GifComposer composer;
    const QImage& img = composer.compose(*gif, 4, {true, kWindow});
    QCOMPARE(composer.framesDrawn(), 2); // frame 3 and frame 4; 0 to 2 are not drawn
    QCOMPARE(img.pixel(0, 0), kWindow);  // frames 0 and 1 were erased by frame 2
    QCOMPARE(img.pixel(5, 3), qRgb(0, 0, 255));
    QCOMPARE(img.pixel(2, 0), qRgb(255, 0, 0));
    // Beyond the last frame composes the last frame.
    GifComposer beyond;
    QCOMPARE(beyond.compose(*gif, 99, {true, kWindow}), img);
}

// Every frame drawn in turn, each disposed of before the next: the plain reading of the GIF
// rules, without the start-frame shortcut or the incremental cache.
QImage plainComposition(const GifImage& gif, int t, bool leaveOut, QRgb fill)
{
    QImage canvas(gif.screenWidth(), gif.screenHeight(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(fill);
    for (int k = 0; k <= t; ++k) {
        const QImage before = canvas.copy();
        gif.decodeFrame(k)->drawOnto(canvas, leaveOut);
        if (k == t)
            break;
        const QRect r = gif.frame(k).rect() & canvas.rect();
        if (gif.frame(k).disposal() == GifDisposal::RestoreBackground) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    canvas.setPixel(x, y, fill);
        } else if (gif.frame(k).disposal() == GifDisposal::RestorePrevious) {
            canvas = before;
        }
    }
    return canvas;
}

// Long enough to cross several checkpoints; played on, then stepped back and forward and
// jumped at random, every frame must equal the plain composition.
void TestGifImage::randomAnimationsMatchPlainDisposal()
{
    QRandomGenerator rng(20261224);
    QTemporaryDir dir;
    for (int run = 0; run < 60; ++run) {
        int n = 0;
        const QString path = randomAnimation(rng, dir.filePath(QStringLiteral("r%1.gif").arg(run)), n);
        QVERIFY(!path.isEmpty());
        auto gif = GifImage::load(path);
        QVERIFY(gif);
        for (bool on : {true, false}) {
            GifComposer fresh;
            fresh.compose(*gif, 0, {on, kWindow});
            std::vector<QImage> plain;
            for (int t = 0; t < n; ++t)
                plain.push_back(plainComposition(*gif, t, on, backgroundPixel(fresh)));
            GifComposer playing;
            for (int t = 0; t < n; ++t) {
                const QImage stepped = playing.compose(*gif, t, {on, kWindow});
                playing.decodeAhead(*gif);
                QVERIFY2(stepped == plain[t],
                         qPrintable(QStringLiteral("run %1 frame %2 transparent %3").arg(run).arg(t).arg(on)));
            }
            int t = n - 1;
            for (int move = 0; move < 40; ++move) {
                const int kind = int(rng.bounded(3));
                t = kind == 0 ? std::max(0, t - 1) : kind == 1 ? (t + 1) % n : int(rng.bounded(n));
                const QImage got = playing.compose(*gif, t, {on, kWindow});
                QVERIFY2(got == plain[t],
                         qPrintable(QStringLiteral("run %1 move %2 to frame %3").arg(run).arg(move).arg(t)));
                QVERIFY(playing.framesDrawn() <= playing.checkpointSpacing() + 1 || t < playing.checkpointSpacing());
            }
        }
    }
}

// Played frames are drawn again only where the canvas changed since the frame a buffer held:
// at the animation's size, enlarged, reduced and a little reduced (spans copied), on and through a jump, every one must be its
// composition laid on the panel's colour and sampled at each made pixel's centre.
void TestGifImage::playedFramesMatchTheirCompositionAtAnySize()
{
    QRandomGenerator rng(20261225);
    QTemporaryDir dir;
    for (int run = 0; run < 12; ++run) {
        int n = 0;
        const QString path = randomAnimation(rng, dir.filePath(QStringLiteral("p%1.gif").arg(run)), n);
        QVERIFY(!path.isEmpty());
        auto gif = GifImage::load(path);
        QVERIFY(gif);
        for (const QSize size : {QSize(12, 9), QSize(31, 20), QSize(7, 4), QSize(11, 8)}) {
            playfixture::Played played(*gif, kPanel, true, kWindow, size);
            GifComposer fresh;
            QList<int> order;
            for (int t = 0; t < 2 * n; ++t)
                order << t % n;
            order << n / 2 << n / 2 + 1 << 0 << 1;
            for (int t : order) {
                const QImage got = played.frame(t);
                QCOMPARE(got.size(), size);
                const QImage composed = fresh.compose(*gif, t, {true, kWindow});
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        const int sx = int(std::floor((x + 0.5) * 12 / size.width()));
                        const int sy = int(std::floor((y + 0.5) * 9 / size.height()));
                        const QRgb c = composed.pixel(sx, sy);
                        const QRgb want = qAlpha(c) == 0 ? kPanel : c;
                        QVERIFY2(got.pixel(x, y) == want,
                                 qPrintable(QStringLiteral("run %1 size %2x%3 frame %4 (%5,%6)")
                                                .arg(run)
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(t)
                                                .arg(x)
                                                .arg(y)));
                    }
                }
            }
        }
    }
}

// The first frame's transparent colour is left out by value; an opaque pixel of that colour in
// a later frame must still be shown.
void TestGifImage::opaquePixelOfTheTransparentColourStaysVisible()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key.gif"));
    giffixture::Frame first = giffixture::solid({0, 0, 2, 1}, 0, 1, 0);
    first.indices = {0, 2};
    // Index 1 has the same colour as the transparent index 0, but frame 1 has no transparency.
    QVERIFY(giffixture::write(path, 2, 1, {qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)},
                              {first, giffixture::solid({0, 0, 1, 1}, 1)}));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    GifComposer composer;
    const QImage& img = composer.compose(*gif, 1, {true, kWindow});
    QVERIFY(composer.backgroundLeftOut());
    QCOMPARE(composer.background(), qRgb(0, 0, 0));
    QCOMPARE(img.pixel(0, 0), qRgb(0, 0, 0)); // opaque black from frame 1
    QCOMPARE(img.pixel(1, 0), qRgb(255, 255, 255));
    const QImage& first0 = composer.compose(*gif, 0, {true, kWindow});
    QCOMPARE(qAlpha(first0.pixel(0, 0)), 0); // frame 0's transparent pixel shows what is behind
}

void TestGifImage::gifTransparentOffShowsTheTransparentIndex()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("off.gif"));
    giffixture::Frame f = giffixture::solid({0, 0, 2, 1}, 0, 1, 0);
    f.indices = {0, 1};
    QVERIFY(giffixture::write(path, 3, 1, {qRgb(10, 20, 30), qRgb(200, 0, 0)}, {f}));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    GifComposer composer;
    const QImage& img = composer.compose(*gif, 0, {false, kWindow});
    QVERIFY(!composer.backgroundLeftOut());
    QCOMPARE(img.pixel(0, 0), qRgb(10, 20, 30));
    QCOMPARE(img.pixel(2, 0), qRgb(10, 20, 30)); // the background is the transparent colour
    QCOMPARE(img.pixel(1, 0), qRgb(200, 0, 0));
}

// ---- damaged files

void TestGifImage::fileCutShortKeepsWhatCameBefore_data()
{
    QTest::addColumn<int>("keep"); // bytes of the file kept
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("minFrames");
    QTest::newRow("header only") << 13 << false << 0;
    QTest::newRow("inside the colour table") << 20 << false << 0;
    QTest::newRow("half") << -2 << true << 1;
    QTest::newRow("last byte missing") << -1 << true << 4;
}

void TestGifImage::fileCutShortKeepsWhatCameBefore()
{
    QFETCH(int, keep);
    QFETCH(bool, loads);
    QFETCH(int, minFrames);
    skipWithoutCorpus(kPeterdn);
    QFile f(kPeterdn + QStringLiteral("/animated_loop.gif"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const qsizetype n = keep == -1 ? all.size() - 1 : keep == -2 ? all.size() / 2 : keep;
    QString error;
    auto gif = GifImage::loadFromMemory(all.left(n), &error);
    QCOMPARE(bool(gif), loads);
    if (!gif) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY(gif->frameCount() >= minFrames);
    GifComposer composer;
    QCOMPARE(composer.compose(*gif, gif->frameCount() - 1, {true, kWindow}).size(), QSize(100, 100));
}

// A file cut inside frame k: frames before it are complete and compose as in the whole file.
void TestGifImage::cutInsideAFramePlaysTheFramesBefore()
{
    QTemporaryDir dir;
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    std::vector<giffixture::Frame> frames;
    QRandomGenerator rng(7);
    for (int i = 0; i < 6; ++i) {
        giffixture::Frame f = giffixture::solid({i * 3, i, 30 - i * 3, 20 - i}, 0, 1 + i % 3);
        for (auto& px : f.indices)
            px = static_cast<GifPixelType>(rng.bounded(4)); // noise, so the data spans sub-blocks
        frames.push_back(f);
    }
    const QString whole = dir.filePath(QStringLiteral("whole.gif"));
    QVERIFY(giffixture::write(whole, 30, 20, palette, frames));
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    auto full = GifImage::load(whole);
    QVERIFY(full);
    QVERIFY(!full->truncated());
    // Ending between two records, without the trailer, loses nothing.
    auto noTrailer = GifImage::loadFromMemory(all.left(all.size() - 1));
    QVERIFY(noTrailer && !noTrailer->truncated());
    QCOMPARE(noTrailer->frameCount(), 6);
    for (int k = 1; k < 6; ++k) {
        // Frame k starts where a file of the first k frames has its trailer.
        const QString prefix = dir.filePath(QStringLiteral("p%1.gif").arg(k));
        QVERIFY(giffixture::write(prefix, 30, 20, palette,
                                  std::vector<giffixture::Frame>(frames.begin(), frames.begin() + k)));
        const qsizetype start = QFileInfo(prefix).size() - 1;
        const qsizetype next = k + 1 < 6 ? [&] {
            const QString p2 = dir.filePath(QStringLiteral("q%1.gif").arg(k));
            giffixture::write(p2, 30, 20, palette, std::vector<giffixture::Frame>(frames.begin(), frames.begin() + k + 1));
            return QFileInfo(p2).size() - 1;
        }() : all.size() - 1;
        for (const qsizetype cut : {start + 1, (start + next) / 2, next - 1}) {
            auto gif = GifImage::loadFromMemory(all.left(cut));
            QVERIFY2(gif, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QVERIFY(gif->frameCount() == k || gif->frameCount() == k + 1);
            QVERIFY(gif->truncated());
            if (gif->frameCount() == k + 1)
                QVERIFY(!gif->frame(k).complete());
            GifComposer composer, reference;
            for (int i = 0; i < k; ++i) {
                QVERIFY(gif->frame(i).complete());
                QVERIFY2(composer.compose(*gif, i, {true, kWindow}) == reference.compose(*full, i, {true, kWindow}),
                         qPrintable(QStringLiteral("cut at %1, frame %2").arg(cut).arg(i)));
            }
        }
    }
}

// A file cut at the start of frame 1's data, before any code of it can be read, is cut short
// all the same, read from memory or from the file; its first frame plays alone.
void TestGifImage::cutAtTheStartOfAFramesDataIsTruncated()
{
    QTemporaryDir dir;
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    std::vector<giffixture::Frame> frames;
    for (int i = 0; i < 3; ++i) {
        giffixture::Frame f = giffixture::solid({0, 0, 30, 20}, 0);
        for (std::size_t k = 0; k < f.indices.size(); ++k)
            f.indices[k] = static_cast<GifPixelType>((k * 7 + i) % 4);
        frames.push_back(f);
    }
    const QString first = dir.filePath(QStringLiteral("first.gif"));
    const QString whole = dir.filePath(QStringLiteral("whole.gif"));
    QVERIFY(giffixture::write(first, 30, 20, palette, {frames[0]}));
    QVERIFY(giffixture::write(whole, 30, 20, palette, frames));
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const qsizetype separator = all.indexOf(char(0x2C), QFileInfo(first).size() - 1); // frame 1's descriptor
    QVERIFY(separator > 0);
    const qsizetype codeSize = separator + 10; // no colour table of its own
    for (qsizetype cut = codeSize - 1; cut <= codeSize + 2; ++cut) {
        const QString path = dir.filePath(QStringLiteral("cut%1.gif").arg(cut));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(all.left(cut));
        out.close();
        for (bool fromFile : {false, true}) {
            const auto gif = fromFile ? GifImage::load(path) : GifImage::loadFromMemory(all.left(cut));
            const QString where = QStringLiteral("cut %1 bytes after the code size, %2")
                                      .arg(cut - codeSize)
                                      .arg(fromFile ? "file" : "memory");
            QVERIFY2(gif, qPrintable(where));
            QVERIFY2(gif->truncated(), qPrintable(where));
            QVERIFY2(gif->frameCount() == 1 || !gif->frame(1).complete(), qPrintable(where));
        }
    }
}

// The frames giflib reaches when it decodes every frame, record by record, up to the first
// error (a frame counts when at least one of its rows could be read).
int fullDecodeFrameCount(const QString& path)
{
    int err = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &err);
    if (!gif)
        return -1;
    int frames = 0;
    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                break;
            const int w = gif->Image.Width, h = gif->Image.Height;
            std::vector<GifPixelType> row(static_cast<std::size_t>(std::max(w, 1)));
            int rows = 0;
            for (; rows < h; ++rows)
                if (DGifGetLine(gif, row.data(), w) == GIF_ERROR)
                    break;
            if (rows > 0)
                ++frames;
            if (rows < h)
                break;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                break;
            while (ext && !done)
                done = DGifGetExtensionNext(gif, &ext) == GIF_ERROR;
        } else {
            break;
        }
    }
    DGifCloseFile(gif, &err);
    return frames;
}

// ImageMagick's count: it goes on past a frame whose data is corrupt where giflib cannot.
int imageMagickFrameCount(const QString& path)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        return -1;
    QProcess p;
    p.start(identify, {path});
    if (!p.waitForFinished(30000))
        return -1;
    return int(p.readAllStandardOutput().count(" GIF "));
}

void TestGifImage::scanCountsTheFramesAFullDecodeFinds()
{
    skipWithoutCorpus(QStringLiteral(ZORVEX_CORPUS));
    QDirIterator it(QStringLiteral(ZORVEX_CORPUS), {QStringLiteral("*.gif"), QStringLiteral("*.GIF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int checked = 0;
    QStringList wrong;
    while (it.hasNext()) {
        const QString path = it.next();
        auto gif = GifImage::load(path);
        const int expected = fullDecodeFrameCount(path);
        if (!gif) {
            QVERIFY2(expected <= 1,
                     qPrintable(QStringLiteral("%1: refused, a full decode finds %2 frames").arg(path).arg(expected)));
            continue;
        }
        // giflib stops at a frame whose data is corrupt; the blocks after it are still frames.
        if (gif->frameCount() != expected && gif->frameCount() != imageMagickFrameCount(path))
            wrong << QStringLiteral("%1: the scan finds %2 frames, a full decode %3")
                         .arg(path)
                         .arg(gif->frameCount())
                         .arg(expected);
        ++checked;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    QVERIFY(checked > 100);
}

// 2,000 small frames on a screen large enough that checkpoints every few frames would not fit
// the budget: played through and jumped about, what is held stays bounded.
void TestGifImage::longAnimationHoldsABoundedAmount()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.gif"));
    const int w = 1280, h = 960, n = 2000; // checkpoints of a byte a pixel still pass the budget
    std::vector<giffixture::Frame> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back(giffixture::solid({(i * 7) % (w - 4), (i * 3) % (h - 4), 4, 4},
                                           static_cast<GifPixelType>(1 + i % 3), 1 + i % 3, -1, 4));
    QVERIFY(giffixture::write(path, w, h, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}, frames));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    QCOMPARE(gif->frameCount(), n);
    GifComposer composer;
    const std::size_t canvas = std::size_t(w) * h * 4;
    const std::size_t bound = GifComposer::kCheckpointBudget + 3 * canvas + 64 * 1024;
    std::size_t most = 0;
    auto check = [&](int t) {
        composer.compose(*gif, t, {true, kWindow});
        composer.decodeAhead(*gif);
        most = std::max(most, composer.heldBytes());
        return composer.framesHeld() <= GifComposer::kFramesAhead &&
               composer.checkpointCount() <= n / composer.checkpointSpacing() + 1;
    };
    for (int t = 0; t < n; ++t)
        QVERIFY2(check(t), qPrintable(QString::number(t)));
    QRandomGenerator rng(2000);
    for (int i = 0; i < 50; ++i)
        QVERIFY(check(int(rng.bounded(n))));
    QVERIFY(composer.checkpointSpacing() > GifComposer::kCheckpointEvery); // widened for the budget
    QVERIFY2(most <= bound, qPrintable(QStringLiteral("held %1 bytes").arg(most)));
    // A jump composes from the checkpoint below it, not from the first frame.
    composer.compose(*gif, 1500, {true, kWindow});
    composer.compose(*gif, 700, {true, kWindow});
    QVERIFY(composer.framesDrawn() <= composer.checkpointSpacing() + 1);
}

void TestGifImage::currentFrameBitmapIsThatFrameAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.gif"));
    QVERIFY(giffixture::write(path, 4, 2, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)},
                              {giffixture::solid({0, 0, 4, 2}, 1), giffixture::solid({1, 0, 2, 1}, 2)}, 0));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    gif->setFrameIndex(1);
    const codec::Bitmap bmp = gif->currentFrameBitmap();
    QCOMPARE(bmp.width, 4);
    QCOMPARE(bmp.height, 2);
    QCOMPARE(bmp.bits, 8);
    QCOMPARE(bmp.stride % 4, 0);
    QVERIFY(bmp.palette.size() >= 3);
    QCOMPARE(bmp.palette[2], 0xFF00FF00u);
    // Frame 1 alone: nothing of frame 0's red, the background index outside its rectangle.
    const std::vector<std::uint8_t> row0(bmp.row(0), bmp.row(0) + 4);
    const std::vector<std::uint8_t> row1(bmp.row(1), bmp.row(1) + 4);
    QCOMPARE(row0, (std::vector<std::uint8_t>{0, 2, 2, 0}));
    QCOMPARE(row1, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// The clipboard's GIF is the file's bytes while the file is as it was read; once it is rewritten
// it is the frame shown, from the pixels held, not the new bytes (giflib reads it back).
void TestGifImage::copyIsTheFileWhileItIsTheOneShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.gif"));
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)};
    QVERIFY(giffixture::write(path, 4, 2, palette,
                              {giffixture::solid({0, 0, 4, 2}, 1), giffixture::solid({1, 0, 2, 1}, 2)}, 0));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    gif->setFrameIndex(1);
    QCOMPARE(gif->data(), bytes);
    // Rewritten in place, one frame fewer and another colour.
    QVERIFY(giffixture::write(path, 4, 2, palette, {giffixture::solid({0, 0, 4, 2}, 2, 1, -1, 77)}, 0));
    const codec::Bitmap frame = gif->currentFrameBitmap();
    const std::vector<std::uint8_t> held(frame.row(0), frame.row(0) + 4);
    QCOMPARE(held, (std::vector<std::uint8_t>{0, 2, 2, 0}));
    const QByteArray copy = gif->data();
    QVERIFY(copy.startsWith("GIF89a"));
    const QString copied = dir.filePath(QStringLiteral("copied.gif"));
    QFile out(copied);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(copy);
    out.close();
    int err = 0;
    GifFileType* read = DGifOpenFileName(QFile::encodeName(copied).constData(), &err);
    QVERIFY(read);
    const bool slurped = DGifSlurp(read) == GIF_OK;
    const bool shape = slurped && read->ImageCount == 1 && read->SWidth == 4 && read->SHeight == 2;
    std::vector<std::uint8_t> rows;
    if (shape)
        rows.assign(read->SavedImages[0].RasterBits, read->SavedImages[0].RasterBits + 8);
    DGifCloseFile(read, &err);
    QVERIFY(shape);
    QCOMPARE(rows, (std::vector<std::uint8_t>{0, 2, 2, 0, 0, 0, 0, 0}));
}

// ---- the file information record

void TestGifImage::fileInfoRecord()
{
    TImageFileInfo info;
    QVERIFY(info.IsEmpty());
    QCOMPARE(info.Bits, 0);
    info.FileName = QStringLiteral("/a/b.png");
    info.Kind = ikPng;
    info.Bits = 24;
    info.Description = QStringLiteral("d");
    info.FormatName = QStringLiteral("PNG");
    info.PageCount = 3;
    info.PageNumber = 2;
    QVERIFY(!info.IsEmpty());
    info.Clear();
    QVERIFY(info.IsEmpty());
    QVERIFY(info.FileName.isEmpty() && info.Description.isEmpty() && info.FormatName.isEmpty());
    QCOMPARE(info.Bits, 0);
    QCOMPARE(info.PageCount, 3); // the page facts survive a Clear
}

void TestGifImage::fileInfoColorsAndExtension_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("colors");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::newRow("none") << 0 << qint64(0) << ""
                          << "";
    QTest::newRow("negative") << -4 << qint64(0) << "/x/noext"
                              << "";
    QTest::newRow("1 bit") << 1 << qint64(2) << "/x/a.gif"
                           << "GIF";
    QTest::newRow("8 bits") << 8 << qint64(256) << "/x/a.Jpeg"
                            << "JPEG";
    QTest::newRow("24 bits") << 24 << qint64(16777216) << "/x/a.b.tif"
                             << "TIF";
    QTest::newRow("32 bits") << 32 << qint64(4294967296) << "/x.y/README"
                             << "";
}

void TestGifImage::fileInfoColorsAndExtension()
{
    QFETCH(int, bits);
    QFETCH(qint64, colors);
    QFETCH(QString, file);
    QFETCH(QString, extension);
    TImageFileInfo info;
    info.Bits = bits;
    info.FileName = file;
    QCOMPARE(info.Colors(), colors);
    QCOMPARE(info.ExtensionText(), extension);
}

QTEST_GUILESS_MAIN(TestGifImage)
#include "tst_gif_image.moc"
