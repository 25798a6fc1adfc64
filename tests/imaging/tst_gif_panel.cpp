// The animated GIF panel on the offscreen platform: the timer and its delays, frame index
// rules, Loop, switching the animation off, and the pixels it paints.
#include "imaging/GifImage.h"
#include "imaging/GifPanel.h"

#include "GifFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QGuiApplication>
#include <QThread>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>

using namespace imaging;

namespace {

const QList<QRgb> kPalette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

// n full frames of 20x10, frame i filled with index i % 5.
std::vector<giffixture::Frame> fullFrames(int n, int delayCs)
{
    std::vector<giffixture::Frame> out;
    for (int i = 0; i < n; ++i)
        out.push_back(giffixture::solid({0, 0, 20, 10}, static_cast<GifPixelType>(i % 5), 1, -1, delayCs));
    return out;
}

// Writes head to a named pipe at once and the rest when let go (after 10 s at the latest, so that
// a reader that never shows the head cannot hang the test); waits for the writer when it goes.
class PipeFeed {
public:
    PipeFeed(const QString& fifo, QByteArray head, QByteArray rest)
        : writer_([this, fifo, head = std::move(head), rest = std::move(rest), go = go_.get_future()] {
              QFile out(fifo);
              if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                  return;
              out.write(head);
              go.wait_for(std::chrono::seconds(10));
              out.write(rest);
          })
    {
    }
    ~PipeFeed()
    {
        letGo();
        writer_.join();
    }
    void letGo()
    {
        if (!let_)
            go_.set_value();
        let_ = true;
    }

private:
    std::promise<void> go_;
    bool let_ = false;
    std::thread writer_;
};

} // namespace

class TestGifPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneFrameNeverTicks();
    void firstFrameShowsBeforeTheFileIsRead();
    void scanEndingInTheNextFramesFirstBytesIsTold();
    void aTickPaintsWhatTheFrameChanges();
    void zeroDelayAsksTheShortestInterval();
    void loopOffEndsOnFrameZero();
    void lateFrameKeepsItsWholeDelay();
    void slowDecodeShowsTheFrameLateWithItsWholeDelay();
    void playingDecodesNoFrameOnTheWindowThread();
    void stoppedPlayerLeavesItsCheckpoints();
    void frameIndexOutOfRangeIsIgnored_data();
    void frameIndexOutOfRangeIsIgnored();
    void animateOffReturnsToTheImagesOwnFrame();
    void hiddenPanelDoesNotAdvance();
    void ticksKeepTheScrollPositionFrameIndexResetsIt();
    void imageFrameSteppingMovesTheImagesOwnIndex();
    void transparentPixelsShowThePanelColour();
    void restoreToBackgroundShowsThePanelColour();
    void oneBitTransparentFrameShowsThePanelColour();
    void otherPicturesLeaveTheTimerIdle();

private:
    std::unique_ptr<GifImage> make(const std::vector<giffixture::Frame>& frames, int w = 20, int h = 10);
    bool headAndWhole(const std::vector<giffixture::Frame>& frames, QByteArray& head, QByteArray& whole);
    void show(const std::vector<giffixture::Frame>& frames, int w = 20, int h = 10);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TgImagePanel> panel_;
    int files_ = 0;
};

void TestGifPanel::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    panel_ = std::make_unique<TgImagePanel>();
    panel_->resize(60, 40);
    panel_->SetColor(QColor(10, 200, 30));
}

void TestGifPanel::cleanup()
{
    panel_.reset();
    dir_.reset();
}

std::unique_ptr<GifImage> TestGifPanel::make(const std::vector<giffixture::Frame>& frames, int w, int h)
{
    const QString path = dir_->filePath(QStringLiteral("f%1.gif").arg(files_++));
    if (!giffixture::write(path, w, h, kPalette, frames))
        return nullptr;
    return GifImage::load(path);
}

