#include "imaging/MetafileDc.h"

#include <QLinearGradient>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>

namespace imaging::gdi {

namespace {

// Shapes whose mapped size passes this many target pixels come from broken or hostile files;
// drawing them would only burn time in the rasteriser.
constexpr double kMaxExtent = 1.0e6;
// Regions of more parts than this are taken by their bounds (see toRegion).
constexpr int kMaxRegionElements = 20000;
// How deep SaveDC may nest; real files use a handful of levels.
constexpr std::size_t kMaxSaved = 1024;

GdiObject stockObject(std::uint32_t index, bool& ok)
{
    ok = true;
    GdiObject o;
    switch (index & 0x7FFFFFFF) {
    case WHITE_BRUSH:
        o.type = GdiObject::Brush;
        o.color = Qt::white;
        break;
    case LTGRAY_BRUSH:
        o.type = GdiObject::Brush;
        o.color = QColor(192, 192, 192);
        break;
    case GRAY_BRUSH:
        o.type = GdiObject::Brush;
        o.color = QColor(128, 128, 128);
        break;
    case DKGRAY_BRUSH:
        o.type = GdiObject::Brush;
        o.color = QColor(64, 64, 64);
        break;
    case BLACK_BRUSH:
        o.type = GdiObject::Brush;
        o.color = Qt::black;
        break;
    case NULL_BRUSH:
        o.type = GdiObject::Brush;
        o.brushStyle = BS_NULL;
        break;
    case WHITE_PEN:
        o.type = GdiObject::Pen;
        o.color = Qt::white;
        break;
    case BLACK_PEN:
        o.type = GdiObject::Pen;
        o.color = Qt::black;
        break;
    case NULL_PEN:
        o.type = GdiObject::Pen;
        o.penStyle = PS_NULL;
        break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        o.type = GdiObject::Font;
        o.font.face = QStringLiteral("Courier New");
        o.font.height = -13;
        break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case DEFAULT_GUI_FONT:
        o.type = GdiObject::Font;
        o.font.face = QStringLiteral("Arial");
        o.font.height = -13;
        break;
    case DEFAULT_PALETTE: o.type = GdiObject::Palette; break;
    case DC_BRUSH:
        o.type = GdiObject::Brush;
        o.color = Qt::white;
        break;
    case DC_PEN:
        o.type = GdiObject::Pen;
        o.color = Qt::black;
        break;
    default: ok = false;
    }
    return o;
}

QPainterPath rectPath(const QRectF& r)
{
    QPainterPath p;
    p.addRect(r.normalized());
    return p;
}

// Qt's arcs take the angle of the circle before it is squeezed into the ellipse; GDI gives the
// direction of a radial line.
double parametric(double degrees, double rx, double ry)
{
    const double a = qDegreesToRadians(degrees);
    return qRadiansToDegrees(std::atan2(rx * std::sin(a), ry * std::cos(a)));
}

} // namespace

QColor colorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

GdiObject brushObject(int style, std::uint32_t colour, int hatch)
{
    GdiObject o;
    o.type = GdiObject::Brush;
    o.brushStyle = style == BS_NULL || style == BS_HATCHED ? style : BS_SOLID;
    o.color = colorRef(colour);
    o.hatch = hatch;
    return o;
}

Dc::Dc(QPainter& painter, const QRectF& target, const QRectF& deviceFrame, QSizeF pixelsPerMm)
    : p_(painter), target_(target), pixelsPerMm_(pixelsPerMm), deviceFrame_(deviceFrame)
{
    const double fw = deviceFrame.width() == 0 ? 1 : deviceFrame.width();
    const double fh = deviceFrame.height() == 0 ? 1 : deviceFrame.height();
    const double sx = target.width() / fw, sy = target.height() / fh;
    deviceToTarget_ = QTransform(sx, 0, 0, sy, target.x() - deviceFrame.x() * sx, target.y() - deviceFrame.y() * sy);
    bool ok;
    state_.pen = stockObject(7, ok);
    state_.brush = stockObject(0, ok);
    state_.font = stockObject(13, ok);
    state_.font.font.height = 0;
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    applyClip();
}

Dc::~Dc() { p_.restore(); }

// Mapping ------------------------------------------------------------------------------------

QTransform Dc::logicalToDevice() const
{
    const State& s = state_;
    double sx = 1, sy = 1;
    QPointF vOrg = s.viewportOrg;
    if (windowOnFrame_) {
        sx = s.windowExt.width() != 0 ? deviceFrame_.width() / s.windowExt.width() : 1;
        sy = s.windowExt.height() != 0 ? deviceFrame_.height() / s.windowExt.height() : 1;
        if (s.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        vOrg = deviceFrame_.topLeft();
    } else {
        double mm = 0;
        switch (s.mapMode) {
        case MM_LOMETRIC: mm = 0.1; break;
        case MM_HIMETRIC: mm = 0.01; break;
        case MM_LOENGLISH: mm = 0.254; break;
        case MM_HIENGLISH: mm = 0.0254; break;
        case MM_TWIPS: mm = 25.4 / 1440; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            sx = s.windowExt.width() != 0 ? s.viewportExt.width() / s.windowExt.width() : 1;
            sy = s.windowExt.height() != 0 ? s.viewportExt.height() / s.windowExt.height() : 1;
            if (s.mapMode == MM_ISOTROPIC) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break;
        }
        if (mm > 0) {
            sx = pixelsPerMm_.width() * mm;
            sy = -pixelsPerMm_.height() * mm;
        }
    }
    const QTransform page(sx, 0, 0, sy, vOrg.x() - s.windowOrg.x() * sx, vOrg.y() - s.windowOrg.y() * sy);
    return s.world * page;
}

QTransform Dc::logicalToTarget() const { return logicalToDevice() * deviceToTarget_; }

void Dc::setMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    state_.mapMode = mode;
}

void Dc::setWindowExt(QSizeF s)
{
    if (s.width() == 0 || s.height() == 0)
        return; // GDI refuses a zero extent
    state_.windowExt = s;
}

void Dc::setViewportExt(QSizeF s)
{
    if (s.width() == 0 || s.height() == 0)
        return;
    state_.viewportExt = s;
}

void Dc::scaleWindowExt(double xn, double xd, double yn, double yd)
{
    if (xd == 0 || yd == 0)
        return;
    setWindowExt(QSizeF(state_.windowExt.width() * xn / xd, state_.windowExt.height() * yn / yd));
}

void Dc::scaleViewportExt(double xn, double xd, double yn, double yd)
{
    if (xd == 0 || yd == 0)
        return;
    setViewportExt(QSizeF(state_.viewportExt.width() * xn / xd, state_.viewportExt.height() * yn / yd));
}

bool Dc::setWorld(const QTransform& t)
{
    if (!finite(t) || std::abs(t.determinant()) < 1e-12)
        return false;
    state_.world = t;
    return true;
}

void Dc::modifyWorld(const QTransform& t, int mode)
{
    switch (mode) {
    case MWT_IDENTITY: state_.world = QTransform(); break;
    case MWT_LEFTMULTIPLY: setWorld(t * state_.world); break;
    case MWT_RIGHTMULTIPLY: setWorld(state_.world * t); break;
    case MWT_SET: setWorld(t); break;
    default: break;
    }
}

// States -------------------------------------------------------------------------------------

void Dc::save()
{
    if (saved_.size() < kMaxSaved)
        saved_.push_back(state_);
}

void Dc::restore(int which)
{
    if (saved_.empty())
        return;
    std::size_t keep;
    if (which < 0) {
        const std::size_t back = std::size_t(-std::int64_t(which));
        if (back > saved_.size())
            return;
        keep = saved_.size() - back;
    } else {
        if (which == 0 || std::size_t(which) > saved_.size())
            return;
        keep = std::size_t(which) - 1;
    }
    state_ = saved_[keep];
    saved_.resize(keep);
    applyClip();
}

// Objects ------------------------------------------------------------------------------------

void Dc::putObject(std::uint32_t index, GdiObject object)
{
    if (index & 0x80000000u)
        return; // stock objects cannot be replaced
    objects_[index] = std::move(object);
}

int Dc::putObjectFirstFree(GdiObject object, int limit)
{
    // Freed slots are kept apart, so that a file of many objects costs no search per object.
    int slot;
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else {
        if (nextSlot_ >= limit)
            return -1;
        slot = nextSlot_++;
    }
    objects_[std::uint32_t(slot)] = std::move(object);
    return slot;
}

const GdiObject* Dc::object(std::uint32_t index) const
{
    auto it = objects_.find(index);
    return it == objects_.end() ? nullptr : &it->second;
}

void Dc::selectObject(std::uint32_t index)
{
    GdiObject o;
    if (index & 0x80000000u) {
        bool ok;
        o = stockObject(index, ok);
        if (!ok)
            return;
    } else if (const GdiObject* found = object(index)) {
        o = *found;
    } else {
        return;
    }
    switch (o.type) {
    case GdiObject::Pen: state_.pen = o; break;
    case GdiObject::Brush: state_.brush = o; break;
    case GdiObject::Font: state_.font = o; break;
    case GdiObject::Region: selectClipLogical(o.region, RGN_COPY); break;
    case GdiObject::Palette: break;
    }
}

void Dc::deleteObject(std::uint32_t index)
{
    if (objects_.erase(index) && index < std::uint32_t(nextSlot_))
        freeSlots_.insert(int(index));
}

// Clipping -----------------------------------------------------------------------------------

QRegion Dc::toRegion(const QPainterPath& targetPath) const
{
    const QRectF b = targetPath.boundingRect();
    if (!std::isfinite(b.width()) || !std::isfinite(b.height()))
        return {};
    // Splitting a path into polygons grows with the square of its parts; a region of
    // thousands of rectangles is clipped to its bounds instead.
    if (targetPath.elementCount() > kMaxRegionElements)
        return QRegion(b.intersected(target_).toAlignedRect());
    const QRectF limit =
        target_.adjusted(-target_.width() - 2, -target_.height() - 2, target_.width() + 2, target_.height() + 2);
    QPainterPath clipped = targetPath;
    if (!limit.contains(b)) {
        QPainterPath lim;
        lim.addRect(limit);
        clipped = targetPath.intersected(lim);
    }
    QRegion r;
    for (const QPolygonF& poly : clipped.toFillPolygons())
        r = r.united(QRegion(poly.toPolygon(), clipped.fillRule()));
    return r;
}

void Dc::combineClip(const QRegion& region, int mode)
{
    const QRegion whole(target_.toAlignedRect());
    const QRegion current = state_.clip ? *state_.clip : whole;
    switch (mode) {
    case RGN_AND: state_.clip = current.intersected(region); break;
    case RGN_OR: state_.clip = current.united(region); break;
    case RGN_XOR: state_.clip = current.xored(region); break;
    case RGN_DIFF: state_.clip = current.subtracted(region); break;
    case RGN_COPY: state_.clip = region; break;
    default: return;
    }
    applyClip();
}

void Dc::applyClip()
{
    p_.setTransform(QTransform());
    p_.setClipRect(target_);
    if (state_.clip)
        p_.setClipRegion(*state_.clip, Qt::IntersectClip);
}

void Dc::intersectClipRect(const QRectF& logical)
{
    combineClip(toRegion(logicalToTarget().map(rectPath(logical))), RGN_AND);
}

void Dc::excludeClipRect(const QRectF& logical)
{
    combineClip(toRegion(logicalToTarget().map(rectPath(logical))), RGN_DIFF);
}

void Dc::offsetClip(QPointF logical)
{
    if (!state_.clip)
        return;
    const QTransform t = logicalToTarget();
    const QPointF d = t.map(logical) - t.map(QPointF(0, 0));
    if (!std::isfinite(d.x()) || !std::isfinite(d.y()) || std::abs(d.x()) > kMaxExtent || std::abs(d.y()) > kMaxExtent)
        return;
    state_.clip->translate(d.toPoint());
    applyClip();
}

void Dc::selectClipDevice(const QPainterPath* deviceRegion, int mode)
{
    if (!deviceRegion) {
        if (mode == RGN_COPY) {
            state_.clip.reset();
            applyClip();
        }
        return;
    }
    combineClip(toRegion(deviceToTarget_.map(*deviceRegion)), mode);
}

void Dc::selectClipLogical(const QPainterPath& logicalRegion, int mode)
{
    combineClip(toRegion(logicalToTarget().map(logicalRegion)), mode);
}

void Dc::selectClipPath(int mode)
{
    combineClip(toRegion(deviceToTarget_.map(path_)), mode);
    path_ = QPainterPath();
    inPath_ = false;
}

// Paths --------------------------------------------------------------------------------------

void Dc::beginPath()
{
    path_ = QPainterPath();
    inPath_ = true;
}

void Dc::abortPath()
{
    path_ = QPainterPath();
    inPath_ = false;
}

void Dc::closeFigure()
{
    if (inPath_)
        path_.closeSubpath();
}

void Dc::addToPath(const QPainterPath& logical) { path_.addPath(logicalToDevice().map(logical)); }

void Dc::finishPath(bool fill, bool stroke)
{
    inPath_ = false;
    const QPainterPath dev = path_;
    path_ = QPainterPath();
    // The path was kept in device units; drawShape maps logical ones.
    drawShape(logicalToDevice().inverted().map(dev), fill, stroke);
}

// Drawing ------------------------------------------------------------------------------------

bool Dc::useRasterOps() const { return p_.paintEngine() && p_.paintEngine()->type() == QPaintEngine::Raster; }

bool Dc::sane(const QRectF& b) const
{
    if (!std::isfinite(b.left()) || !std::isfinite(b.top()) || !std::isfinite(b.width()) || !std::isfinite(b.height()))
        return false;
    return std::abs(b.left()) < kMaxExtent && std::abs(b.top()) < kMaxExtent && b.width() < kMaxExtent &&
           b.height() < kMaxExtent;
}

QPen Dc::makePen(const QTransform& t) const
{
    const GdiObject& pen = state_.pen;
    const int style = pen.penStyle & 0xF;
    if (style == PS_NULL)
        return QPen(Qt::NoPen);
    QPen qp(state_.rop2 == R2_BLACK ? QColor(Qt::black) : state_.rop2 == R2_WHITE ? QColor(Qt::white) : pen.color);
    const double scale = scaleX(t);
    const double deviceWidth = pen.penWidth * scale;
    const double maxWidth = 4 * std::max(target_.width(), target_.height()) + 4;
    if (deviceWidth <= 1.5 || !std::isfinite(deviceWidth)) {
        qp.setWidthF(1);
        qp.setCosmetic(true);
    } else {
        qp.setWidthF(deviceWidth > maxWidth ? maxWidth / scale : pen.penWidth);
    }
    switch (style) {
    case PS_DASH: qp.setStyle(Qt::DashLine); break;
    case PS_DOT: qp.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: qp.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: qp.setStyle(Qt::DashDotDotLine); break;
    default: qp.setStyle(Qt::SolidLine); break;
    }
    switch (pen.penStyle & 0xF00) {
    case 0x100: qp.setCapStyle(Qt::SquareCap); break;
    case 0x200: qp.setCapStyle(Qt::FlatCap); break;
    default: qp.setCapStyle(qp.isCosmetic() ? Qt::FlatCap : Qt::RoundCap); break;
    }
    switch (pen.penStyle & 0xF000) {
    case 0x1000: qp.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: qp.setJoinStyle(Qt::MiterJoin); break;
    default: qp.setJoinStyle(Qt::RoundJoin); break;
    }
    return qp;
}

QBrush Dc::makeBrush(const GdiObject& b) const
{
    switch (b.brushStyle) {
    case BS_NULL: return Qt::NoBrush;
    case BS_HATCHED: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch >= 0 && b.hatch < 6 ? hatches[b.hatch] : Qt::SolidPattern);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN: {
        if (b.pattern.isNull())
            return QBrush(b.color);
        QImage img = b.pattern;
        if (b.monoPattern) {
            // 0 bits take the text colour and 1 bits the background colour.
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    row[x] = qGray(row[x]) < 128 ? state_.textColor.rgb() : state_.bkColor.rgb();
            }
        }
        return QBrush(img);
    }
    default:
        return QBrush(state_.rop2 == R2_BLACK   ? QColor(Qt::black)
                      : state_.rop2 == R2_WHITE ? QColor(Qt::white)
                                                : b.color);
    }
}

