#pragma once
// The scrolling image panel: the widget every picture is shown in. It holds one picture and
// draws it at a zoom with its own scroll bars, centred, stretched, fitted or tiled; its
// descendants add GIF animation and loading by file name. The arithmetic lives in
// PanelGeometry; this class keeps the state, the bars and the painting.
#include "imaging/BitmapGraphic.h"
#include "imaging/PanelGeometry.h"
#include "imaging/PictureHolder.h"
#include "imaging/ScaleCache.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QScrollBar;

namespace imaging {

// A cursor file that cannot be loaded.
class ECurException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCustomSpecImagePanel;

enum class TScrollBarKind { sbHorizontal, sbVertical };

// The settings of one of the panel's two scroll bars; the panel owns both.
class TSpecScrollBar {
public:
    TSpecScrollBar(TCustomSpecImagePanel* control, TScrollBarKind kind);

    // Copies Visible, Range, Position and Increment, in that order.
    void Assign(const TSpecScrollBar& source);

    TScrollBarKind Kind() const { return kind_; }
    quint16 Margin() const { return margin_; }
    void SetMargin(quint16 value);
    int Increment() const { return increment_; }
    void SetIncrement(int value); // kept within 1 ... 32767
    int Range() const { return range_; }
    void SetRange(int value); // never below 0
    int Position() const { return position_; }
    void SetPosition(int value); // kept within 0 ... MaxPosition()
    bool Tracking() const { return tracking_; }
    void SetTracking(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int MaxPosition() const { return maxPosition_; }

private:
    friend class TCustomSpecImagePanel;

    TCustomSpecImagePanel* control_;
    TScrollBarKind kind_;
    quint16 margin_ = 0;
    int increment_ = 8;
    int range_ = 0;
    int position_ = 0;
    bool tracking_ = false;
    bool visible_ = true;
    int maxPosition_ = 0;
    int page_ = 0;
};

enum class TBorderStyle { bsNone, bsSingle };

class TCustomSpecImagePanel : public QWidget {
    Q_OBJECT
public:
    explicit TCustomSpecImagePanel(QWidget* parent = nullptr);
    ~TCustomSpecImagePanel() override;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    PictureHolder& Picture() { return picture_; }
    const PictureHolder& Picture() const { return picture_; }
    void SetPicture(const PictureHolder& value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Tile() const { return tile_; }
    void SetTile(bool value);
    bool Fit() const { return fit_; }
    void SetFit(bool value);
    int Scale() const { return scale_; }
    void SetScale(int value);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value);
    QColor Color() const { return color_; }
    void SetColor(const QColor& value);
    TSpecScrollBar& HorzScrollBar() { return horz_; }
    TSpecScrollBar& VertScrollBar() { return vert_; }
    const TSpecScrollBar& HorzScrollBar() const { return horz_; }
    const TSpecScrollBar& VertScrollBar() const { return vert_; }

    int ScaledWidth() const;
    int ScaledHeight() const;
    int VisibleWidth() const;
    int VisibleHeight() const;
    QRect ImageRect() const;
    // The area inside the border and the scroll bars, in widget coordinates.
    QRect ClientRect() const;
    // Where the picture is drawn now, scrolled, in widget coordinates (Tile: the first tile).
    QRect ShownRect() const;
    // The shown size over the picture's size, per axis (1 at 100 %); 0 without a picture.
    QSizeF ShownZoom() const;
    // The picture coordinate (in picture pixels, within the picture) under a widget point.
    QPointF PicturePointAt(QPoint pos) const;
    // Scrolls so that picture coordinate point shows at widget point pos, as far as the bars go.
    void ShowPicturePointAt(QPointF point, QPoint pos);

    // An icon or metafile picture drawn on Color (the caller owns it); null for other pictures.
    std::unique_ptr<BitmapGraphic> RenderedCopy() const;
    // Makes the cursor's first image, on Color, the picture; ECurException when it cannot.
    void LoadCursorFile(const QString& path);
    QList<QRgb> GetPalette() const;

    // Pushes the bars' settings to the window and clamps the positions.
    void UpdateScrollBars();

