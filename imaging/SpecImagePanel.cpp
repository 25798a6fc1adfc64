#include "imaging/Cursor.h"
#include "imaging/ImgPanel.h"
#include "imaging/Pipeline.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <cmath>

namespace imaging {

namespace {

// Above this many pixels a resampled copy is not kept; the painter then filters on the fly.
constexpr std::int64_t kMaxCachedPixels = 64'000'000;

ScrollCommand CommandOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCommand::LineBack;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCommand::LineForward;
    case QAbstractSlider::SliderPageStepSub: return ScrollCommand::PageBack;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCommand::PageForward;
    case QAbstractSlider::SliderToMinimum: return ScrollCommand::Top;
    case QAbstractSlider::SliderToMaximum: return ScrollCommand::Bottom;
    case QAbstractSlider::SliderMove: return ScrollCommand::ThumbTrack;
    default: return ScrollCommand::EndScroll;
    }
}

QSize DeviceSize(const QRect& rect, qreal ratio)
{
    return QSize(int(std::lround(rect.width() * ratio)), int(std::lround(rect.height() * ratio)));
}

} // namespace

// ---- TSpecScrollBar ----

TSpecScrollBar::TSpecScrollBar(TCustomSpecImagePanel* control, TScrollBarKind kind) : control_(control), kind_(kind) {}

void TSpecScrollBar::Assign(const TSpecScrollBar& source)
{
    SetVisible(source.Visible());
    SetRange(source.Range());
    SetPosition(source.Position());
    SetIncrement(source.Increment());
}

void TSpecScrollBar::SetMargin(quint16 value)
{
    if (value == margin_)
        return;
    margin_ = value;
    control_->UpdateScrollBars();
}

void TSpecScrollBar::SetIncrement(int value)
{
    value = std::clamp(value, 1, 32767);
    if (value == increment_)
        return;
    increment_ = value;
    control_->UpdateScrollBars();
}

void TSpecScrollBar::SetRange(int value)
{
    value = std::max(0, value);
    if (value == range_)
        return;
    range_ = value;
    control_->UpdateScrollBars();
}

void TSpecScrollBar::SetPosition(int value) { control_->ApplyPosition(*this, value, true); }

void TSpecScrollBar::SetTracking(bool value)
{
    if (value == tracking_)
        return;
    tracking_ = value;
    control_->UpdateScrollBars();
}

void TSpecScrollBar::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    control_->UpdateScrollBars();
}

// ---- TCustomSpecImagePanel ----

TCustomSpecImagePanel::TCustomSpecImagePanel(QWidget* parent)
    : QWidget(parent), horz_(this, TScrollBarKind::sbHorizontal), vert_(this, TScrollBarKind::sbVertical),
      horzWidget_(new QScrollBar(Qt::Horizontal, this)), vertWidget_(new QScrollBar(Qt::Vertical, this)),
      corner_(new QWidget(this))
{
    resize(185, 100);
    color_ = palette().color(QPalette::Button);
    // Every paint covers the whole client area, so nothing is erased beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    horzWidget_->hide();
    vertWidget_->hide();
    corner_->setAutoFillBackground(true);
    corner_->hide();
    for (TSpecScrollBar* bar : {&horz_, &vert_}) {
        QScrollBar* w = WidgetOf(*bar);
        w->setFocusPolicy(Qt::NoFocus);
        connect(w, &QScrollBar::actionTriggered, this, [this, bar](int action) { BarActionTriggered(*bar, action); });
        connect(w, &QScrollBar::valueChanged, this, [this, bar](int value) { BarValueChanged(*bar, value); });
    }
    connect(&picture_, &PictureHolder::changed, this, [this] { PictureChanged(); });
    UpdateScrollBars();
}

TCustomSpecImagePanel::~TCustomSpecImagePanel()
{
    destroying_ = true;
    picture_.disconnect(this);
}

// -- properties --

void TCustomSpecImagePanel::SetBorderStyle(TBorderStyle value)
{
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    UpdateScrollBars();
    update();
}

