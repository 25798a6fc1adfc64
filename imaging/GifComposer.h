#pragma once
// Composes frame n of an animation as the panel shows it: the background colour the source
// names, then the frames before n, each after its predecessors' disposal. Frames are decoded
// only when needed and held only in a short window ahead of the one shown; the composed canvas
// is kept, so playing on applies one disposal and draws one frame. Going back or jumping starts
// from the nearest composed checkpoint (one every few frames, within a memory budget) or from
// the latest frame that starts afresh (after a full-screen restore to background, or one that
// covers the screen with opaque pixels), whichever is later.
#include "imaging/AnimationSource.h"

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <map>
#include <memory>
#include <vector>

namespace imaging {

class GifImage;

class GifComposer {
public:
    struct Options {
        bool gifTransparent = true;    // leave out each frame's transparent colour
        QRgb windowColor = 0xFFFFFFFF; // the system's window colour, the last background choice
        // What shows where the background is left out: transparent (0), or an opaque colour
        // the frames of a source without alpha of its own are then composed on, as if laid on
        // it afterwards.
        QRgb under = 0;
    };

    // A checkpoint every this many frames: a step back then composes at most this many frames,
    // some 10 ms for 800x600 frames (bench/gif_play.sh).
    static constexpr int kCheckpointEvery = 10;
    // Checkpoints of one animation never hold more than this; longer or larger animations space
    // them wider (at first as if each took a byte a pixel, wider again when they do not fit).
    static constexpr std::size_t kCheckpointBudget = 64u * 1024 * 1024;
    // Frames decoded ahead of the one shown.
    static constexpr int kFramesAhead = 2;

    static QRgb backgroundColor(const GifImage& image, QRgb windowColor, bool* keyed = nullptr);

    // Frame min(n, count - 1) on a canvas of the logical screen (ARGB32 premultiplied). Where
    // the background shows, the canvas is transparent when the background is keyed and
    // gifTransparent is on, and the background colour otherwise, so an opaque pixel that happens
    // to match the transparent colour stays visible.
    const QImage& compose(const AnimationSource& source, int n, const Options& options);

    // Decodes the frames that follow the composed one (after the last comes frame 0) into the
    // window, so that the next compose() only draws; a source that offers decode tasks has them
    // run on the thread pool. With offThreadOnly, only those. Returns how many it decoded or
    // started.
    int decodeAhead(const AnimationSource& source, bool offThreadOnly = false);

    // What the last compose() used.
    QRgb background() const { return background_; }
    bool backgroundLeftOut() const { return leftOut_; }
    int composedFrame() const { return frame_; }
    // Frames drawn by the last compose(); 1 when it stepped on from the previous frame.
    int framesDrawn() const { return framesDrawn_; }
    // Frames the last compose() had to decode itself, not finding them in the window.
    int framesDecoded() const { return framesDecoded_; }

    // What is held: the checkpoints' spacing and number, the decoded frames, all bytes.
    int checkpointSpacing() const { return spacing_; }
    int checkpointCount() const { return static_cast<int>(checkpoints_.size()); }
    int framesHeld() const { return static_cast<int>(window_.size() + pending_.size()); }
    std::size_t heldBytes() const;

    void reset();

    // The canvas the last compose() made.
    const QImage& canvas() const { return canvas_; }
    // Takes canvas (the logical screen's size, the canvas's format) to compose on from now on,
    // leaving the one composed to whoever shares it: it must hold what the current one holds
    // wherever the next compose() reads it.
    void useCanvas(QImage canvas) { canvas_ = std::move(canvas); }
    // True when frame k and those after it never show what was on the canvas before k: the frame
    // before erased the whole screen, or frame k covers it with opaque pixels and keeps no copy
    // of what it covers. Playing on to it never reads the canvas as it was.
    bool startsAfresh(const AnimationSource& source, int k) const;

private:
    void restart(const AnimationSource& source);
    void walk(const AnimationSource& source, int from, int target);
    void disposeCurrent(const AnimationSource& source);
    void drawFrame(const AnimationSource& source, int k);
    std::shared_ptr<const DecodedFrame> frameAt(const AnimationSource& source, int k);
    void trimWindow(int count);
    void fillRect(const QRect& rect);

    const void* content_ = nullptr;
    int frame_ = -1;
    QRgb background_ = 0;
    QRgb fill_ = 0; // pixel value of the background on the canvas
    bool leftOut_ = false;
    bool gifTransparent_ = true;
    int framesDrawn_ = 0;
    int framesDecoded_ = 0;
    int spacing_ = kCheckpointEvery;
    QImage canvas_;
    QImage saved_; // the canvas under frame_ when it restores to previous
    QRect savedRect_;
    // A composed canvas kept compactly: its palette indices when it has 256 colours or fewer
    // (GIF frames mostly share one table), else its pixels.
    struct Checkpoint {
        std::vector<std::uint8_t> indices;
        std::vector<QRgb> colours;
        QImage pixels;
        std::size_t bytes() const
        {
            return indices.size() + colours.size() * sizeof(QRgb) + std::size_t(pixels.sizeInBytes());
        }
    };
    static Checkpoint keep(const QImage& canvas);
    void restore(const Checkpoint& checkpoint);
    void addCheckpoint(int k);

    std::map<int, Checkpoint> checkpoints_; // frame k -> the canvas just before frame k is drawn
    std::size_t checkpointBytes_ = 0;
    std::map<int, std::shared_ptr<const DecodedFrame>> window_;
    // Frames ahead being decoded off this thread; taken into window_ when needed.
    std::map<int, std::shared_future<std::shared_ptr<const DecodedFrame>>> pending_;
    struct AheadQueue : std::enable_shared_from_this<AheadQueue> {
        using Task = std::function<std::shared_ptr<const DecodedFrame>()>;
        void push(Task task, std::shared_ptr<std::promise<std::shared_ptr<const DecodedFrame>>> done);
        std::mutex mutex;
        std::deque<std::pair<Task, std::shared_ptr<std::promise<std::shared_ptr<const DecodedFrame>>>>> jobs;
        bool running = false;
    };
    std::shared_ptr<AheadQueue> ahead_ = std::make_shared<AheadQueue>();
};

} // namespace imaging
