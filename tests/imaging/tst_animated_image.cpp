// Animated WebP and JPEG XL through the animation panel: fixtures made here by img2webp and
// cjxl from frames drawn with ImageMagick, every frame held against ImageMagick's coalesced
// frames (of the WebP itself, or of the GIF a lossless JXL was made from), in play order and
// out of it, the file's delays and loop count, cut files, and the panel's timing and stepping.
#include "app/Prefetch.h"
#include "imaging/AnimatedImage.h"
#include "imaging/GifPanel.h"
#include "imaging/Pipeline.h"

#include "PlayFixture.h"

#include "../codec/Helpers.h"
#include "../codec/ToolFixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace imaging;
using testing::runTool;

namespace {

constexpr QRgb kPanel = 0xFF286478; // a panel colour no frame uses, to see the alpha laid on it

// Frame i of a small animation: a half-transparent bar that moves and an opaque disc that
// grows over a clear canvas, so that frames differ in rectangle, alpha and colour.
QStringList drawFrames(const QString& dir, int count, bool accumulate)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QString png = dir + QStringLiteral("/f%1.png").arg(i);
        QStringList args;
        if (accumulate && i > 0)
            args << out.last();
        else
            args << "-size"
                 << "64x48" << (accumulate ? "xc:rgb(20,30,200)" : "xc:none");
        args << "-fill" << QStringLiteral("rgba(255,0,0,0.5)") << "-draw"
             << QStringLiteral("rectangle %1,4 %2,30").arg(i * 10).arg(i * 10 + 20) << "-fill"
             << QStringLiteral("rgb(0,%1,200)").arg(i * 50 % 256) << "-draw"
             << QStringLiteral("circle %1,30 %2,34").arg(20 + i * 6).arg(24 + i * 7) << "PNG32:" + png;
        if (!runTool("convert", args))
            return {};
        out << png;
    }
    return out;
}

// ImageMagick's coalesced frames of file, each laid on the panel colour.
QList<QImage> magickFrames(const QString& file, const QString& dir)
{
    if (!runTool("convert", {file, "-coalesce", "PNG32:" + dir + "/ref_%d.png"}))
        return {};
    QList<QImage> out;
    for (int i = 0;; ++i) {
        QImage img(dir + QStringLiteral("/ref_%1.png").arg(i));
        if (img.isNull())
            break;
        out << testing::flatten(img, kPanel);
    }
    return out;
}

QImage composed(GifComposer& composer, const AnimationSource& source, int n)
{
    return ComposeAnimationFrame(composer, source, n, QColor(kPanel), true).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestAnimatedImage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void framesMatchTheReference_data();
    void framesMatchTheReference();
    void delaysAndLoopCount_data();
    void delaysAndLoopCount();
    void cutFilePlaysItsCompleteFrames_data();
    void cutFilePlaysItsCompleteFrames();
    void stillAndForeignFilesAreNotAnimations();
    void oversizedCanvasIsRefused();
    void savedFrameIsTheShownFrame();
    void panelPlaysTheFilesPassesThenRests();
    void panelStepsTheImagesOwnFrame();
    void memoryStaysWithinAWindow();
    void decodeAheadLeavesAnimationsToThePanel();

private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
};

void TestAnimatedImage::initTestCase()
{
    QVERIFY(dir_.isValid());
    QDir().mkpath(path("clear"));
    QDir().mkpath(path("solid"));
    const QStringList clear = drawFrames(path("clear"), 4, false);
    const QStringList solid = drawFrames(path("solid"), 5, true);
    QVERIFY(clear.size() == 4 && solid.size() == 5);
    // Dispose-to-background, no-blend sub-frames (img2webp's choice for frames with alpha).
    QVERIFY(runTool("img2webp", {"-loop", "3", "-lossless", "-d", "100", clear[0], "-d", "200", clear[1], "-d", "50",
                                 clear[2], "-d", "120", clear[3], "-o", path("clear.webp")}));
    QVERIFY(runTool("img2webp", {"-loop", "0", "-lossy", "-q", "70", "-d", "80", clear[0], clear[1], clear[2], clear[3],
                                 "-o", path("lossy.webp")}));
    // Blended sub-frames over what stays.
    QVERIFY(runTool("img2webp", {"-loop", "0", "-mixed", "-d", "70", solid[0], solid[1], solid[2], solid[3], solid[4],
                                 "-o", path("blend.webp")}));
    QVERIFY(runTool("convert", {"-dispose", "previous", "-delay", "10", clear[0], "-delay", "20", clear[1], "-delay",
                                "5", clear[2], "-delay", "12", clear[3], path("clear.gif")}));
    QVERIFY(runTool("convert", {"-delay", "7", solid[0], solid[1], solid[2], solid[3], solid[4], "-layers", "optimize",
                                path("solid.gif")}));
    QVERIFY(runTool("cjxl", {path("clear.gif"), path("clear.jxl"), "-d", "0"}));
    QVERIFY(runTool("cjxl", {path("solid.gif"), path("solid.jxl"), "-d", "0"}));
}