// The bytes of a 20x10 GIF of frames, and its start up to the end of frame 0 (no trailer).
bool TestGifPanel::headAndWhole(const std::vector<giffixture::Frame>& frames, QByteArray& head, QByteArray& whole)
{
    const QString onePath = dir_->filePath(QStringLiteral("one.gif"));
    const QString allPath = dir_->filePath(QStringLiteral("all.gif"));
    QFile one(onePath), all(allPath);
    if (!giffixture::write(onePath, 20, 10, kPalette, {frames[0]}) ||
        !giffixture::write(allPath, 20, 10, kPalette, frames) || !one.open(QIODevice::ReadOnly) ||
        !all.open(QIODevice::ReadOnly))
        return false;
    head = one.readAll().chopped(1);
    whole = all.readAll();
    return whole.startsWith(head);
}

void TestGifPanel::show(const std::vector<giffixture::Frame>& frames, int w, int h)
{
    auto gif = make(frames, w, h);
    QVERIFY(gif);
    panel_->Picture().setGraphic(std::move(gif));
    panel_->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
}

// Through a pipe the rest of the file comes only when the writer sends it: the first frame is on
// the panel before that, and the later frames are counted and drawn once they have come.
void TestGifPanel::firstFrameShowsBeforeTheFileIsRead()
{
    const std::vector<giffixture::Frame> frames = {giffixture::solid({0, 0, 20, 10}, 1),
                                                   giffixture::solid({0, 0, 20, 10}, 2),
                                                   giffixture::solid({0, 0, 20, 10}, 3)};
    QByteArray head, whole;
    QVERIFY(headAndWhole(frames, head, whole));
    QVERIFY(whole.startsWith(head));

    const QString fifo = dir_->filePath(QStringLiteral("pipe.gif"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PipeFeed feed(fifo, head, whole.mid(head.size()));

    QString error;
    auto gif = GifImage::load(fifo, &error, true);
    QVERIFY2(gif, qPrintable(error));
    QCOMPARE(gif->frameCount(), 1);
    QVERIFY(gif->scanning());
    QSignalSpy counted(panel_.get(), &TgImagePanel::OnFrameCountChanged);
    panel_->Picture().setGraphic(std::move(gif));
    panel_->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    QCOMPARE(panel_->grab().toImage().pixelColor(5, 5), QColor(255, 0, 0));
    QVERIFY(panel_->GifPicture()->scanning()); // the writer still holds the rest
    feed.letGo();

    // Taking the whole list on a question, before the news comes, still leaves the news to come.
    QTRY_VERIFY(!panel_->GifPicture()->scanning());
    QTRY_COMPARE(counted.count(), 1);
    QCOMPARE(panel_->GifPicture()->frameCount(), 3);
    QTRY_VERIFY(panel_->TimerInterval() > 0); // plays on now that it has more frames
    QVERIFY(!panel_->GifPicture()->truncated());
    QCOMPARE(panel_->FrameImage(2).pixelColor(5, 5), QColor(0, 0, 255)); // read from the kept bytes
    QCOMPARE(panel_->GifPicture()->data(), whole);
}

// A long file read through a pipe that ends one byte into frame 1's data: its later scan finds
// no further frame but that the file is cut short, and the panel says so.
void TestGifPanel::scanEndingInTheNextFramesFirstBytesIsTold()
{
    const std::vector<giffixture::Frame> frames = {giffixture::solid({0, 0, 20, 10}, 1),
                                                   giffixture::solid({0, 0, 20, 10}, 2)};
    QByteArray head, whole;
    QVERIFY(headAndWhole(frames, head, whole));
    const qsizetype separator = whole.indexOf(char(0x2C), head.size()); // frame 1, after its control
    QVERIFY(separator > 0);
    const QString fifo = dir_->filePath(QStringLiteral("cut.gif"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PipeFeed feed(fifo, head, whole.mid(head.size(), separator + 10 + 2 - head.size())); // code size, one byte
    auto gif = GifImage::load(fifo, nullptr, true);
    QVERIFY(gif);
    QVERIFY(gif->scanning());
    QSignalSpy told(panel_.get(), &TgImagePanel::OnFrameCountChanged);
    panel_->Picture().setGraphic(std::move(gif));
    feed.letGo();
    QTRY_VERIFY(!panel_->GifPicture()->scanning());
    QTRY_COMPARE(told.count(), 1);
    QCOMPARE(panel_->GifPicture()->frameCount(), 1);
    QVERIFY(panel_->GifPicture()->truncated());
}

namespace {
// Keeps the areas the panel is asked to paint.
struct PaintAreas : QObject {
    QList<QRect> areas;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            areas.append(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};
} // namespace

// A tick paints the frame's rectangle and the one the frame before cleared, not the panel; a
// new pass starts from a cleared screen and paints all of it.
void TestGifPanel::aTickPaintsWhatTheFrameChanges()
{
    show({giffixture::solid({0, 0, 20, 10}, 1), giffixture::solid({2, 2, 4, 3}, 2, 2),
          giffixture::solid({10, 5, 3, 3}, 3)});
    QTRY_VERIFY(!panel_->grab().isNull());
    PaintAreas paints;
    panel_->installEventFilter(&paints);
    const QRect shown = panel_->ShownRect();
    QCOMPARE(shown.size(), QSize(20, 10)); // 1:1
    // A tick paints at once, or the moment the player has made its frame.
    const auto tick = [&] {
        paints.areas.clear();
        QMetaObject::invokeMethod(panel_.get(), "TimerTimer");
        if (paints.areas.empty())
            (void)QTest::qWaitFor([&] { return !paints.areas.empty(); }, 2000);
        return paints.areas.size() == 1 ? paints.areas.front() : QRect();
    };
    panel_->SetAnimate(true);
    QApplication::processEvents(); // the paint of the whole panel that starting asks for
    panel_->repaint();
    const QRect first = tick();
    QCOMPARE(first, QRect(2, 2, 4, 3).translated(shown.topLeft()).adjusted(-1, -1, 1, 1));
    QCOMPARE(panel_->grab().toImage().pixelColor(shown.topLeft() + QPoint(3, 3)), QColor(0, 255, 0));
    const QRect second = tick(); // frame 1 cleared its rectangle
    QCOMPARE(second, (QRect(2, 2, 4, 3) | QRect(10, 5, 3, 3)).translated(shown.topLeft()).adjusted(-1, -1, 1, 1));
    QCOMPARE(tick(), panel_->rect());
}

void TestGifPanel::oneFrameNeverTicks()
{
    show(fullFrames(1, 5));
    QSignalSpy frames(panel_.get(), &TgImagePanel::OnFrameChanged);
    QSignalSpy started(panel_.get(), &TgImagePanel::OnStart);
    panel_->SetAnimate(true);
    QCOMPARE(started.count(), 1);
    QVERIFY(panel_->Animate());
    QCOMPARE(panel_->TimerInterval(), 0);
    QVERIFY(!frames.wait(150));
    QCOMPARE(panel_->FrameIndex(), 0);
}

void TestGifPanel::zeroDelayAsksTheShortestInterval()
{
    show(fullFrames(3, 0));
    QCOMPARE(panel_->FrameDelay(), 1);
    panel_->SetFrameIndex(1);
    QCOMPARE(panel_->TimerInterval(), 1);
}

void TestGifPanel::loopOffEndsOnFrameZero()
{
    show(fullFrames(5, 2));
    panel_->SetLoop(false);
    QList<int> seen;
    connect(panel_.get(), &TgImagePanel::OnFrameChanged, this, [&] { seen.append(panel_->FrameIndex()); });
    QSignalSpy stopped(panel_.get(), &TgImagePanel::OnStop);
    panel_->SetAnimate(true);
    QCOMPARE(panel_->TimerInterval(), 20);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 3000);
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 0}));
    QVERIFY(!panel_->Animate());
    QCOMPARE(panel_->FrameIndex(), 0);
    QVERIFY(!stopped.wait(100)); // and it stays stopped
    QCOMPARE(seen.size(), 5);
}

// A frame that takes 60 ms of its 100 to appear (a slow decode) is still shown, the next one
// follows a whole delay after it rather than on the old schedule, and none is skipped.
void TestGifPanel::lateFrameKeepsItsWholeDelay()
{
    show(fullFrames(6, 10));
    QElapsedTimer clock;
    clock.start();
    QList<int> seen;
    QList<qint64> at;
    qint64 lateShown = -1;
    connect(panel_.get(), &TgImagePanel::OnFrameChanged, this, [&] {
        seen.append(panel_->FrameIndex());
        at.append(clock.elapsed());
        if (panel_->FrameIndex() == 2) {
            QThread::msleep(60);
            lateShown = clock.elapsed();
        }
    });
    panel_->SetAnimate(true);
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 4, 3000);
    panel_->SetAnimate(false);
    QCOMPARE(seen.mid(0, 4), (QList<int>{1, 2, 3, 4}));
    QVERIFY(panel_->LateFrames() >= 1);
    QVERIFY2(at[2] - lateShown >= 95,
             qPrintable(QStringLiteral("frame 3 came %1 ms after the late frame 2").arg(at[2] - lateShown)));
}