void Dc::drawShape(const QPainterPath& logicalIn, bool fill, bool stroke)
{
    if (inPath_) {
        addToPath(logicalIn);
        return;
    }
    if (state_.rop2 == R2_NOP)
        return;
    const QTransform t = logicalToTarget();
    if (!sane(t.mapRect(logicalIn.boundingRect())))
        return;
    QPainterPath logical = logicalIn;
    logical.setFillRule(state_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (useRasterOps()) {
        switch (state_.rop2) {
        case R2_NOT: mode = QPainter::RasterOp_NotDestination; break;
        case R2_XORPEN: mode = QPainter::RasterOp_SourceXorDestination; break;
        case R2_MASKPEN: mode = QPainter::RasterOp_SourceAndDestination; break;
        case R2_MERGEPEN: mode = QPainter::RasterOp_SourceOrDestination; break;
        default: break;
        }
    }
    p_.setCompositionMode(mode);
    p_.setTransform(t);
    if (fill && state_.brush.brushStyle != BS_NULL) {
        QBrush brush = makeBrush(state_.brush);
        if (state_.brush.brushStyle == BS_HATCHED && state_.bkMode == OPAQUE)
            p_.fillPath(logical, state_.bkColor);
        if (brush.style() == Qt::TexturePattern || brush.style() >= Qt::HorPattern) {
            // GDI lays patterns in device pixels, not in logical units.
            brush.setTransform(QTransform::fromScale(1 / std::max(scaleX(t), 1e-9), 1 / std::max(scaleY(t), 1e-9)));
        }
        p_.fillPath(logical, brush);
    }
    if (stroke) {
        QPen pen = makePen(t);
        if (pen.style() != Qt::NoPen) {
            if (pen.style() != Qt::SolidLine && state_.bkMode == OPAQUE) {
                QPen gaps = pen;
                gaps.setStyle(Qt::SolidLine);
                gaps.setColor(state_.bkColor);
                p_.strokePath(logical, gaps);
            }
            p_.strokePath(logical, pen);
        }
    }
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setTransform(QTransform());
}

void Dc::moveTo(QPointF p)
{
    state_.current = p;
    if (inPath_)
        path_.moveTo(logicalToDevice().map(p));
}

void Dc::lineTo(QPointF p)
{
    if (inPath_) {
        if (path_.elementCount() == 0)
            path_.moveTo(logicalToDevice().map(state_.current));
        path_.lineTo(logicalToDevice().map(p));
    } else {
        QPainterPath line(state_.current);
        line.lineTo(p);
        drawShape(line, false, true);
    }
    state_.current = p;
}

void Dc::polyline(const QList<QPointF>& pts)
{
    if (pts.size() < 2)
        return;
    QPainterPath path(pts[0]);
    for (qsizetype i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    drawShape(path, false, true);
}

void Dc::polylineTo(const QList<QPointF>& pts)
{
    if (pts.isEmpty())
        return;
    if (inPath_) {
        for (const QPointF& p : pts)
            lineTo(p);
        return;
    }
    QPainterPath path(state_.current);
    for (const QPointF& p : pts)
        path.lineTo(p);
    drawShape(path, false, true);
    state_.current = pts.last();
}

void Dc::polyBezier(const QList<QPointF>& pts, bool fromCurrent)
{
    qsizetype i = 0;
    QPainterPath path;
    if (fromCurrent) {
        path.moveTo(state_.current);
    } else {
        if (pts.isEmpty())
            return;
        path.moveTo(pts[0]);
        i = 1;
    }
    for (; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    if (inPath_) {
        if (fromCurrent && path_.elementCount() > 0) {
            QPainterPath dev = logicalToDevice().map(path);
            path_.connectPath(dev);
        } else {
            addToPath(path);
        }
    } else {
        drawShape(path, false, true);
    }
    if (fromCurrent)
        state_.current = path.currentPosition();
}

void Dc::polyDraw(const QList<QPointF>& pts, const QList<std::uint8_t>& types)
{
    QPainterPath path(state_.current);
    for (qsizetype i = 0; i < pts.size() && i < types.size(); ++i) {
        const int t = types[i] & ~1;
        if (t == 6) {
            path.moveTo(pts[i]);
        } else if (t == 2) {
            path.lineTo(pts[i]);
        } else if (t == 4 && i + 2 < pts.size()) {
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 2;
        }
        if (i < types.size() && (types[i] & 1))
            path.closeSubpath();
    }
    state_.current = path.currentPosition();
    drawShape(path, false, true);
}

void Dc::polygon(const QList<QPointF>& pts)
{
    if (pts.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(pts));
    path.closeSubpath();
    drawShape(path, true, true);
}

void Dc::polyPolygon(const QList<QList<QPointF>>& polys)
{
    QPainterPath path;
    for (const auto& pts : polys) {
        if (pts.size() < 2)
            continue;
        path.addPolygon(QPolygonF(pts));
        path.closeSubpath();
    }
    drawShape(path, true, true);
}

void Dc::polyPolyline(const QList<QList<QPointF>>& lines)
{
    QPainterPath path;
    for (const auto& pts : lines) {
        if (pts.size() < 2)
            continue;
        path.moveTo(pts[0]);
        for (qsizetype i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
    }
    drawShape(path, false, true);
}

void Dc::rectangle(const QRectF& r) { drawShape(rectPath(r), true, true); }

void Dc::roundRect(const QRectF& r, QSizeF corner)
{
    QPainterPath path;
    path.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    drawShape(path, true, true);
}

void Dc::ellipse(const QRectF& r)
{
    QPainterPath path;
    path.addEllipse(r.normalized());
    drawShape(path, true, true);
}

void Dc::arc(ArcKind kind, const QRectF& boxIn, QPointF start, QPointF end)
{
    const QRectF box = boxIn.normalized();
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (rx <= 0 || ry <= 0)
        return;
    const QPointF c = box.center();
    const double aS = start == c ? 0 : QLineF(c, start).angle();
    const double aE = end == c ? 0 : QLineF(c, end).angle();
    const double tS = parametric(aS, rx, ry), tE = parametric(aE, rx, ry);
    double ccw = std::fmod(tE - tS + 720.0, 360.0);
    if (ccw < 1e-9)
        ccw = 360;
    // GDI turns counter-clockwise as seen on the device; a mapping that flips an axis turns
    // Qt's logical direction around.
    bool logicalCcw = !state_.clockwise;
    if (logicalToTarget().determinant() < 0)
        logicalCcw = !logicalCcw;
    const double sweep = logicalCcw ? ccw : -(360 - ccw == 0 ? 360 : 360 - ccw);
    QPainterPath path;
    switch (kind) {
    case Pie:
        path.moveTo(c);
        path.arcTo(box, tS, sweep);
        path.closeSubpath();
        break;
    case ArcTo:
        path.moveTo(state_.current);
        path.arcTo(box, tS, sweep);
        break;
    default:
        path.arcMoveTo(box, tS);
        path.arcTo(box, tS, sweep);
        if (kind == Chord)
            path.closeSubpath();
        break;
    }
    if (kind == ArcTo)
        state_.current = path.currentPosition();
    drawShape(path, kind == Chord || kind == Pie, true);
}

void Dc::angleArc(QPointF centre, double radius, double startDeg, double sweepDeg)
{
    if (!std::isfinite(radius) || !std::isfinite(startDeg) || !std::isfinite(sweepDeg) || radius < 0)
        return;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path(state_.current);
    path.arcTo(box, startDeg, std::clamp(sweepDeg, -3600.0, 3600.0));
    state_.current = path.currentPosition();
    drawShape(path, false, true);
}

void Dc::setPixel(QPointF p, const QColor& c)
{
    if (inPath_)
        return;
    const QTransform t = logicalToTarget();
    const QPointF q = t.map(p);
    if (!sane(QRectF(q, QSizeF(1, 1))))
        return;
    p_.fillRect(QRectF(q, QSizeF(std::max(1.0, scaleX(t)), std::max(1.0, scaleY(t)))), c);
}

void Dc::fillRegion(const QPainterPath& logical, const GdiObject* brush)
{
    const GdiObject keepBrush = state_.brush, keepPen = state_.pen;
    if (brush)
        state_.brush = *brush;
    state_.pen.penStyle = PS_NULL;
    const bool wasInPath = inPath_;
    inPath_ = false;
    drawShape(logical, true, false);
    inPath_ = wasInPath;
    state_.brush = keepBrush;
    state_.pen = keepPen;
}

void Dc::frameRegion(const QPainterPath& logical, const GdiObject* brush, QSizeF stroke)
{
    if (logical.elementCount() > kMaxRegionElements)
        return;
    // The frame is the region less the region shrunk by the stroke size.
    QPainterPath inner;
    for (const QPolygonF& poly : logical.toFillPolygons()) {
        QRectF r = poly.boundingRect().adjusted(stroke.width(), stroke.height(), -stroke.width(), -stroke.height());
        if (r.isValid())
            inner.addRect(r);
    }
    fillRegion(logical.subtracted(inner), brush);
}

void Dc::invertRegion(const QPainterPath& logical)
{
    if (!useRasterOps())
        return;
    const QTransform t = logicalToTarget();
    if (!sane(t.mapRect(logical.boundingRect())))
        return;
    p_.setTransform(t);
    p_.setCompositionMode(QPainter::RasterOp_NotDestination);
    p_.fillPath(logical, Qt::black);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p_.setTransform(QTransform());
}

void Dc::gradientRect(const QRectF& r, const QColor& a, const QColor& b, bool vertical)
{
    const QTransform t = logicalToTarget();
    if (!sane(t.mapRect(r)))
        return;
    QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p_.setTransform(t);
    p_.fillRect(r, g);
    p_.setTransform(QTransform());
}

void Dc::gradientTriangle(const QPolygonF& tri, const QColor& c)
{
    const GdiObject keepBrush = state_.brush, keepPen = state_.pen;
    state_.brush = GdiObject{};
    state_.brush.type = GdiObject::Brush;
    state_.brush.color = c;
    state_.pen.penStyle = PS_NULL;
    QPainterPath path;
    path.addPolygon(tri);
    path.closeSubpath();
    drawShape(path, true, false);
    state_.brush = keepBrush;
    state_.pen = keepPen;
}

} // namespace imaging::gdi
