#pragma once
// Zooming a picture panel the way viewers do: a step up or down from the zoom shown now, keeping
// the picture pixel under the mouse where it is; actual size; fit to the window; the wheel with
// Ctrl; and, across pictures, keeping the zoom and the place in the picture. The main window and
// the full-screen window each own one for their panel.
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <functional>

class QKeyEvent;

namespace imaging {

class TCustomSpecImagePanel;

class TPanelZoom : public QObject {
    Q_OBJECT
public:
    struct Host {
        // Stretch and Fit off, through the owner's setters so that check marks and buttons follow.
        std::function<void()> leaveViewModes;
        // Fit on (the owner's Auto Size).
        std::function<void()> fitToWindow;
    };

    TPanelZoom(TCustomSpecImagePanel* panel, Host host, QObject* parent = nullptr);

    // At the mouse when it is over the picture area, otherwise at the middle of the view.
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void FitToWindow();
    // Shows the picture at scale percent with the picture pixel under at (widget coordinates)
    // kept there; a chosen zoom switches Stretch and Fit off.
    void ZoomTo(int scale, QPoint at);
    // steps up (> 0) or down (< 0) the zoom steps from the zoom shown now.
    void ZoomBy(int steps, QPoint at);
    // The wheel with Ctrl: a step a notch (120), finer deltas add up.
    void Wheel(int delta, QPoint at);
    // "+" (or "="), "-", "1" actual size, "0" fit; Ctrl with "+", "-" or "0" too (where no menu
    // takes them first). True when the key was used.
    bool KeyDown(const QKeyEvent* event);

    QPoint DefaultAnchor() const;

    // Around a new picture: Begin notes the zoom's place (the middle of the view, relative to the
    // picture); End with keep shows the new picture at the same zoom and the same relative place,
    // without it at 100 %.
    void BeginPicture();
    void EndPicture(bool keep);

private:
    TCustomSpecImagePanel* panel_;
    Host host_;
    int wheelRest_ = 0;
    // The last anchor, exact: zooming again at the same place with the view as the last zoom
    // left it starts from this point, not from one read back from whole-pixel scroll positions,
    // so that a run of steps does not drift.
    struct Anchor {
        QPoint at;
        QPointF point;
        int scale = 0;
        QPoint positions;
        QSize size; // the panel's: a resize moves a centred picture
        quint64 generation = 0;
    } last_;
    bool notedPlace_ = false;
    QPointF place_; // 0 ... 1 in each direction
};

} // namespace imaging