void TCustomSpecImagePanel::SetCtl3D(bool value)
{
    if (value == ctl3D_)
        return;
    ctl3D_ = value;
    UpdateScrollBars();
    update();
}

void TCustomSpecImagePanel::SetAutoSize(bool value)
{
    autoSize_ = value;
    PictureChanged();
}

void TCustomSpecImagePanel::SetCenter(bool value)
{
    if (value == center_)
        return;
    center_ = value;
    PictureChanged();
}

void TCustomSpecImagePanel::SetPicture(const PictureHolder& value) { picture_.assign(value); }

void TCustomSpecImagePanel::SetStretch(bool value)
{
    if (value == stretch_)
        return;
    stretch_ = value;
    PictureChanged();
}

void TCustomSpecImagePanel::SetTile(bool value)
{
    if (value == tile_)
        return;
    tile_ = value;
    PictureChanged();
}

void TCustomSpecImagePanel::SetFit(bool value)
{
    if (value == fit_)
        return;
    fit_ = value;
    PictureChanged();
}

void TCustomSpecImagePanel::SetScale(int value)
{
    if (value == scale_)
        return;
    scale_ = value;
    PictureChanged();
}

void TCustomSpecImagePanel::SetAutoScroll(bool value)
{
    if (value == autoScroll_)
        return;
    autoScroll_ = value;
    UpdateScrollBars();
}

void TCustomSpecImagePanel::SetColor(const QColor& value)
{
    if (value == color_)
        return;
    color_ = value;
    update();
}

// -- geometry --

ViewModes TCustomSpecImagePanel::Modes() const { return ViewModes{stretch_, fit_, tile_, center_, autoScroll_}; }

int TCustomSpecImagePanel::ScaledWidth() const
{
    return picture_.hasGraphic() ? ScaledSize(picture_.width(), scale_) : 0;
}

int TCustomSpecImagePanel::ScaledHeight() const
{
    return picture_.hasGraphic() ? ScaledSize(picture_.height(), scale_) : 0;
}

int TCustomSpecImagePanel::FrameWidth() const
{
    if (borderStyle_ == TBorderStyle::bsNone)
        return 0;
    return ctl3D_ ? 2 : 1;
}

int TCustomSpecImagePanel::BarThickness() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QSize TCustomSpecImagePanel::FullClientSize() const
{
    const int f = 2 * FrameWidth();
    return QSize(std::max(0, width() - f), std::max(0, height() - f));
}

BarDecision TCustomSpecImagePanel::Bars() const
{
    return DecideBars(FullClientSize(), QSize(ScaledWidth(), ScaledHeight()), Modes(), horz_.Visible(), vert_.Visible(),
                      BarThickness());
}

int TCustomSpecImagePanel::VisibleWidth() const { return Bars().visible.width(); }

int TCustomSpecImagePanel::VisibleHeight() const { return Bars().visible.height(); }

QRect TCustomSpecImagePanel::ImageRect() const
{
    return imaging::ImageRect(QSize(ScaledWidth(), ScaledHeight()), Bars().visible, Modes());
}

QRect TCustomSpecImagePanel::ClientRect() const
{
    const int f = FrameWidth();
    const int t = BarThickness();
    QSize s = FullClientSize();
    if (vertShown_)
        s.rwidth() = std::max(0, s.width() - t);
    if (horzShown_)
        s.rheight() = std::max(0, s.height() - t);
    return QRect(QPoint(f, f), s);
}

QRect TCustomSpecImagePanel::ShownRect() const
{
    const QRect client = ClientRect();
    if (tile_)
        return QRect(client.topLeft(), QSize(ScaledWidth(), ScaledHeight()));
    return ImageRect().translated(client.topLeft()).translated(-horz_.Position(), -vert_.Position());
}

QSizeF TCustomSpecImagePanel::ShownZoom() const
{
    if (!picture_.hasGraphic() || picture_.width() < 1 || picture_.height() < 1)
        return {};
    const QRect shown = ShownRect();
    return QSizeF(double(shown.width()) / picture_.width(), double(shown.height()) / picture_.height());
}

