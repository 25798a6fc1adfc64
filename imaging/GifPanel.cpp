#include "imaging/GifPanel.h"

#include "imaging/GifImage.h"
#include "imaging/Pipeline.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <cmath>

namespace imaging {

namespace {

// The frame of one paint: a plain image drawn stretched into its rectangle.
class ComposedFrame : public Graphic {
public:
    // An opaque frame is drawn as plain RGB over the same pixels: a copy, not a blend, per paint.
    explicit ComposedFrame(QImage image, bool opaque = false) : image_(std::move(image))
    {
        if (opaque && image_.format() == QImage::Format_ARGB32_Premultiplied)
            view_ = QImage(image_.constBits(), image_.width(), image_.height(), image_.bytesPerLine(),
                           QImage::Format_RGB32);
    }
    GraphicKind kind() const override { return GraphicKind::Bitmap; }
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void draw(QPainter& painter, const QRectF& target) const override
    {
        painter.drawImage(target, view_.isNull() ? image_ : view_);
    }
    std::unique_ptr<Graphic> clone() const override { return std::make_unique<ComposedFrame>(image_.copy()); }

private:
    QImage image_; // holds the pixels view_ reads
    QImage view_;
};

// A frame the player made at the size it is shown: the exposed part is copied to the screen,
// nothing scaled or blended on the window's thread.
class PlayedFrame : public Graphic {
public:
    explicit PlayedFrame(std::shared_ptr<const GifPlayer::Frame> frame) : frame_(std::move(frame)) {}
    GraphicKind kind() const override { return GraphicKind::Bitmap; }
    int width() const override { return frame_->image.width(); }
    int height() const override { return frame_->image.height(); }
    void draw(QPainter& painter, const QRectF& target) const override
    {
        const QImage& image = frame_->image;
        const QRect rect = target.toAlignedRect();
        const qreal ratio = painter.device()->devicePixelRatioF();
        if (image.isNull() || rect.isEmpty())
            return;
        if (QSize(int(std::lround(rect.width() * ratio)), int(std::lround(rect.height() * ratio))) != image.size()) {
            painter.drawImage(target, image); // made at the animation's own size: too large to make scaled
            return;
        }
        const QRect exposed = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & rect : rect;
        if (exposed.isEmpty())
            return;
        const QRectF source(QPointF(exposed.topLeft() - rect.topLeft()) * ratio, QSizeF(exposed.size()) * ratio);
        // The composer's canvas is opaque here: copied as plain RGB over the same pixels.
        if (image.format() == QImage::Format_ARGB32_Premultiplied)
            painter.drawImage(
                QRectF(exposed),
                QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32),
                source);
        else
            painter.drawImage(QRectF(exposed), image, source);
    }
    std::unique_ptr<Graphic> clone() const override { return std::make_unique<ComposedFrame>(frame_->image.copy()); }

private:
    std::shared_ptr<const GifPlayer::Frame> frame_;
};

} // namespace

TgImagePanel::TgImagePanel(QWidget* parent)
    : TCustomSpecImagePanel(parent), timer_(new QTimer(this)), composer_(std::make_unique<GifComposer>())
{
    timer_->setTimerType(Qt::PreciseTimer); // frame delays are short and should not drift
    clock_.start();
}

TgImagePanel::~TgImagePanel()
{
    destroying_ = true;
    timer_->stop();
    StopPlayer();
    retired_.clear(); // waits for their frames
}

GifImage* TgImagePanel::GifPicture() const
{
    Graphic* g = Picture().graphic();
    return g && g->kind() == GraphicKind::Gif ? static_cast<GifImage*>(g) : nullptr;
}

AnimationSource* TgImagePanel::AnimationPicture() const
{
    Graphic* g = Picture().graphic();
    if (!g || (g->kind() != GraphicKind::Gif && g->kind() != GraphicKind::Animation))
        return nullptr;
    return dynamic_cast<AnimationSource*>(g);
}

QList<QRgb> TgImagePanel::GetPalette() const
{
    if (GifImage* gif = GifPicture())
        return gif->empty() ? QList<QRgb>() : gif->palette();
    return TCustomSpecImagePanel::GetPalette();
}

int TgImagePanel::FrameDelay() const
{
    AnimationSource* anim = AnimationPicture();
    if (!anim || anim->frameCount() <= 1 || frameIndex_ < 0 || frameIndex_ >= anim->frameCount())
        return 0;
    return std::max(1, anim->frameDelayMs(frameIndex_));
}