// Frame 2 is a 3000x3000 frame of 8-bit noise over a 20x10 screen: decoding it on the player's
// worker takes several times the 10 ms frame 1 shows, so it comes late. It is shown the moment
// it is made, not skipped, and frame 3 still follows it by its whole 100 ms.
void TestGifPanel::slowDecodeShowsTheFrameLateWithItsWholeDelay()
{
    std::vector<giffixture::Frame> frames = fullFrames(5, 10);
    frames[1].delayCs = 1;
    giffixture::Frame& slow = frames[2];
    slow.rect = QRect(0, 0, 3000, 3000);
    slow.indices.resize(std::size_t(3000) * 3000);
    std::uint32_t seed = 12345;
    for (auto& px : slow.indices) {
        seed = seed * 1664525u + 1013904223u;
        px = static_cast<GifPixelType>(seed >> 24);
    }
    QList<QRgb> palette = kPalette;
    while (palette.size() < 256)
        palette.append(qRgb(palette.size(), 0, 0));
    const QString path = dir_->filePath(QStringLiteral("slow.gif"));
    QVERIFY(giffixture::write(path, 20, 10, palette, frames));
    panel_->Picture().setGraphic(GifImage::load(path));
    panel_->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    QElapsedTimer clock;
    clock.start();
    QList<int> seen;
    QList<qint64> at;
    QList<QColor> shown;
    connect(panel_.get(), &TgImagePanel::OnFrameChanged, this, [&] {
        seen.append(panel_->FrameIndex());
        at.append(clock.elapsed());
    });
    panel_->SetAnimate(true);
    QVERIFY(panel_->PlaysAhead());
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 5000);
    panel_->SetAnimate(false);
    QCOMPARE(seen.mid(0, 3), (QList<int>{1, 2, 3}));
    QVERIFY(panel_->LateFrames() >= 1);
    QVERIFY2(at[1] - at[0] > 15, qPrintable(QStringLiteral("frame 2 came %1 ms after frame 1").arg(at[1] - at[0])));
    QVERIFY2(at[2] - at[1] >= 95,
             qPrintable(QStringLiteral("frame 3 came %1 ms after the late frame 2").arg(at[2] - at[1])));
}

