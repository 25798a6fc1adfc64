#pragma once
// The scrolling panel with GIF display (and animated WebP and JPEG XL): composes the frame to show
// from the frames before it and plays multi-frame images on a timer driven by the frames' own
// delays. The composition is GifComposer's, run on the window's thread for a still frame and by
// a GifPlayer on a worker, ahead of the timer, while the animation plays; this class keeps the
// frame index, the timer and the events.
#include "imaging/GifComposer.h"
#include "imaging/GifPlayer.h"
#include "imaging/ImgPanel.h"

#include <QElapsedTimer>

class QTimer;

namespace imaging {

class GifImage;

class TgImagePanel : public TCustomSpecImagePanel {
    Q_OBJECT
public:
    explicit TgImagePanel(QWidget* parent = nullptr);
    ~TgImagePanel() override;

    bool Animate() const { return timerEnabled_; }
    void SetAnimate(bool value);
    int FrameIndex() const { return frameIndex_; }
    void SetFrameIndex(int value);
    bool Loop() const { return loop_; }
    void SetLoop(bool value) { loop_ = value; }
    bool GifTransparent() const { return gifTransparent_; }
    void SetGifTransparent(bool value);

    // The picture's GIF image, or null when the picture is something else.
    GifImage* GifPicture() const;
    // The picture as an animation (a GIF image, an animated WebP or JPEG XL), or null.
    AnimationSource* AnimationPicture() const;
    // Passes of a file that gives its loop count ended: the last frame rests until the picture
    // changes or the animation is switched on again.
    bool LoopsDone() const { return loopsDone_; }
    // For a GIF image: none while it is empty, else its palette; other pictures as the base.
    QList<QRgb> GetPalette() const;
    // The delay of FrameIndex in milliseconds (at least 1), or 0 for a single frame.
    int FrameDelay() const;
    // The interval the timer runs at; 0 while it is idle.
    int TimerInterval() const { return interval_; }
    // Frames shown later than their time (a slow decode or paint); each of them was still shown
    // and kept its full delay, the schedule moving on from the moment it appeared.
    int LateFrames() const { return lateFrames_; }
    // The most any frame was shown after its time, in milliseconds.
    int WorstLateness() const { return worstLate_; }
    // A frame counts as late past this many milliseconds.
    static constexpr int kLateMs = 5;
    // True while the frames to come are made on a worker ahead of the timer.
    bool PlaysAhead() const { return player_ != nullptr; }
    // The window's composer; null while the player holds it.
    const GifComposer* Composer() const { return composer_.get(); }

    // The main window's frame stepping with animation off: moves the animation's own frame by
    // delta when that frame exists. False when the picture is not a steppable animation.
    bool StepImageFrame(int delta);
    bool CanStepImageFrame(int delta) const;

    // Frame n composed and laid on Color as the panel shows it, at the logical screen's size;
    // null when the picture is not an animation or has no frame n.
    QImage FrameImage(int n);

signals:
    void OnChange();
    void OnFrameChanged();
    // The picture shown found more frames, or that it is cut short (a long GIF whose later frames
    // were scanned after its first paint).
    void OnFrameCountChanged();
    void OnStart();
    void OnStop();

protected:
    void PictureChanged() override;
    Graphic* AcquireDrawGraphic() override;
    void ReleaseDrawGraphic(Graphic* graphic) override;

private slots:
    void TimerTimer();

private:
    bool WantsPlayer(const AnimationSource& anim) const;
    GifPlayer::Setup PlayerSetup(const AnimationSource& anim);
    bool KeepPlayer(const AnimationSource& anim);
    std::shared_ptr<const GifPlayer::Frame> PlayedFrame(const AnimationSource& anim, int n);
    void StopPlayer(bool keepComposer = true);
    void FrameMade();
    QImage ComposeOnColor(int n);
    QRect ChangedArea(const AnimationSource& anim, int from, int n) const;
    void SetTimerInterval(int ms);
    void ApplyTimer();

    QTimer* timer_;
    bool timerEnabled_ = false;
    bool timerConnected_ = false;
    int interval_ = 0;
    QElapsedTimer clock_;
    qint64 due_ = 0; // when the running timer fires next, on clock_
    int lateFrames_ = 0;
    int worstLate_ = 0;
    int frameIndex_ = 0;
    int paintedFrame_ = -1; // the frame the last paint composed
    bool loop_ = true;
    const void* playing_ = nullptr; // the animation the passes are counted for
    int passes_ = 0;
    const void* counted_ = nullptr; // the picture whose frames were counted, and how many
    int frameCount_ = 0;
    bool countedCut_ = false; // and whether it was cut short
    bool loopsDone_ = false;
    bool gifTransparent_ = true;
    std::unique_ptr<GifComposer> composer_; // the window's, while no player holds it
    std::unique_ptr<GifPlayer> player_;
    std::vector<std::unique_ptr<GifPlayer>> retired_; // players of earlier pictures, finishing a frame
    std::shared_ptr<const GifPlayer::Frame> shown_;   // the played frame on screen
    bool waiting_ = false;                            // a tick waits for its frame to be made
    std::shared_ptr<const AnimationSource> frozen_;   // the player's copy of the picture, and what it copied
    const void* frozenId_ = nullptr;
    int frozenFrame_ = -1;
    bool frozenTransparent_ = false;
    std::unique_ptr<Graphic> drawGraphic_; // the composed frame on Color, for the current paint
    bool destroying_ = false;
};

} // namespace imaging
