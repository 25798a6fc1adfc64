#include "app/PictureMouse.h"

namespace app {

using imaging::TCustomSpecImagePanel;

TPictureMouse::TPictureMouse(TCustomSpecImagePanel* panel, Host host, QObject* parent)
    : QObject(parent), panel_(panel), host_(std::move(host))
{
    panel_->setCursor(Qt::OpenHandCursor);
    connect(panel_, &TCustomSpecImagePanel::OnMouseDown, this, &TPictureMouse::ImgPanelMouseDown);
    connect(panel_, &TCustomSpecImagePanel::OnMouseMove, this, &TPictureMouse::ImgPanelMouseMove);
    connect(panel_, &TCustomSpecImagePanel::OnMouseUp, this, &TPictureMouse::ImgPanelMouseUp);
    connect(panel_, &TCustomSpecImagePanel::OnClick, this, &TPictureMouse::ImgPanelClick);
    connect(panel_, &TCustomSpecImagePanel::OnDblClick, this, &TPictureMouse::ImgPanelDblClick);
}

void TPictureMouse::ImgPanelMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos) { drag_.Press(*panel_, pos); }

void TPictureMouse::ImgPanelMouseMove(Qt::KeyboardModifiers, QPoint pos) { drag_.Move(*panel_, pos); }

void TPictureMouse::ImgPanelMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { drag_.Release(*panel_); }

void TPictureMouse::ImgPanelClick()
{
    if (host_.focusView)
        host_.focusView();
}

void TPictureMouse::ImgPanelDblClick()
{
    // The press of a double click began a drag; its release may come after the window closed.
    drag_.Release(*panel_);
    if (host_.showFullScreen)
        host_.showFullScreen();
}

} // namespace app