// While it plays, every frame after the first is decoded on the player's worker: none on the
// window's thread, also when the frame index jumps; and each frame painted is the right one.
void TestGifPanel::playingDecodesNoFrameOnTheWindowThread()
{
    show(fullFrames(7, 1));
    auto next = make(fullFrames(7, 100)); // read now: its first frame is decoded as it is read
    QVERIFY(next);
    QCOMPARE(panel_->grab().toImage().pixelColor(5, 5), QColor(kPalette[0]));
    const int decodedHere = GifImage::framesDecodedHere();
    QList<int> wrong;
    int ticks = 0;
    connect(panel_.get(), &TgImagePanel::OnFrameChanged, this, [&] { ++ticks; });
    const auto paints = [&](int n) { return panel_->grab().toImage().pixelColor(5, 5) == QColor(kPalette[n % 5]); };
    panel_->SetAnimate(true);
    QVERIFY(panel_->PlaysAhead());
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 16, 5000); // two passes and more
    if (!paints(panel_->FrameIndex()))
        wrong << panel_->FrameIndex();
    // Another picture while it plays, with frames of a second, jumped through and stepped back
    // as FrameIndex takes them.
    panel_->Picture().setGraphic(std::move(next));
    QVERIFY(panel_->PlaysAhead());
    for (int n : {5, 2, 1, 6, 3, 4}) {
        panel_->SetFrameIndex(n);
        if (!paints(n))
            wrong << n;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("wrong frames painted: %1").arg(wrong.size())));
    QCOMPARE(GifImage::framesDecodedHere(), decodedHere);
}