// The timer runs only while it is enabled and has an interval; 0 leaves it idle.
void TgImagePanel::SetTimerInterval(int ms)
{
    interval_ = ms;
    ApplyTimer();
}

// A running timer keeps its schedule when the interval stays: frames of one delay then play at
// exactly that rate instead of the delay plus the time of each paint.
void TgImagePanel::ApplyTimer()
{
    if (!timerEnabled_ || interval_ <= 0 || loopsDone_)
        timer_->stop();
    else if (!timer_->isActive() || timer_->interval() != interval_) {
        timer_->start(interval_);
        due_ = clock_.elapsed() + interval_;
    }
}

void TgImagePanel::SetAnimate(bool value)
{
    if (value == timerEnabled_)
        return;
    if (value) {
        if (!timerConnected_) {
            connect(timer_, &QTimer::timeout, this, &TgImagePanel::TimerTimer);
            timerConnected_ = true;
        }
        timerEnabled_ = true;
        passes_ = 0;
        loopsDone_ = false;
        ApplyTimer();
        // The frames after the one shown are made from now on, ahead of the first tick.
        if (AnimationSource* anim = AnimationPicture(); anim && WantsPlayer(*anim))
            KeepPlayer(*anim);
        emit OnStart();
    } else {
        timerEnabled_ = false;
        ApplyTimer();
        StopPlayer();
        disconnect(timer_, &QTimer::timeout, this, &TgImagePanel::TimerTimer);
        timerConnected_ = false;
        emit OnStop();
        PictureChanged();
    }
}

void TgImagePanel::SetFrameIndex(int value)
{
    AnimationSource* anim = AnimationPicture();
    if (!anim || value == frameIndex_ || value < 0 || value >= anim->frameCount())
        return;
    frameIndex_ = value;
    SetTimerInterval(FrameDelay());
    emit OnFrameChanged();
    TCustomSpecImagePanel::PictureChanged();
}

void TgImagePanel::SetGifTransparent(bool value)
{
    if (value == gifTransparent_)
        return;
    gifTransparent_ = value;
    PictureChanged();
}

bool TgImagePanel::CanStepImageFrame(int delta) const
{
    AnimationSource* anim = AnimationPicture();
    if (!anim)
        return false;
    const int next = anim->currentFrame() + delta;
    return next >= 0 && next < anim->frameCount();
}

bool TgImagePanel::StepImageFrame(int delta)
{
    if (!CanStepImageFrame(delta))
        return false;
    AnimationSource* anim = AnimationPicture();
    anim->setCurrentFrame(anim->currentFrame() + delta); // the holder hears it and PictureChanged runs
    return true;
}

void TgImagePanel::PictureChanged()
{
    if (destroying_ || Destroying())
        return;
    paintedFrame_ = -1; // the next tick paints all of it
    AnimationSource* anim = AnimationPicture();
    if (player_ && (!anim || anim->animationId() != frozenId_))
        StopPlayer(false); // its frames and composition are of no use to the new picture
    if (anim) {
        if (anim->animationId() != playing_) {
            playing_ = anim->animationId();
            passes_ = 0;
            loopsDone_ = false;
        }
        frameIndex_ = anim->currentFrame();
        if (frameIndex_ >= 0 && anim->frameCount() > 0)
            SetTimerInterval(FrameDelay());
        if (WantsPlayer(*anim))
            KeepPlayer(*anim); // the frames to come are made from now on
        // A scan that ends inside the next frame's first bytes adds no frame, yet cuts it short.
        const GifImage* gif = GifPicture();
        const bool cut = gif && gif->truncated();
        const bool more = counted_ == anim && (anim->frameCount() != frameCount_ || cut != countedCut_);
        counted_ = anim;
        frameCount_ = anim->frameCount();
        countedCut_ = cut;
        emit OnChange();
        if (more)
            emit OnFrameCountChanged();
    } else {
        // Ticks would do nothing for other pictures; do not wake up for them.
        SetTimerInterval(0);
        playing_ = nullptr; // the next animation plays its passes, wherever its content lives
        counted_ = nullptr;
        loopsDone_ = false;
    }
    TCustomSpecImagePanel::PictureChanged();
}

