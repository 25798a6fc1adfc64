#pragma once
// Scrolling a picture panel by dragging it: from a button press to its release, every move adds
// the mouse's movement to the scroll positions (the bars clamp them at the edges), so the
// picture moves against the mouse. The full-screen window and the main window both drag so.
#include "imaging/ImgPanel.h"

#include <QPoint>

namespace fullscreen {

class TDragScroll {
public:
    // The open hand over the picture closes while it holds the picture.
    void Press(imaging::TCustomSpecImagePanel& panel, QPoint pos)
    {
        dragging_ = true;
        last_ = pos;
        panel.setCursor(Qt::ClosedHandCursor);
    }
    void Move(imaging::TCustomSpecImagePanel& panel, QPoint pos)
    {
        if (!dragging_ || !panel.AutoScroll())
            return;
        auto& h = panel.HorzScrollBar();
        auto& v = panel.VertScrollBar();
        h.SetPosition(h.Position() + pos.x() - last_.x());
        v.SetPosition(v.Position() + pos.y() - last_.y());
        last_ = pos;
    }
    void Release(imaging::TCustomSpecImagePanel& panel)
    {
        dragging_ = false;
        panel.setCursor(Qt::OpenHandCursor);
    }

    bool Dragging() const { return dragging_; }
    QPoint Last() const { return last_; }

private:
    bool dragging_ = false;
    QPoint last_;
};

} // namespace fullscreen
