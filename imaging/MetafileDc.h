#pragma once
// The device context that the WMF and EMF players draw through: the GDI state (mapping,
// objects, colours, text settings, clipping, the saved states), the object table, and the
// drawing primitives on a QPainter. The two players only decode their records into calls here.
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace imaging::gdi {

// GDI constants the records carry.
enum MapMode {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};
enum { TRANSPARENT = 1, OPAQUE = 2 };
enum { ALTERNATE = 1, WINDING = 2 };
enum { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000 };
enum { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };
enum { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL };
enum { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5 };
enum { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY, MWT_RIGHTMULTIPLY, MWT_SET };
enum {
    R2_BLACK = 1,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_MASKPEN = 9,
    R2_NOP = 11,
    R2_COPYPEN = 13,
    R2_MERGEPEN = 15,
    R2_WHITE = 16
};
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
// Stock objects: an object index with the top bit set names one of these.
enum StockObject {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH,
    GRAY_BRUSH,
    DKGRAY_BRUSH,
    BLACK_BRUSH,
    NULL_BRUSH,
    WHITE_PEN,
    BLACK_PEN,
    NULL_PEN,
    OEM_FIXED_FONT = 10,
    ANSI_FIXED_FONT,
    ANSI_VAR_FONT,
    SYSTEM_FONT,
    DEVICE_DEFAULT_FONT,
    DEFAULT_PALETTE,
    SYSTEM_FIXED_FONT,
    DEFAULT_GUI_FONT,
    DC_BRUSH,
    DC_PEN
};

QColor colorRef(std::uint32_t c);

struct LogFont {
    int height = 0;
    int width = 0;
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
    int pitchAndFamily = 0;
    QString face;
};

struct GdiObject {
    enum Type { Pen, Brush, Font, Palette, Region } type = Pen;
    // Pen
    int penStyle = PS_SOLID;
    double penWidth = 0;
    QColor color = Qt::black; // pen and solid or hatched brush colour
    int brushStyle = BS_SOLID;
    int hatch = 0;
    QImage pattern;
    bool monoPattern = false; // a 1-bit pattern takes the text and background colours
    LogFont font;
    QPainterPath region; // in the units the record gave
};

// A logical brush: style 0 solid, 1 null, 2 hatched; other styles need a bitmap and fall back
// to solid.
GdiObject brushObject(int style, std::uint32_t colour, int hatch);

struct State {
    int mapMode = MM_TEXT;
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    QTransform world;
    GdiObject pen;
    GdiObject brush;
    GdiObject font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    int bkMode = OPAQUE;
    int textAlign = 0;
    int polyFillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    bool clockwise = false;
    QPointF current{0, 0};
    std::optional<QRegion> clip; // in target pixels; a region keeps every clip operation cheap
};

// Plays GDI calls onto a painter. Coordinates of the calls are logical; the mapping from logical
// to the reference device is the state's, and the device frame maps onto the target rectangle.
class Dc {
public:
    // deviceFrame: the part of the reference device that the picture covers, in its pixels.
    // pixelsPerMm: of the reference device, for the fixed mapping modes.
    Dc(QPainter& painter, const QRectF& target, const QRectF& deviceFrame, QSizeF pixelsPerMm);
    ~Dc();

    State& state() { return state_; }
    // The whole mapping, logical to target.
    QTransform logicalToTarget() const;
    QTransform logicalToDevice() const;
    const QTransform& deviceToTarget() const { return deviceToTarget_; }
    // A WMF player maps the window onto the device frame whatever the mapping mode says.
    void setWindowOnFrame(bool on) { windowOnFrame_ = on; }

    // Mapping
    void setMapMode(int mode);
    void setWindowOrg(QPointF p) { state_.windowOrg = p; }
    void setWindowExt(QSizeF s);
    void setViewportOrg(QPointF p) { state_.viewportOrg = p; }
    void setViewportExt(QSizeF s);
    void scaleWindowExt(double xn, double xd, double yn, double yd);
    void scaleViewportExt(double xn, double xd, double yn, double yd);
    // False for a transform with non-finite or degenerate entries, which is then ignored.
    bool setWorld(const QTransform& t);
    void modifyWorld(const QTransform& t, int mode);

    // States
    void save();
    void restore(int which); // negative: relative to the current; positive: absolute

    // Objects: an index table with stock objects behind the top bit.
    void putObject(std::uint32_t index, GdiObject object);
    // Lowest free slot, for WMF, whose creation records name none; -1 when the table is full.
    int putObjectFirstFree(GdiObject object, int limit);
    void selectObject(std::uint32_t index);
    void deleteObject(std::uint32_t index);
    const GdiObject* object(std::uint32_t index) const;

    // Clipping: rectangles and regions in logical units unless said otherwise.
    void intersectClipRect(const QRectF& logical);
    void excludeClipRect(const QRectF& logical);
    void offsetClip(QPointF logical);
    void selectClipDevice(const QPainterPath* deviceRegion, int mode); // nullptr with RGN_COPY resets
    void selectClipLogical(const QPainterPath& logicalRegion, int mode);
    void selectClipPath(int mode);

    // Paths
    void beginPath();
    void endPath() { inPath_ = false; }
    void abortPath();
    void closeFigure();
    void fillPath() { finishPath(true, false); }
    void strokePath() { finishPath(false, true); }
    void strokeAndFillPath() { finishPath(true, true); }

    // Drawing, in logical units.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const QList<QPointF>& points);
    void polylineTo(const QList<QPointF>& points);
    void polyBezier(const QList<QPointF>& points, bool fromCurrent);
    void polyDraw(const QList<QPointF>& points, const QList<std::uint8_t>& types);
    void polygon(const QList<QPointF>& points);
    void polyPolygon(const QList<QList<QPointF>>& polygons);
    void polyPolyline(const QList<QList<QPointF>>& lines);
    void rectangle(const QRectF& r);
    void roundRect(const QRectF& r, QSizeF corner);
    void ellipse(const QRectF& r);
    enum ArcKind { Arc, Chord, Pie, ArcTo };
    void arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDeg, double sweepDeg);
    void setPixel(QPointF p, const QColor& c);
    // Fills with a brush given by value (FillRgn, FrameRgn) or the selected one.
    void fillRegion(const QPainterPath& logical, const GdiObject* brush);
    void frameRegion(const QPainterPath& logical, const GdiObject* brush, QSizeF stroke);
    void invertRegion(const QPainterPath& logical);
    void gradientRect(const QRectF& r, const QColor& a, const QColor& b, bool vertical);
    void gradientTriangle(const QPolygonF& tri, const QColor& c);

    // Text: chars in display order with optional advances (logical units).
    void textOut(QPointF ref, const QString& text, const QList<double>& dx, int options, const QRectF* rect);

    // Bitmaps: source rectangle in the image's own pixels (top-down), rop a ternary raster op.
    void stretchBlt(const QRectF& dest, const QImage& image, const QRectF& source, std::uint32_t rop);
    void alphaBlend(const QRectF& dest, const QImage& image, const QRectF& source, int constantAlpha, bool perPixel);
    void transparentBlt(const QRectF& dest, const QImage& image, const QRectF& source, QRgb key);
    // A raster op without a source: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS.
    void patBlt(const QRectF& dest, std::uint32_t rop);

    QString decodeText(const QByteArray& bytes) const;

private:
    void finishPath(bool fill, bool stroke);
    void applyClip();
    void combineClip(const QRegion& region, int mode);
    QRegion toRegion(const QPainterPath& targetPath) const;
    bool useRasterOps() const;
    QPen makePen(const QTransform& t) const;
    QBrush makeBrush(const GdiObject& brush) const;
    void drawShape(const QPainterPath& logical, bool fill, bool stroke);
    void addToPath(const QPainterPath& logical);
    bool sane(const QRectF& targetBounds) const;
    QTransform placement(const QRectF& dest, const QRectF& source) const;
    void fixIsotropic();

    QPainter& p_;
    QRectF target_;
    QTransform deviceToTarget_;
    QSizeF pixelsPerMm_;
    bool windowOnFrame_ = false;
    QRectF deviceFrame_;
    State state_;
    std::vector<State> saved_;
    std::map<std::uint32_t, GdiObject> objects_;
    std::set<int> freeSlots_;
    int nextSlot_ = 0;
    bool inPath_ = false;
    QPainterPath path_; // in device coordinates
};

// False for a transform with a non-finite or absurdly large entry.
inline bool finite(const QTransform& t)
{
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    return true;
}
// How many target pixels one logical unit spans along x and along y.
inline double scaleX(const QTransform& t) { return std::hypot(t.m11(), t.m12()); }
inline double scaleY(const QTransform& t) { return std::hypot(t.m21(), t.m22()); }

// Ternary raster op codes (the high word's low byte of a ROP3).
inline int ropCode(std::uint32_t rop) { return int((rop >> 16) & 0xFF); }

} // namespace imaging::gdi