void TgImagePanel::TimerTimer()
{
    waiting_ = false;
    AnimationSource* anim = AnimationPicture();
    if (!anim || !isVisible() || anim->frameCount() < 2)
        return;
    const qint64 due = due_;
    const int interval = interval_;
    const bool wraps = frameIndex_ + 1 >= anim->frameCount();
    if (wraps && anim->loopCount() > 0 && passes_ + 1 >= anim->loopCount()) {
        // The file's last pass is over: its last frame stays, as the file asks.
        ++passes_;
        loopsDone_ = true;
        ApplyTimer();
        StopPlayer();
        return;
    }
    const int from = frameIndex_;
    const int next = wraps ? 0 : frameIndex_ + 1;
    if (WantsPlayer(*anim) && KeepPlayer(*anim)) {
        if (!player_->ready(next)) {
            // Not made yet: it is shown the moment it is, late, and never skipped.
            waiting_ = true;
            timer_->stop();
            player_->whenReady(next, [this] {
                QMetaObject::invokeMethod(
                    this, [this] { FrameMade(); }, Qt::QueuedConnection);
            });
            return;
        }
    }
    if (wraps && anim->loopCount() > 0)
        ++passes_;
    frameIndex_ = next;
    emit OnFrameChanged();
    repaint(ChangedArea(*anim, from, frameIndex_));
    const qint64 shown = clock_.elapsed();
    worstLate_ = std::max(worstLate_, int(std::clamp<qint64>(shown - due, 0, 1 << 30)));
    SetTimerInterval(FrameDelay());
    if (timer_->isActive() && interval_ == interval) {
        due_ = due + interval_;
        // Shown late: it still gets its whole delay, and the frames after it theirs, instead
        // of a short one to catch up with the old schedule.
        if (shown - due > kLateMs) {
            ++lateFrames_;
            timer_->start(interval_);
            due_ = shown + interval_;
        }
    } else if (shown - due > kLateMs) {
        ++lateFrames_;
    }
    if (!loop_ && frameIndex_ == 0)
        SetAnimate(false);
    // Without a player the next frames are decoded now, after this one is on screen, so that the
    // next tick only draws.
    if (timerEnabled_ && !player_ && composer_)
        composer_->decodeAhead(*anim);
}

void TgImagePanel::FrameMade()
{
    if (waiting_)
        TimerTimer();
}

bool TgImagePanel::WantsPlayer(const AnimationSource& anim) const
{
    // A panel colour that is not opaque lets what is under the panel show: composed here.
    return timerEnabled_ && !loopsDone_ && !destroying_ && anim.frameCount() >= 2 && Color().alpha() == 255;
}

GifPlayer::Setup TgImagePanel::PlayerSetup(const AnimationSource& anim)
{
    const Graphic* g = Picture().graphic();
    const bool transparent = g && g->transparent();
    if (!frozen_ || frozenId_ != anim.animationId() || frozenFrame_ != anim.currentFrame() ||
        frozenTransparent_ != transparent) {
        frozen_ = anim.frozen();
        frozenId_ = anim.animationId();
        frozenFrame_ = anim.currentFrame();
        frozenTransparent_ = transparent;
    }
    GifPlayer::Setup setup;
    setup.source = frozen_;
    const qreal ratio = devicePixelRatioF();
    const QRect shown = ImageRect();
    setup.size = GifPlayer::madeSize(
        anim.screenSize(), QSize(int(std::lround(shown.width() * ratio)), int(std::lround(shown.height() * ratio))));
    setup.color = Color().rgb() | 0xFF000000u;
    setup.gifTransparent = gifTransparent_;
    setup.windowColor = QGuiApplication::palette().color(QPalette::Base).rgb(); // as ComposeAnimationFrame takes it
    return setup;
}

// Starts the player, with the window's composer, on the frames after the one shown, or keeps
// it on them for the panel as it is now; false when the picture cannot be played ahead.
bool TgImagePanel::KeepPlayer(const AnimationSource& anim)
{
    GifPlayer::Setup setup = PlayerSetup(anim);
    if (!setup.source)
        return false;
    if (!player_)
        player_ = std::make_unique<GifPlayer>(std::move(composer_));
    const int count = anim.frameCount();
    const int next = frameIndex_ + 1 >= count ? 0 : frameIndex_ + 1;
    player_->play(std::move(setup), next);
    return true;
}

// Frame n as the player made it for the panel as it is now, waited for when it is not made yet.
std::shared_ptr<const GifPlayer::Frame> TgImagePanel::PlayedFrame(const AnimationSource& anim, int n)
{
    GifPlayer::Setup setup = PlayerSetup(anim);
    if (!setup.source)
        return nullptr;
    if (!player_)
        player_ = std::make_unique<GifPlayer>(std::move(composer_));
    player_->play(std::move(setup), n);
    const std::uint64_t serial = player_->setupSerial();
    if (shown_ && shown_->index == n && shown_->setup == serial)
        return shown_;
    shown_.reset(); // let go first: the worker makes the next frame in it
    auto frame = player_->take(n);
    if (!frame)
        frame = player_->wait(n);
    shown_ = frame;
    return frame;
}

