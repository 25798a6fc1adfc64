#pragma once
// The mouse on the main window's picture: dragging scrolls the view with the mouse, a click
// gives the picture the focus, a double click opens the full-screen window.
#include "fullscreen/DragScroll.h"

#include <QObject>
#include <QPoint>

#include <functional>

namespace app {

class TPictureMouse : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<void()> focusView;
        std::function<void()> showFullScreen; // with the slide show's running state, not stand-alone
    };

    // Connects the panel's mouse events and gives it the drag cursor.
    TPictureMouse(imaging::TCustomSpecImagePanel* panel, Host host, QObject* parent = nullptr);

    void ImgPanelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void ImgPanelMouseMove(Qt::KeyboardModifiers modifiers, QPoint pos);
    void ImgPanelMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void ImgPanelClick();
    void ImgPanelDblClick();

    bool Dragging() const { return drag_.Dragging(); }
    QPoint DragLast() const { return drag_.Last(); }

private:
    imaging::TCustomSpecImagePanel* panel_;
    Host host_;
    fullscreen::TDragScroll drag_;
};

} // namespace app