void TestAnimatedImage::framesMatchTheReference_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference"); // what ImageMagick coalesces
    QTest::addColumn<int>("tolerance");
    QTest::newRow("webp lossless, disposed sub-frames") << "clear.webp"
                                                        << "clear.webp" << 1;
    QTest::newRow("webp lossy with alpha") << "lossy.webp"
                                           << "lossy.webp" << 2;
    QTest::newRow("webp blended sub-frames") << "blend.webp"
                                             << "blend.webp" << 1;
    QTest::newRow("jxl from a restore-previous gif") << "clear.jxl"
                                                     << "clear.gif" << 1;
    QTest::newRow("jxl from an optimised gif") << "solid.jxl"
                                               << "solid.gif" << 1;
}

void TestAnimatedImage::framesMatchTheReference()
{
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(int, tolerance);
    QDir().mkpath(path("ref-" + file));
    const QList<QImage> refs = magickFrames(path(reference), path("ref-" + file));
    QVERIFY(refs.size() >= 4);
    QString error;
    auto anim = AnimatedImage::load(path(file), &error);
    QVERIFY2(anim, qPrintable(error));
    QCOMPARE(anim->frameCount(), refs.size());
    // In play order, then backwards and jumping, which start from checkpoints or the first frame.
    QList<int> order;
    for (int i = 0; i < refs.size(); ++i)
        order << i;
    for (int i = int(refs.size()) - 1; i >= 0; --i)
        order << i;
    order << 2 << 0 << int(refs.size()) - 1 << 1;
    // On the window's thread, and played on the player's worker as the panel plays it.
    GifComposer composer;
    playfixture::Played played(*anim, kPanel);
    for (int n : order) {
        for (const bool onWorker : {false, true}) {
            const QImage frame =
                onWorker ? played.frame(n).convertToFormat(QImage::Format_RGB32) : composed(composer, *anim, n);
            const int diff = testing::maxDifference(frame, refs[n]);
            QVERIFY2(
                diff >= 0 && diff <= tolerance,
                qPrintable(
                    QStringLiteral("frame %1 %2 differs by %3").arg(n).arg(onWorker ? "played" : "composed").arg(diff)));
        }
    }
}

void TestAnimatedImage::delaysAndLoopCount_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<int>("loops");
    QTest::newRow("webp") << "clear.webp" << QList<int>{100, 200, 50, 120} << 3;
    QTest::newRow("webp for ever") << "blend.webp" << QList<int>{70, 70, 70, 70, 70} << 0;
    QTest::newRow("jxl, ticks of the gif's hundredths") << "clear.jxl" << QList<int>{100, 200, 50, 120} << 0;
}

void TestAnimatedImage::delaysAndLoopCount()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, delays);
    QFETCH(int, loops);
    auto anim = AnimatedImage::load(path(file));
    QVERIFY(anim);
    QList<int> got;
    for (int i = 0; i < anim->frameCount(); ++i)
        got << anim->frameDelayMs(i);
    QCOMPARE(got, delays);
    QCOMPARE(anim->loopCount(), loops);
    QVERIFY(!anim->truncated());
}

void TestAnimatedImage::cutFilePlaysItsCompleteFrames_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("webp") << "blend.webp";
    QTest::newRow("jxl") << "solid.jxl";
}