QPointF TCustomSpecImagePanel::PicturePointAt(QPoint pos) const
{
    const QRect shown = ShownRect();
    if (shown.isEmpty() || !picture_.hasGraphic())
        return {};
    const double x = double(pos.x() - shown.left()) * picture_.width() / shown.width();
    const double y = double(pos.y() - shown.top()) * picture_.height() / shown.height();
    return QPointF(std::clamp(x, 0.0, double(picture_.width())), std::clamp(y, 0.0, double(picture_.height())));
}

void TCustomSpecImagePanel::ShowPicturePointAt(QPointF point, QPoint pos)
{
    if (tile_)
        return; // tiles do not scroll
    const QRect client = ClientRect();
    const QRect image = ImageRect();
    horz_.SetPosition(AnchoredPosition(point.x(), scale_, image.left(), pos.x() - client.left()));
    vert_.SetPosition(AnchoredPosition(point.y(), scale_, image.top(), pos.y() - client.top()));
}

void TCustomSpecImagePanel::NoteShownZoom()
{
    const QSizeF zoom = ShownZoom();
    if (zoom == shownZoom_)
        return;
    shownZoom_ = zoom;
    emit ShownZoomChanged();
}

// -- scroll bars --

QScrollBar* TCustomSpecImagePanel::WidgetOf(const TSpecScrollBar& bar) const
{
    return bar.Kind() == TScrollBarKind::sbHorizontal ? horzWidget_ : vertWidget_;
}

void TCustomSpecImagePanel::UpdateScrollBars()
{
    if (updatingBars_)
        return;
    updatingBars_ = true;
    const BarDecision d = Bars();
    for (TSpecScrollBar* bar : {&horz_, &vert_}) {
        const bool horizontal = bar->Kind() == TScrollBarKind::sbHorizontal;
        const bool needed = horizontal ? d.horzNeeded : d.vertNeeded;
        const int extent = needed ? (horizontal ? ScaledWidth() : ScaledHeight()) : 0;
        bar->range_ = extent + bar->margin_;
        bar->page_ = horizontal ? d.visible.width() : d.visible.height();
        bar->maxPosition_ = MaxPosition(bar->range_, bar->page_, bar->visible_);
        QScrollBar* w = WidgetOf(*bar);
        {
            const QSignalBlocker block(w);
            w->setRange(0, bar->maxPosition_);
            w->setPageStep(std::max(1, bar->page_));
            w->setSingleStep(bar->increment_);
            w->setTracking(bar->tracking_);
            w->setValue(std::min(bar->position_, bar->maxPosition_));
        }
        ApplyPosition(*bar, bar->position_, false);
    }
    LayoutBars();
    updatingBars_ = false;
}

void TCustomSpecImagePanel::LayoutBars()
{
    // A bar with nothing to scroll is hidden, as the window system does with an empty range.
    const bool h = horz_.maxPosition_ > 0;
    const bool v = vert_.maxPosition_ > 0;
    const bool changed = h != horzShown_ || v != vertShown_;
    horzShown_ = h;
    vertShown_ = v;
    const int f = FrameWidth();
    const int t = BarThickness();
    const QRect client = ClientRect();
    horzWidget_->setGeometry(f, client.bottom() + 1, client.width(), t);
    vertWidget_->setGeometry(client.right() + 1, f, t, client.height());
    corner_->setGeometry(client.right() + 1, client.bottom() + 1, t, t);
    horzWidget_->setVisible(h);
    vertWidget_->setVisible(v);
    corner_->setVisible(h && v);
    if (changed)
        update();
}

void TCustomSpecImagePanel::ApplyPosition(TSpecScrollBar& bar, int value, bool scroll)
{
    const int clamped = ClampPosition(value, bar.maxPosition_);
    if (clamped != bar.position_) {
        const int delta = bar.position_ - clamped;
        bar.position_ = clamped;
        // Moving the pixels already on screen leaves only the exposed band to paint. Every
        // view mode with a scroll range draws the picture and its bands shifted by the
        // position alone, so the moved pixels are exactly what a full repaint would give.
        if (scroll && isVisible() && !tile_) {
            if (bar.Kind() == TScrollBarKind::sbHorizontal)
                QWidget::scroll(delta, 0, ClientRect());
            else
                QWidget::scroll(0, delta, ClientRect());
        } else {
            update();
        }
    }
    QScrollBar* w = WidgetOf(bar);
    if (w->value() != bar.position_) {
        const QSignalBlocker block(w);
        w->setValue(bar.position_);
    }
}