// The composer goes to the player and comes back with what it composed: after a pass, a step
// far back starts from a checkpoint, not from the first frame. Each frame keeps what is under
// its transparent half, so every frame depends on all before it.
void TestGifPanel::stoppedPlayerLeavesItsCheckpoints()
{
    std::vector<giffixture::Frame> frames;
    for (int i = 0; i < 40; ++i) {
        giffixture::Frame f = giffixture::solid({0, 0, 20, 10}, static_cast<GifPixelType>(1 + i % 4), 1, 0, 1);
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 10; ++y)
                if ((x + i) % 3 == 0)
                    f.indices[std::size_t(y) * 20 + x] = 0; // transparent: the frames before show
        frames.push_back(std::move(f));
    }
    show(frames);
    int ticks = 0;
    connect(panel_.get(), &TgImagePanel::OnFrameChanged, this, [&] { ++ticks; });
    panel_->SetAnimate(true);
    QVERIFY(!panel_->Composer());
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 39, 5000);
    panel_->SetAnimate(false);
    QVERIFY(panel_->Composer());
    QVERIFY(!panel_->FrameImage(33).isNull());
    QVERIFY2(panel_->Composer()->framesDrawn() <= GifComposer::kCheckpointEvery + 1,
             qPrintable(QStringLiteral("%1 frames drawn").arg(panel_->Composer()->framesDrawn())));
}

void TestGifPanel::frameIndexOutOfRangeIsIgnored_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("the frame count") << 4 << false;
    QTest::newRow("the current frame") << 0 << false;
    QTest::newRow("the last frame") << 3 << true;
}

void TestGifPanel::frameIndexOutOfRangeIsIgnored()
{
    QFETCH(int, value);
    QFETCH(bool, accepted);
    std::vector<giffixture::Frame> frames = fullFrames(4, 3);
    frames[3].delayCs = 7;
    show(frames);
    QSignalSpy changed(panel_.get(), &TgImagePanel::OnFrameChanged);
    panel_->SetFrameIndex(value);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(panel_->FrameIndex(), accepted ? value : 0);
    QCOMPARE(panel_->TimerInterval(), accepted ? 70 : 30);
}

void TestGifPanel::animateOffReturnsToTheImagesOwnFrame()
{
    show(fullFrames(5, 1));
    panel_->SetFrameIndex(3);
    QCOMPARE(panel_->FrameIndex(), 3);
    QCOMPARE(panel_->grab().toImage().pixelColor(5, 5), QColor(0, 0, 255));
    panel_->SetAnimate(true);
    QSignalSpy stopped(panel_.get(), &TgImagePanel::OnStop);
    panel_->SetAnimate(false);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(panel_->FrameIndex(), 0);
    QCOMPARE(panel_->TimerInterval(), 10);
    QCOMPARE(panel_->grab().toImage().pixelColor(5, 5), QColor(0, 0, 0));
    panel_->SetAnimate(false); // the same value again does nothing
    QCOMPARE(stopped.count(), 1);
}

void TestGifPanel::hiddenPanelDoesNotAdvance()
{
    show(fullFrames(3, 1));
    panel_->hide();
    QSignalSpy changed(panel_.get(), &TgImagePanel::OnFrameChanged);
    panel_->SetAnimate(true);
    QVERIFY(!changed.wait(100));
    panel_->show();
    QVERIFY(changed.wait(1000));
}

void TestGifPanel::ticksKeepTheScrollPositionFrameIndexResetsIt()
{
    std::vector<giffixture::Frame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(giffixture::solid({0, 0, 200, 120}, static_cast<GifPixelType>(i + 1), 1, -1, 2));
    show(frames, 200, 120);
    panel_->HorzScrollBar().SetPosition(30);
    QCOMPARE(panel_->HorzScrollBar().Position(), 30);
    QSignalSpy changed(panel_.get(), &TgImagePanel::OnFrameChanged);
    panel_->SetAnimate(true);
    QVERIFY(changed.wait(1000));
    QCOMPARE(panel_->HorzScrollBar().Position(), 30);
    panel_->SetAnimate(false); // runs PictureChanged: back to the top left corner
    QCOMPARE(panel_->HorzScrollBar().Position(), 0);
    panel_->HorzScrollBar().SetPosition(30);
    panel_->SetFrameIndex(2);
    QCOMPARE(panel_->HorzScrollBar().Position(), 0);
}