// Without keepComposer the player is left to finish the frame it is making on its own, and the
// window starts a composer afresh.
void TgImagePanel::StopPlayer(bool keepComposer)
{
    std::erase_if(retired_, [](const auto& player) { return player->done(); });
    if (!player_)
        return;
    if (keepComposer) {
        composer_ = player_->finish();
    } else {
        player_->cancel();
        retired_.push_back(std::move(player_));
    }
    if (!composer_)
        composer_ = std::make_unique<GifComposer>();
    player_.reset();
    shown_.reset();
    frozen_.reset();
    frozenId_ = nullptr;
    waiting_ = false;
}

Graphic* TgImagePanel::AcquireDrawGraphic()
{
    AnimationSource* anim = AnimationPicture();
    if (!anim)
        return TCustomSpecImagePanel::AcquireDrawGraphic();
    // A single opaque frame needs no compose bitmap. A 1-bit frame with a transparent colour is
    // composed like any other, so that its transparent pixels show the panel's colour.
    if (GifImage* gif = GifPicture()) {
        const int own = gif->frameIndex();
        const bool ownKeyed = own >= 0 && gif->frame(own).transparentIndex() >= 0;
        if (gif->frameCount() <= 1 && (!gif->transparent() || !ownKeyed))
            return gif;
    }
    if (WantsPlayer(*anim)) {
        if (auto frame = PlayedFrame(*anim, frameIndex_)) {
            paintedFrame_ = frameIndex_;
            drawGraphic_ = std::make_unique<imaging::PlayedFrame>(std::move(frame));
            return drawGraphic_.get();
        }
    }
    QImage canvas = ComposeOnColor(frameIndex_);
    paintedFrame_ = frameIndex_;
    drawGraphic_ = std::make_unique<ComposedFrame>(std::move(canvas), Color().alpha() == 255);
    return drawGraphic_.get();
}

// The part of the panel that frame n changes once frame `from` is on it: n's rectangle and the
// one `from` clears, in the panel's terms (a pixel more each side for the rounding of a zoom).
// The whole panel when that is not known: a new pass, tiles, another frame painted last.
QRect TgImagePanel::ChangedArea(const AnimationSource& anim, int from, int n) const
{
    const QSize screen = anim.screenSize();
    if (Tile() || paintedFrame_ != from || n != from + 1 || screen.isEmpty())
        return rect();
    QRect changed = anim.frameRect(n);
    const FrameDisposal cleared = anim.frameDisposal(from);
    if (cleared == FrameDisposal::RestoreBackground || cleared == FrameDisposal::RestorePrevious)
        changed |= anim.frameRect(from);
    changed &= QRect(QPoint(0, 0), screen);
    if (changed.isEmpty())
        return {};
    const QRect shown = ShownRect();
    const double sx = double(shown.width()) / screen.width();
    const double sy = double(shown.height()) / screen.height();
    const QPoint topLeft(shown.left() + int(std::floor(changed.left() * sx)) - 1,
                         shown.top() + int(std::floor(changed.top() * sy)) - 1);
    const QPoint bottomRight(shown.left() + int(std::ceil((changed.right() + 1) * sx)),
                             shown.top() + int(std::ceil((changed.bottom() + 1) * sy)));
    return QRect(topLeft, bottomRight) & rect();
}

QImage TgImagePanel::ComposeOnColor(int n)
{
    // While a player holds the composer, a frame asked for here is composed afresh.
    GifComposer scratch;
    GifComposer& composer = composer_ ? *composer_ : scratch;
    if (GifImage* gif = GifPicture())
        return ComposeGifFrame(composer, *gif, n, Color(), gifTransparent_);
    AnimationSource* anim = AnimationPicture();
    return anim ? ComposeAnimationFrame(composer, *anim, n, Color(), gifTransparent_) : QImage();
}

QImage TgImagePanel::FrameImage(int n)
{
    AnimationSource* anim = AnimationPicture();
    if (!anim || n < 0 || n >= anim->frameCount())
        return QImage();
    return ComposeOnColor(n).copy(); // a copy: the composer keeps drawing into its own
}

void TgImagePanel::ReleaseDrawGraphic(Graphic* graphic)
{
    if (graphic && graphic == drawGraphic_.get()) {
        drawGraphic_.reset();
        return;
    }
    TCustomSpecImagePanel::ReleaseDrawGraphic(graphic);
}

} // namespace imaging