void TCustomSpecImagePanel::BarActionTriggered(TSpecScrollBar& bar, int action)
{
    QScrollBar* w = WidgetOf(bar);
    const ScrollCommand command = CommandOf(action);
    if (command == ScrollCommand::ThumbTrack || command == ScrollCommand::EndScroll)
        return; // the thumb: valueChanged carries it, following Tracking
    const int target = ScrollTarget(command, bar.position_, bar.increment_, bar.page_, bar.maxPosition_,
                                    w->sliderPosition(), bar.tracking_);
    w->setSliderPosition(ClampPosition(target, bar.maxPosition_));
}

void TCustomSpecImagePanel::BarValueChanged(TSpecScrollBar& bar, int value) { ApplyPosition(bar, value, true); }

// -- picture changes --

void TCustomSpecImagePanel::PictureChanged()
{
    if (destroying_)
        return;
    DoAutoSize();
    ResetScrolling();
    // Resampled and rendered copies of a picture that is gone are dropped now, not at the
    // next paint (they can be tens of megabytes).
    const Graphic* g = picture_.graphic();
    if (!picture_.bitmap())
        scaleCache_.clear();
    if (!g || (g->kind() != GraphicKind::Icon && g->kind() != GraphicKind::Metafile))
        drawGraphic_.reset();
    // Palettes need no realising here: the display is true colour.
    if (!drawing_)
        update();
    NoteShownZoom();
}

void TCustomSpecImagePanel::ResetScrolling()
{
    resetting_ = true;
    horz_.position_ = 0;
    vert_.position_ = 0;
    // The bars follow also with AutoScroll off, so that none is left showing a stale range.
    UpdateScrollBars();
    resetting_ = false;
}

void TCustomSpecImagePanel::DoAutoSize()
{
    if (!autoSize_ || picture_.empty() || autoSizing_)
        return;
    autoSizing_ = true;
    const int b = borderStyle_ == TBorderStyle::bsSingle ? 4 : 0;
    setGeometry(x(), y(), ScaledWidth() + b, ScaledHeight() + b);
    autoSizing_ = false;
}

QList<QRgb> TCustomSpecImagePanel::GetPalette() const { return picture_.palette(); }

// -- rendering of icons and metafiles --

std::unique_ptr<BitmapGraphic> TCustomSpecImagePanel::RenderGraphic(const Graphic& graphic, QSize size,
                                                                    qreal pixelRatio) const
{
    return RenderOnColor(graphic, size, pixelRatio, color_);
}

std::unique_ptr<BitmapGraphic> TCustomSpecImagePanel::RenderedCopy() const
{
    const Graphic* g = picture_.graphic();
    if (!g || (g->kind() != GraphicKind::Icon && g->kind() != GraphicKind::Metafile))
        return nullptr;
    const QSize size = g->kind() == GraphicKind::Icon ? QSize(g->width(), g->height()) : ImageRect().size();
    auto out = RenderGraphic(*g, size, 1.0);
    if (!out) {
        QImage blank(20, 20, QImage::Format_RGB32);
        blank.fill(color_);
        out = BitmapGraphic::fromImage(blank);
    }
    return out;
}

