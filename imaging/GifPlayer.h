#pragma once
// Plays an animation ahead of the panel's timer on a thread of its own: each frame is composed
// (its data decoded, the frames before it disposed of), laid on the panel's colour and scaled to
// the size it is shown at a couple of frames before it is due, so that a tick on the window's
// thread only copies the part that changed to the screen. While it plays, the player owns the
// composer, which keeps its checkpoints and frame window as it does on the window's thread.
#include "imaging/AnimationSource.h"
#include "imaging/GifComposer.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

// The canvas pixel under the centre of each made pixel: its column (xs) and row (ys), and the
// runs of made columns that take consecutive canvas columns (start, source start, length), so
// that a scale near 1 copies spans.
struct Sampling {
    std::vector<int> xs, ys;
    std::vector<std::array<int, 3>> runs;
    static Sampling of(QSize made, QSize canvas);
};

class GifPlayer {
public:
    // What the frames are made for; any change makes the frames ahead again.
    struct Setup {
        std::shared_ptr<const AnimationSource> source; // a copy the worker may read (AnimationSource::frozen)
        QSize size;                                    // device pixels the whole frame is shown at
        QRgb color = 0xFFFFFFFF;                       // opaque: shows where the frame is transparent
        bool gifTransparent = true;
        QRgb windowColor = 0xFFFFFFFF;
        bool operator==(const Setup& o) const
        {
            return source == o.source && size == o.size && color == o.color && gifTransparent == o.gifTransparent &&
                   windowColor == o.windowColor;
        }
    };
    // One frame ready to paint at the setup's size: opaque RGB32, or the composer's own opaque
    // canvas (premultiplied ARGB32, every pixel opaque) when it is shown as it is.
    struct Frame {
        int index = -1;
        std::uint64_t setup = 0; // the setup it was made for (setupSerial())
        QImage image;
    };
    // Frames made ahead of the one shown: the next is made while the one before shows, which
    // is its whole delay.
    static constexpr int kAhead = 1;
    // Past this many device pixels the frames are made at the animation's own size and the
    // paint scales them: four such frames held would be too much memory.
    static constexpr std::int64_t kMaxShownPixels = 3840LL * 2160;

    explicit GifPlayer(std::unique_ptr<GifComposer> composer);
    ~GifPlayer();
    GifPlayer(const GifPlayer&) = delete;
    GifPlayer& operator=(const GifPlayer&) = delete;

    // The size frames are made at for a picture of `screen` pixels shown at `shown` device pixels.
    static QSize madeSize(QSize screen, QSize shown);

    // Makes frames for setup from frame `from` on. The same setup with `from` already made, on
    // its way or last taken keeps what is there; anything else starts again at `from`.
    void play(Setup setup, int from);
    std::uint64_t setupSerial() const;
    // True when frame n is the next one made and waiting.
    bool ready(int n) const;
    // Frame n when it is made (the frames made before it are dropped), else null.
    std::shared_ptr<const Frame> take(int n);
    // Frame n, waited for: asked for first when it is not on its way.
    std::shared_ptr<const Frame> wait(int n);
    // Calls ready on the worker's thread once frame n is made (at once when it is), asking for
    // it when it is not on its way; one wish at a time, a later one replaces it.
    void whenReady(int n, std::function<void()> ready);
    // Stops the worker and gives the composer back, as the last frame made left it.
    std::unique_ptr<GifComposer> finish();
    // Asks the worker to stop after the frame it is making, without waiting; done() tells when
    // it has, and the player can then go without a wait.
    void cancel();
    bool done() const { return done_; }

private:
    void run();
    bool onItsWay(int n) const; // with the lock held
    void restartAt(int n);      // with the lock held
    std::shared_ptr<Frame> make(const Setup& setup, int k, std::uint64_t serial);

    mutable std::mutex mutex_;
    std::condition_variable wake_; // the worker: work or stop
    std::condition_variable made_; // waiters: a frame came
    Setup setup_;
    std::uint64_t serial_ = 0;
    int next_ = 0;    // the next frame the worker makes
    int making_ = -1; // the frame it is making now
    int taken_ = -1;  // the frame last taken
    std::deque<std::shared_ptr<const Frame>> queue_;
    int wishFor_ = -1;
    std::function<void()> wish_;
    bool stop_ = false;
    std::atomic<bool> done_{false};

    // The worker's own, untouched by other threads while it runs.
    std::unique_ptr<GifComposer> composer_;
    std::vector<std::shared_ptr<Frame>> pool_;            // frames to draw into again once nobody holds them
    std::vector<std::uint64_t> poolMade_;                 // which composition each one's pixels show
    std::deque<std::pair<std::uint64_t, QRect>> changes_; // composition -> canvas part changed since the one before
    std::uint64_t seq_ = 0;
    std::uint64_t poolSerial_ = 0;
    int lastComposed_ = -1;
    QSize madeSize_;
    Sampling sampling_;
    std::thread thread_;
};

// Lays the part `area` (canvas pixels) of a composed canvas on an opaque colour where the canvas
// is transparent (onColor), scaled by nearest neighbour to out's size as sampling says.
// Premultiplied pixels as the composer makes them.
void LayScaled(const QImage& canvas, QRect area, bool onColor, QRgb color, const Sampling& sampling, QImage& out);

} // namespace imaging