void TestAnimatedImage::cutFilePlaysItsCompleteFrames()
{
    QFETCH(QString, file);
    auto whole = AnimatedImage::load(path(file));
    QVERIFY(whole);
    const qint64 size = QFileInfo(path(file)).size();
    int lastCount = 0;
    for (qint64 bytes : {size * 3 / 5, size - 3}) {
        const QString cut = testing::cutCopy(path(file), path(QStringLiteral("cut%1-").arg(bytes) + file), bytes);
        QString error;
        auto anim = AnimatedImage::load(cut, &error);
        QVERIFY2(anim, qPrintable(error));
        QVERIFY(anim->truncated());
        QVERIFY(anim->frameCount() >= 1 && anim->frameCount() < whole->frameCount());
        QVERIFY(anim->frameCount() >= lastCount);
        lastCount = anim->frameCount();
        GifComposer a, b;
        for (int n = 0; n < anim->frameCount(); ++n)
            QCOMPARE(testing::maxDifference(composed(a, *anim, n), composed(b, *whole, n)), 0);
    }
    // Too little for a first frame: an error, not an empty picture.
    const QString stub = testing::cutCopy(path(file), path("stub-" + file), 40);
    QString error;
    QVERIFY(!AnimatedImage::load(stub, &error));
    QVERIFY(!error.isEmpty());
}

void TestAnimatedImage::stillAndForeignFilesAreNotAnimations()
{
    QVERIFY(runTool("cwebp", {"-quiet", path("clear/f1.png"), "-o", path("still.webp")}));
    QVERIFY(runTool("cjxl", {path("clear/f1.png"), path("still.jxl")}));
    for (const char* name : {"still.webp", "still.jxl", "clear.gif"}) {
        QString error = "unset";
        QVERIFY2(!AnimatedImage::load(path(name), &error), name);
        QVERIFY2(error.isEmpty(), name); // left to the still reader, no error of its own
    }
    // Through the loader: the still one stays a bitmap, the animation is one.
    TLoadedPicture still, anim;
    QVERIFY(LoadPicture(path("still.webp"), {}, still).Ok());
    QCOMPARE(still.Picture->kind(), GraphicKind::Bitmap);
    QVERIFY(LoadPicture(path("clear.jxl"), {}, anim).Ok());
    QCOMPARE(anim.Picture->kind(), GraphicKind::Animation);
    QCOMPARE(anim.Info.Description, QStringLiteral("8-bit, alpha, 4 frames"));
}