Graphic* TCustomSpecImagePanel::AcquireDrawGraphic()
{
    Graphic* g = picture_.graphic();
    if (!g || (g->kind() != GraphicKind::Icon && g->kind() != GraphicKind::Metafile))
        return g;
    // An icon at its own size; a metafile at the size it is shown (in tiles: one tile), drawn
    // at device pixels so that a high-density screen gets it sharp.
    QSize size;
    qreal ratio = 1.0;
    if (g->kind() == GraphicKind::Icon) {
        size = QSize(g->width(), g->height());
    } else {
        size = tile_ ? QSize(ScaledWidth(), ScaledHeight()) : ImageRect().size();
        ratio = devicePixelRatioF();
    }
    // Zoomed so far that a bitmap of it would be huge: the graphic draws itself, clipped to
    // what is exposed (DrawGraphic puts Color beneath it).
    const QSize device = DeviceSize(QRect(QPoint(), size), ratio);
    if (std::int64_t(device.width()) * device.height() > kMaxCachedPixels)
        return g;
    if (drawGraphic_ && drawGraphicGeneration_ == picture_.generation() && drawGraphicSize_ == device &&
        drawGraphicColor_ == color_.rgb())
        return drawGraphic_.get();
    drawGraphic_ = RenderGraphic(*g, size, ratio);
    if (!drawGraphic_) {
        QImage blank(20, 20, QImage::Format_RGB32);
        blank.fill(color_);
        drawGraphic_ = BitmapGraphic::fromImage(blank);
    }
    drawGraphicGeneration_ = picture_.generation();
    drawGraphicSize_ = device;
    drawGraphicColor_ = color_.rgb();
    return drawGraphic_.get();
}

void TCustomSpecImagePanel::ReleaseDrawGraphic(Graphic*)
{
    // The rendered bitmap is kept for the next paint while it still matches.
}

// -- painting --

void TCustomSpecImagePanel::DrawBitmap(QPainter& painter, const QRect& rect, const BitmapGraphic& graphic)
{
    const QImage& image = graphic.image();
    if (image.isNull() || rect.isEmpty())
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize device = DeviceSize(rect, ratio);
    // Only the exposed part is drawn: the clip is the paint event's region.
    const QRect exposed = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & rect : rect;
    if (exposed.isEmpty())
        return;
    painter.save();
    if (device == image.size()) {
        // One source pixel per device pixel: a plain copy of the exposed part.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF source(QPointF(exposed.topLeft() - rect.topLeft()) * ratio, QSizeF(exposed.size()) * ratio);
        painter.drawImage(QRectF(exposed), image, source);
    } else if ((device.width() < image.width() || device.height() < image.height()) &&
               std::int64_t(device.width()) * device.height() <= kMaxCachedPixels) {
        // Smaller (in either direction, as Stretch may distort): resampled once per size,
        // then copied 1:1 to device pixels.
        const QImage& scaled = scaleCache_.scaled(image, device);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF source(QPointF(exposed.topLeft() - rect.topLeft()) * ratio, QSizeF(exposed.size()) * ratio);
        painter.drawImage(QRectF(exposed), scaled, source);
    } else {
        // Larger: crisp pixels, unless the bitmap is a reduced decode standing in for a larger
        // picture, which looks better interpolated until the full pixels arrive.
        const bool reduced = graphic.reduced();
        if (reduced && fullResolutionAsked_ != picture_.generation()) {
            fullResolutionAsked_ = picture_.generation();
            emit FullResolutionNeeded();
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, reduced);
        if (reduced && !tile_) {
            const QRect visible = VisiblePictureArea();
            if (!visible.isEmpty() && !DetailArea().contains(visible) && visible != detailAsked_) {
                detailAsked_ = visible;
                emit DetailNeeded(visible);
            }
        }
        // Only the source pixels under the exposed part, so that a picture zoomed to tens of
        // thousands of pixels never hands the painter coordinates that large.
        const double sx = double(image.width()) / rect.width();
        const double sy = double(image.height()) / rect.height();
        const int margin = reduced ? 1 : 0; // interpolation reads a neighbour
        const int x0 = std::max(0, int(std::floor((exposed.left() - rect.left()) * sx)) - margin);
        const int y0 = std::max(0, int(std::floor((exposed.top() - rect.top()) * sy)) - margin);
        const int x1 = std::min(image.width(), int(std::ceil((exposed.right() + 1 - rect.left()) * sx)) + margin);
        const int y1 = std::min(image.height(), int(std::ceil((exposed.bottom() + 1 - rect.top()) * sy)) + margin);
        if (x1 > x0 && y1 > y0) {
            const QRectF target(rect.left() + x0 / sx, rect.top() + y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
            painter.drawImage(target, image, QRectF(x0, y0, x1 - x0, y1 - y0));
        }
        // The full pixels read for part of it, crisp, over the stand-in.
        if (reduced && !DetailArea().isEmpty() && !tile_) {
            const double zx = double(rect.width()) / graphic.width(), zy = double(rect.height()) / graphic.height();
            const QRectF target(rect.left() + detailArea_.x() * zx, rect.top() + detailArea_.y() * zy,
                                detailArea_.width() * zx, detailArea_.height() * zy);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, detail_);
        }
    }
    painter.restore();
}

