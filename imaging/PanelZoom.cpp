#include "imaging/PanelZoom.h"

#include "imaging/ImgPanel.h"

#include <QCursor>
#include <QKeyEvent>

namespace imaging {

TPanelZoom::TPanelZoom(TCustomSpecImagePanel* panel, Host host, QObject* parent)
    : QObject(parent), panel_(panel), host_(std::move(host))
{
    connect(panel_, &TCustomSpecImagePanel::OnZoomWheel, this, &TPanelZoom::Wheel);
}

QPoint TPanelZoom::DefaultAnchor() const
{
    const QRect client = panel_->ClientRect();
    const QPoint mouse = panel_->mapFromGlobal(QCursor::pos());
    if (panel_->isVisible() && client.contains(mouse))
        return mouse;
    return client.center();
}

void TPanelZoom::ZoomIn() { ZoomBy(1, DefaultAnchor()); }

void TPanelZoom::ZoomOut() { ZoomBy(-1, DefaultAnchor()); }

void TPanelZoom::ActualSize() { ZoomTo(100, DefaultAnchor()); }

void TPanelZoom::FitToWindow()
{
    panel_->SetScale(100);
    if (host_.fitToWindow)
        host_.fitToWindow();
}

void TPanelZoom::ZoomTo(int scale, QPoint at)
{
    if (!panel_->Picture().hasGraphic())
        return; // nothing shown: the view modes stay as they are
    const bool modes = panel_->Stretch() || panel_->Fit();
    if (scale == panel_->Scale() && !modes)
        return;
    const QPoint positions(panel_->HorzScrollBar().Position(), panel_->VertScrollBar().Position());
    const bool sameView = last_.scale == panel_->Scale() && last_.positions == positions;
    const bool samePanel = last_.size == panel_->size() && last_.generation == panel_->Picture().generation();
    const bool same = !modes && last_.at == at && sameView && samePanel;
    const QPointF point = same ? last_.point : panel_->PicturePointAt(at);
    if (modes && host_.leaveViewModes)
        host_.leaveViewModes();
    panel_->SetScale(scale);
    panel_->ShowPicturePointAt(point, at);
    last_ = {at,
             point,
             panel_->Scale(),
             QPoint(panel_->HorzScrollBar().Position(), panel_->VertScrollBar().Position()),
             panel_->size(),
             panel_->Picture().generation()};
}

void TPanelZoom::ZoomBy(int steps, QPoint at)
{
    if (steps == 0 || !panel_->Picture().hasGraphic())
        return;
    // From the zoom shown (a fitted picture's), the larger axis where Stretch distorts it.
    const QSizeF shown = panel_->ShownZoom();
    double percent = std::max(shown.width(), shown.height()) * 100.0;
    int scale = panel_->Scale();
    for (int i = 0; i < std::abs(steps); ++i) {
        scale = steps > 0 ? ZoomStepUp(percent) : ZoomStepDown(percent);
        percent = scale;
    }
    ZoomTo(scale, at);
}

void TPanelZoom::Wheel(int delta, QPoint at)
{
    // A turn the other way starts afresh rather than paying back what was left over.
    if ((delta > 0) != (wheelRest_ > 0))
        wheelRest_ = 0;
    wheelRest_ += delta;
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    ZoomBy(steps, at);
}

bool TPanelZoom::KeyDown(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods & ~Qt::KeyboardModifiers(Qt::ControlModifier))
        return false; // Alt and Meta combinations belong to others
    const bool ctrl = mods & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomIn(); return true;
    case Qt::Key_Minus: ZoomOut(); return true;
    case Qt::Key_1:
        if (ctrl)
            return false;
        ActualSize();
        return true;
    case Qt::Key_0:
        if (ctrl)
            ActualSize();
        else
            FitToWindow();
        return true;
    default: return false;
    }
}

void TPanelZoom::BeginPicture()
{
    notedPlace_ = false;
    if (panel_->Stretch() || panel_->Fit() || panel_->Tile() || !panel_->Picture().hasGraphic())
        return;
    const int w = panel_->Picture().width();
    const int h = panel_->Picture().height();
    if (w < 1 || h < 1)
        return;
    const QPointF middle = panel_->PicturePointAt(panel_->ClientRect().center());
    place_ = QPointF(middle.x() / w, middle.y() / h);
    notedPlace_ = true;
}

void TPanelZoom::EndPicture(bool keep)
{
    wheelRest_ = 0;
    if (!keep) {
        panel_->SetScale(100);
        return;
    }
    if (!notedPlace_ || panel_->Stretch() || panel_->Fit() || panel_->Tile())
        return;
    const QPointF point(place_.x() * panel_->Picture().width(), place_.y() * panel_->Picture().height());
    panel_->ShowPicturePointAt(point, panel_->ClientRect().center());
}

} // namespace imaging