// A canvas is composed in 32-bit pixels several times over: a hostile size is refused at load,
// before any of it is allocated (frames that fit a huge canvas are valid WebP).
void TestAnimatedImage::oversizedCanvasIsRefused()
{
    QFile in(path("clear.webp"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    QCOMPARE(bytes.mid(12, 4), QByteArray("VP8X"));
    for (int i = 0; i < 3; ++i) {
        bytes[24 + i] = char(((8000 - 1) >> (8 * i)) & 0xFF); // canvas width - 1
        bytes[27 + i] = char(((6000 - 1) >> (8 * i)) & 0xFF); // canvas height - 1
    }
    QFile out(path("huge.webp"));
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    QString error;
    QVERIFY(!AnimatedImage::load(path("huge.webp"), &error));
    QCOMPARE(error, QStringLiteral("The animation is too large"));
}

void TestAnimatedImage::savedFrameIsTheShownFrame()
{
    auto anim = AnimatedImage::load(path("blend.webp"));
    QVERIFY(anim);
    anim->setCurrentFrame(3);
    const QImage saved = testing::toImage(anim->currentFrameBitmap(kPanel));
    GifComposer composer;
    QCOMPARE(testing::maxDifference(saved, composed(composer, *anim, 3)), 0);
}

void TestAnimatedImage::panelPlaysTheFilesPassesThenRests()
{
    const QStringList frames = {path("clear/f0.png"), path("clear/f1.png"), path("clear/f2.png")};
    QVERIFY(runTool("img2webp", {"-loop", "2", "-lossless", "-d", "15", frames[0], frames[1], frames[2], "-o",
                                 path("twice.webp")}));
    TgImagePanel panel;
    panel.resize(80, 60);
    panel.Picture().setGraphic(AnimatedImage::load(path("twice.webp")));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QList<int> seen;
    connect(&panel, &TgImagePanel::OnFrameChanged, &panel, [&] { seen << panel.FrameIndex(); });
    panel.SetAnimate(true);
    QCOMPARE(panel.TimerInterval(), 15);
    QTRY_VERIFY_WITH_TIMEOUT(panel.LoopsDone(), 5000);
    QCOMPARE(seen, (QList<int>{1, 2, 0, 1, 2}));
    QCOMPARE(panel.FrameIndex(), 2);
    QVERIFY(panel.Animate()); // still on: the next picture plays
    QTest::qWait(60);
    QCOMPARE(seen.size(), 5);
    // Switching on again plays the passes again.
    panel.SetAnimate(false);
    panel.SetAnimate(true);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 10, 5000);
}

void TestAnimatedImage::panelStepsTheImagesOwnFrame()
{
    TgImagePanel panel;
    panel.resize(80, 60);
    panel.SetColor(QColor(kPanel));
    panel.Picture().setGraphic(AnimatedImage::load(path("clear.jxl")));
    QVERIFY(!panel.CanStepImageFrame(-1));
    QVERIFY(panel.StepImageFrame(1));
    QVERIFY(panel.StepImageFrame(1));
    QCOMPARE(panel.AnimationPicture()->currentFrame(), 2);
    QCOMPARE(panel.FrameIndex(), 2);
    QCOMPARE(panel.FrameDelay(), 50);
    QVERIFY(!panel.StepImageFrame(2));
    QDir().mkpath(path("ref-step"));
    const QList<QImage> refs = magickFrames(path("clear.gif"), path("ref-step"));
    QVERIFY(refs.size() == 4);
    QVERIFY(testing::maxDifference(panel.FrameImage(2).convertToFormat(QImage::Format_RGB32), refs[2]) <= 1);
}

void TestAnimatedImage::memoryStaysWithinAWindow()
{
    // 40 frames of 320x240: all of them composed would be 12 MB.
    QDir().mkpath(path("long"));
    QStringList args = {"-loop", "0", "-lossy", "-d", "40"};
    for (int i = 0; i < 40; ++i) {
        const QString png = path(QStringLiteral("long/%1.png").arg(i));
        QVERIFY(runTool("convert", {"-size", "320x240", "gradient:blue-yellow", "-fill", "red", "-draw",
                                    QStringLiteral("circle %1,120 %2,150").arg(i * 8).arg(i * 8 + 20), png}));
        args << png;
    }
    QVERIFY(runTool("img2webp", args << "-o" << path("long.webp")));
    auto anim = AnimatedImage::load(path("long.webp"));
    QVERIFY(anim);
    GifComposer composer;
    const std::size_t canvas = 320 * 240 * 4;
    for (int pass = 0; pass < 2; ++pass)
        for (int n = 0; n < anim->frameCount(); ++n) {
            composer.compose(*anim, n, {});
            composer.decodeAhead(*anim);
            QVERIFY(composer.framesHeld() <= GifComposer::kFramesAhead);
        }
    QVERIFY(composer.heldBytes() <= (std::size_t(composer.checkpointCount()) + 2) * canvas + 3 * canvas);
    QVERIFY(composer.heldBytes() < 40 * canvas / 2);
    // A step back starts from a checkpoint of thousands of colours, kept whole: the same frame.
    QVERIFY(composer.checkpointCount() > 0);
    GifComposer fresh;
    for (int n = 0; n <= 25; ++n)
        fresh.compose(*anim, n, {});
    QCOMPARE(composer.compose(*anim, 25, {}), fresh.compose(*anim, 25, {}));
    QVERIFY(composer.framesDrawn() < 25);
}

// The decode ahead makes still bitmaps; an animation it took would show as its first frame and
// never play, so it is left to the panel's load, which decodes frame 0 only.
void TestAnimatedImage::decodeAheadLeavesAnimationsToThePanel()
{
    QVERIFY(runTool("cwebp", {"-quiet", path("clear/f2.png"), "-o", path("ahead.webp")}));
    QVERIFY(app::TDecodeAhead::Decodable(path("ahead.webp")));
    for (const char* name : {"clear.webp", "blend.webp", "clear.jxl", "clear.gif"})
        QVERIFY2(!app::TDecodeAhead::Decodable(path(name)), name);
    TLoadedPicture loaded;
    for (const char* name : {"blend.webp", "solid.jxl"}) {
        QVERIFY(LoadPicture(path(name), {}, loaded).Ok());
        auto* anim = dynamic_cast<AnimatedImage*>(loaded.Picture.get());
        QVERIFY(anim);
        // The load decodes frame 0 (a JPEG XL scan also tries its last, to know it is whole).
        const int atLoad = anim->framesDecoded();
        QVERIFY2(atLoad == 1 || (atLoad == 2 && QByteArray(name).endsWith("jxl")), name);
        GifComposer composer;
        composer.compose(*anim, 0, {});
        QCOMPARE(anim->framesDecoded(), atLoad);
        composer.compose(*anim, 1, {});
        QCOMPARE(anim->framesDecoded(), atLoad + 1);
    }
}

QTEST_MAIN(TestAnimatedImage)
#include "tst_animated_image.moc"