void TCustomSpecImagePanel::SetDetail(const QImage& image, QRect area)
{
    detail_ = image;
    detailArea_ = image.isNull() ? QRect() : area;
    detailGeneration_ = picture_.generation();
    detailAsked_ = QRect();
    update();
}

QRect TCustomSpecImagePanel::DetailArea() const
{
    return detailGeneration_ == picture_.generation() && !detail_.isNull() ? detailArea_ : QRect();
}

QRect TCustomSpecImagePanel::VisiblePictureArea() const
{
    const Graphic* g = picture_.graphic();
    const int w = ScaledWidth(), h = ScaledHeight();
    if (!g || w < 1 || h < 1 || g->width() < 1 || g->height() < 1)
        return {};
    const QRect client = ClientRect();
    const QRect shown = ImageRect().translated(client.topLeft()).translated(-horz_.Position(), -vert_.Position());
    const QRect part = client & shown;
    if (part.isEmpty())
        return {};
    const double sx = double(g->width()) / shown.width(), sy = double(g->height()) / shown.height();
    const int x0 = int(std::floor((part.left() - shown.left()) * sx));
    const int y0 = int(std::floor((part.top() - shown.top()) * sy));
    const int x1 = std::min(g->width(), int(std::ceil((part.right() + 1 - shown.left()) * sx)));
    const int y1 = std::min(g->height(), int(std::ceil((part.bottom() + 1 - shown.top()) * sy)));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void TCustomSpecImagePanel::DrawGraphic(QPainter& painter, const QRect& rect, Graphic* graphic, bool partial)
{
    Q_UNUSED(partial); // every bitmap path draws the exposed part only
    if (!graphic)
        return;
    if (graphic->transparent()) {
        // Drawn opaque; switching it is not a change of the picture.
        const QSignalBlocker block(&picture_);
        graphic->setTransparent(false);
    }
    if (auto* bmp = dynamic_cast<BitmapGraphic*>(graphic)) {
        DrawBitmap(painter, rect, *bmp);
        return;
    }
    if (graphic->kind() == GraphicKind::Icon || graphic->kind() == GraphicKind::Metafile)
        painter.fillRect(rect, color_); // drawn directly: its transparent parts show Color
    graphic->draw(painter, rect);
}

void TCustomSpecImagePanel::PaintPicture(QPainter& painter)
{
    const QRect client = ClientRect();
    const int w = ScaledWidth();
    const int h = ScaledHeight();
    if (w < 1 || h < 1) {
        painter.fillRect(client, color_);
        return;
    }
    Graphic* graphic = AcquireDrawGraphic();
    struct Release {
        TCustomSpecImagePanel* panel;
        Graphic* graphic;
        ~Release() { panel->ReleaseDrawGraphic(graphic); }
    } release{this, graphic};

    if (tile_) {
        for (int y = 0; y < client.height(); y += h)
            for (int x = 0; x < client.width(); x += w)
                DrawGraphic(painter, QRect(client.left() + x, client.top() + y, w, h), graphic, false);
        return;
    }
    const QRect picture = ImageRect().translated(client.topLeft()).translated(-horz_.Position(), -vert_.Position());
    const Bands bands = PictureBands(client, picture, center_);
    for (const QRect& band : {bands.above, bands.left})
        if (!band.isEmpty())
            painter.fillRect(band, color_);
    DrawGraphic(painter, picture, graphic, true);
    for (const QRect& band : {bands.right, bands.below})
        if (!band.isEmpty())
            painter.fillRect(band, color_);
}

void TCustomSpecImagePanel::PaintPictureDirect(QPainter& painter)
{
    struct Flag {
        bool& flag;
        bool saved;
        ~Flag() { flag = saved; }
    } restore{drawing_, drawing_};
    drawing_ = true;
    PaintPicture(painter);
}

void TCustomSpecImagePanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect client = ClientRect();
    painter.setClipRegion(event->region() & client);
    PaintPictureDirect(painter);
    painter.setClipping(false);
    if (borderStyle_ == TBorderStyle::bsSingle && !client.contains(event->rect())) {
        if (ctl3D_) {
            qDrawWinPanel(&painter, rect(), palette(), true);
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
}

// -- window behaviour --

void TCustomSpecImagePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DoAutoSize();
    update();
    if (horz_.Visible() || vert_.Visible())
        UpdateScrollBars();
    else
        LayoutBars();
    NoteShownZoom();
    emit OnResize();
}

void TCustomSpecImagePanel::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
    emit OnKeyDown(event);
    if (event->isAccepted())
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QRect client = ClientRect();
    TSpecScrollBar* bar = nullptr;
    int target = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        bar = &horz_;
        target = horz_.Position() - (ctrl ? client.width() : 8);
        break;
    case Qt::Key_Right:
        bar = &horz_;
        target = horz_.Position() + (ctrl ? client.width() : 8);
        break;
    case Qt::Key_Up:
        bar = &vert_;
        target = vert_.Position() - (ctrl ? client.height() : 8);
        break;
    case Qt::Key_Down:
        bar = &vert_;
        target = vert_.Position() + (ctrl ? client.height() : 8);
        break;
    case Qt::Key_PageUp:
        bar = &vert_;
        target = ctrl ? 0 : vert_.Position() - client.height();
        break;
    case Qt::Key_PageDown:
        bar = &vert_;
        target = ctrl ? vert_.Range() : vert_.Position() + client.height();
        break;
    case Qt::Key_Home:
        bar = &horz_;
        target = 0;
        break;
    case Qt::Key_End:
        bar = &horz_;
        target = horz_.Range();
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    bar->SetPosition(target);
    event->accept();
}