void TestGifPanel::imageFrameSteppingMovesTheImagesOwnIndex()
{
    show(fullFrames(3, 5));
    auto* gif = panel_->GifPicture();
    QVERIFY(gif);
    QVERIFY(!panel_->CanStepImageFrame(-1));
    QSignalSpy change(panel_.get(), &TgImagePanel::OnChange);
    QVERIFY(panel_->StepImageFrame(+1));
    QCOMPARE(gif->frameIndex(), 1);
    QCOMPARE(panel_->FrameIndex(), 1); // PictureChanged took the image's own index
    QCOMPARE(change.count(), 1);
    QVERIFY(panel_->StepImageFrame(+1));
    QVERIFY(!panel_->CanStepImageFrame(+1));
    QVERIFY(!panel_->StepImageFrame(+1));
    QCOMPARE(gif->frameIndex(), 2);
    QCOMPARE(panel_->grab().toImage().pixelColor(5, 5), QColor(0, 255, 0));
}

void TestGifPanel::transparentPixelsShowThePanelColour()
{
    giffixture::Frame f = giffixture::solid({0, 0, 20, 10}, 1, 1, 4);
    for (int x = 0; x < 10; ++x)
        f.indices[static_cast<std::size_t>(x)] = 4; // the top row's left half is transparent
    show({f, giffixture::solid({15, 5, 5, 5}, 2)});
    QImage shot = panel_->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 0), panel_->Color());
    QCOMPARE(shot.pixelColor(12, 0), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(30, 5), panel_->Color()); // the band right of the picture
    panel_->SetGifTransparent(false);
    shot = panel_->grab().toImage();
    QCOMPARE(shot.pixelColor(2, 0), QColor(255, 255, 0)); // the transparent index's own colour
}

void TestGifPanel::restoreToBackgroundShowsThePanelColour()
{
    // Frame 0 sets the transparent colour the background takes; frame 1 erases its rectangle.
    giffixture::Frame first = giffixture::solid({0, 0, 20, 10}, 1, 1, 4);
    show({first, giffixture::solid({0, 0, 5, 5}, 3, 2), giffixture::solid({10, 0, 2, 2}, 2)});
    panel_->SetFrameIndex(1);
    QCOMPARE(panel_->grab().toImage().pixelColor(1, 1), QColor(0, 0, 255));
    panel_->SetFrameIndex(2);
    const QImage shot = panel_->grab().toImage();
    QCOMPARE(shot.pixelColor(1, 1), panel_->Color());
    QCOMPARE(shot.pixelColor(10, 0), QColor(0, 255, 0));
    QCOMPARE(shot.pixelColor(8, 8), QColor(255, 0, 0));
}

// A two-colour picture is 1 bit deep; its transparent index must still be left out.
void TestGifPanel::oneBitTransparentFrameShowsThePanelColour()
{
    const QString path = dir_->filePath(QStringLiteral("mono.gif"));
    giffixture::Frame f = giffixture::solid({0, 0, 8, 8}, 1, 1, 0);
    for (int i = 0; i < 8; ++i)
        f.indices[static_cast<std::size_t>(i)] = 0; // top row transparent
    QVERIFY(giffixture::write(path, 8, 8, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {f}));
    auto gif = GifImage::load(path);
    QVERIFY(gif);
    QCOMPARE(gif->bitsPerPixel(), 1);
    panel_->Picture().setGraphic(std::move(gif));
    const QImage shot = panel_->grab().toImage();
    QCOMPARE(shot.pixelColor(3, 0), panel_->Color());
    QCOMPARE(shot.pixelColor(3, 4), QColor(255, 255, 255));
}

void TestGifPanel::otherPicturesLeaveTheTimerIdle()
{
    show(fullFrames(3, 5));
    panel_->SetAnimate(true);
    QCOMPARE(panel_->TimerInterval(), 50);
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    panel_->Picture().setGraphic(BitmapGraphic::fromImage(img));
    QCOMPARE(panel_->TimerInterval(), 0);
    QVERIFY(panel_->Animate()); // still switched on, for the next GIF
    QVERIFY(!panel_->GifPicture());
    QCOMPARE(panel_->FrameDelay(), 0);
}

QTEST_MAIN(TestGifPanel)
#include "tst_gif_panel.moc"