    // Full pixels of part of a reduced picture (area in picture pixels), drawn over the reduced
    // pixels while this picture is shown: a picture too large to hold is read a part at a time.
    void SetDetail(const QImage& image, QRect area);
    QRect DetailArea() const;
    // The part of the picture the view shows now, in picture pixels; empty without a picture.
    QRect VisiblePictureArea() const;

signals:
    void OnResize();
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnMouseMove(Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnClick();
    void OnDblClick();
    // A slot may accept the event to take the key; otherwise the panel scrolls with it.
    void OnKeyDown(QKeyEvent* event);
    // A bitmap decoded at a reduced size is being shown larger than its pixels: the owner may
    // load it at full size. Sent once per picture.
    void FullResolutionNeeded();
    // The same view shows a part (in picture pixels) that the detail does not cover; sent at
    // each such paint, once for each part.
    void DetailNeeded(QRect area);
    // The wheel turned with Ctrl held: delta in eighths of a degree (120 a notch), pos in widget
    // coordinates. The panel does not scroll then.
    void OnZoomWheel(int delta, QPoint pos);
    // ShownZoom has changed (a zoom, a view mode, a new picture, a resize of a fitted view).
    void ShownZoomChanged();

protected:
    // Runs on every change of the picture, of a view mode or of the zoom.
    virtual void PictureChanged();
    // The graphic to draw for this paint and its release; descendants compose their own.
    virtual Graphic* AcquireDrawGraphic();
    virtual void ReleaseDrawGraphic(Graphic* graphic);
    // Draws graphic into rect; partial allows drawing only the visible part of a large bitmap.
    virtual void DrawGraphic(QPainter& painter, const QRect& rect, Graphic* graphic, bool partial);
    virtual void PaintPicture(QPainter& painter);
    virtual void PaintPictureDirect(QPainter& painter);

    bool Drawing() const { return drawing_; }
    bool Destroying() const { return destroying_; }
    ViewModes Modes() const;
    // The icon or metafile rendered as Acquire/RenderedCopy use it; null on failure.
    std::unique_ptr<BitmapGraphic> RenderGraphic(const Graphic& graphic, QSize size, qreal pixelRatio) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TSpecScrollBar;

    QSize FullClientSize() const;
    int FrameWidth() const;
    int BarThickness() const;
    BarDecision Bars() const;
    void DoAutoSize();
    void ResetScrolling();
    void LayoutBars();
    void BarActionTriggered(TSpecScrollBar& bar, int action);
    void BarValueChanged(TSpecScrollBar& bar, int value);
    // Stores a clamped position and moves the view; scroll moves the pixels already shown.
    void ApplyPosition(TSpecScrollBar& bar, int value, bool scroll);
    QScrollBar* WidgetOf(const TSpecScrollBar& bar) const;
    void DrawBitmap(QPainter& painter, const QRect& rect, const BitmapGraphic& graphic);
    void NoteShownZoom();

    TSpecScrollBar horz_;
    TSpecScrollBar vert_;
    QScrollBar* horzWidget_;
    QScrollBar* vertWidget_;
    QWidget* corner_;
    PictureHolder picture_;
    TBorderStyle borderStyle_ = TBorderStyle::bsNone;
    bool ctl3D_ = true;
    bool autoSize_ = false;
    bool center_ = false;
    bool stretch_ = false;
    bool tile_ = false;
    bool fit_ = false;
    int scale_ = 100;
    bool autoScroll_ = true;
    QColor color_;

    bool drawing_ = false;
    bool updatingBars_ = false;
    bool autoSizing_ = false;
    bool destroying_ = false;
    bool resetting_ = false;
    bool pressed_ = false;
    bool horzShown_ = false;
    bool vertShown_ = false;
    std::uint64_t fullResolutionAsked_ = 0;
    QImage detail_;
    QRect detailArea_, detailAsked_;
    std::uint64_t detailGeneration_ = 0;
    QSizeF shownZoom_;

    // The temporary bitmap of the current paint (an icon or metafile on Color); kept while the
    // picture, the size and the colour stay, so that scrolling does not render it again.
    std::unique_ptr<BitmapGraphic> drawGraphic_;
    std::uint64_t drawGraphicGeneration_ = 0;
    QSize drawGraphicSize_;
    QRgb drawGraphicColor_ = 0;
    ScaleCache scaleCache_;
};

// The published panel.
class TSpecImagePanel : public TCustomSpecImagePanel {
    Q_OBJECT
public:
    using TCustomSpecImagePanel::TCustomSpecImagePanel;
};

} // namespace imaging