void TCustomSpecImagePanel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    emit OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TCustomSpecImagePanel::mouseMoveEvent(QMouseEvent* event)
{
    emit OnMouseMove(event->modifiers(), event->position().toPoint());
}

void TCustomSpecImagePanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit OnMouseUp(event->button(), event->modifiers(), pos);
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(pos))
        emit OnClick();
    pressed_ = false;
}

void TCustomSpecImagePanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressed_ = false;
    emit OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
    emit OnDblClick();
}

void TCustomSpecImagePanel::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        emit OnZoomWheel(d.y() ? d.y() : d.x(), event->position().toPoint());
        event->accept();
        return;
    }
    const bool sideways =
        std::abs(d.x()) > std::abs(d.y()) || (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
    TSpecScrollBar& bar = sideways ? horz_ : vert_;
    // Three lines per notch of 120, in proportion for the finer steps of touchpads.
    const int pixels = (sideways && d.x() ? d.x() : d.y()) * 3 * bar.Increment() / 120;
    if (pixels == 0 || bar.MaxPosition() == 0) {
        event->ignore();
        return;
    }
    bar.SetPosition(bar.Position() - pixels);
    event->accept();
}

// -- cursors --

void TCustomSpecImagePanel::LoadCursorFile(const QString& path)
{
    QString error;
    auto cursor = CursorOnColor(path, color_, error);
    if (!cursor)
        throw ECurException(error.toStdString());
    picture_.setGraphic(std::move(cursor));
}

} // namespace imaging

// The header's name differs from this file's, so its moc output is pulled in here.
#include "moc_ImgPanel.cpp"
