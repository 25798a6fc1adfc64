#include "imaging/Emf.h"

#include "imaging/Dib.h"
#include "imaging/MetafileDc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

constexpr quint32 kSignature = 0x464D4520; // " EMF"
constexpr double kScreenDpi = 96.0;

// One record, read safely: every accessor gives 0 past the record's end.
struct Rec {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;
    quint32 type = 0;
    bool has(std::size_t bytes) const { return bytes <= n; }
    quint32 u32(std::size_t at) const
    {
        return at + 4 <= n ? quint32(p[at]) | (quint32(p[at + 1]) << 8) | (quint32(p[at + 2]) << 16) |
                                 (quint32(p[at + 3]) << 24)
                           : 0;
    }
    qint32 i32(std::size_t at) const { return qint32(u32(at)); }
    int i16(std::size_t at) const { return at + 2 <= n ? std::int16_t(p[at] | (p[at + 1] << 8)) : 0; }
    int u16(std::size_t at) const { return at + 2 <= n ? p[at] | (p[at + 1] << 8) : 0; }
    float f32(std::size_t at) const
    {
        quint32 v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    QPointF point(std::size_t at) const { return QPointF(i32(at), i32(at + 4)); }
    QSizeF sizeAt(std::size_t at) const { return QSizeF(i32(at), i32(at + 4)); }
    QRectF rect(std::size_t at) const { return QRectF(point(at), point(at + 8)); }
    QTransform xform(std::size_t at) const
    {
        return QTransform(f32(at), f32(at + 4), f32(at + 8), f32(at + 12), f32(at + 16), f32(at + 20));
    }
    // count points of 8 (wide) or 4 bytes from at; empty when they do not fit.
    QList<QPointF> points(std::size_t at, quint32 count, bool wide) const
    {
        QList<QPointF> out;
        const std::size_t each = wide ? 8 : 4;
        if (count > n / each || at + std::size_t(count) * each > n)
            return out;
        out.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            const std::size_t o = at + std::size_t(i) * each;
            out.append(wide ? point(o) : QPointF(i16(o), i16(o + 2)));
        }
        return out;
    }
    QByteArray bytes(std::size_t at, std::size_t len) const
    {
        if (at > n || len > n - at)
            return {};
        return QByteArray(reinterpret_cast<const char*>(p + at), qsizetype(len));
    }
};

// RGNDATA: a header of 32 bytes, then its rectangles.
QPainterPath readRegion(const Rec& r, std::size_t at, std::size_t len)
{
    QPainterPath path;
    if (len < 32 || at > r.n || len > r.n - at)
        return path;
    const quint32 count = r.u32(at + 8);
    for (quint32 i = 0; i < count && 32 + std::size_t(i + 1) * 16 <= len; ++i)
        path.addRect(r.rect(at + 32 + std::size_t(i) * 16).normalized());
    return path;
}

QImage dibAt(const Rec& r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits, std::size_t cbBits,
             bool useAlpha, bool* bottomUp = nullptr)
{
    if (cbBmi == 0 || offBmi > r.n || cbBmi > r.n - offBmi || offBits > r.n)
        return {};
    cbBits = std::min(cbBits, r.n - offBits);
    QString error;
    if (bottomUp) {
        dib::Header h;
        if (!dib::parseHeader(r.p + offBmi, cbBmi, h, error))
            return {};
        *bottomUp = !h.topDown;
    }
    return dib::decodeSplit(r.p + offBmi, cbBmi, r.p + offBits, cbBits, error, useAlpha);
}

// The record types the player knows, by their value in the file.
enum class EmfRecord : quint32 {
    Header = 1,
    PolyBezier = 2,
    Polygon = 3,
    Polyline = 4,
    PolyBezierTo = 5,
    PolylineTo = 6,
    PolyPolyline = 7,
    PolyPolygon = 8,
    SetWindowExtEx = 9,
    SetWindowOrgEx = 10,
    SetViewportExtEx = 11,
    SetViewportOrgEx = 12,
    Eof = 14,
    SetPixelV = 15,
    SetMapMode = 17,
    SetBkMode = 18,
    SetPolyFillMode = 19,
    SetRop2 = 20,
    SetTextAlign = 22,
    SetTextColor = 24,
    SetBkColor = 25,
    OffsetClipRgn = 26,
    MoveToEx = 27,
    ExcludeClipRect = 29,
    IntersectClipRect = 30,
    ScaleViewportExtEx = 31,
    ScaleWindowExtEx = 32,
    SaveDc = 33,
    RestoreDc = 34,
    SetWorldTransform = 35,
    ModifyWorldTransform = 36,
    SelectObject = 37,
    CreatePen = 38,
    CreateBrushIndirect = 39,
    DeleteObject = 40,
    AngleArc = 41,
    Ellipse = 42,
    Rectangle = 43,
    RoundRect = 44,
    Arc = 45,
    Chord = 46,
    Pie = 47,
    LineTo = 54,
    ArcTo = 55,
    PolyDraw = 56,
    SetArcDirection = 57,
    BeginPath = 59,
    EndPath = 60,
    CloseFigure = 61,
    FillPath = 62,
    StrokeAndFillPath = 63,
    StrokePath = 64,
    SelectClipPath = 67,
    AbortPath = 68,
    FillRgn = 71,
    FrameRgn = 72,
    InvertRgn = 73,
    PaintRgn = 74,
    ExtSelectClipRgn = 75,
    BitBlt = 76,
    StretchBlt = 77,
    MaskBlt = 78,
    SetDiBitsToDevice = 80,
    StretchDiBits = 81,
    ExtCreateFontIndirectW = 82,
    ExtTextOutA = 83,
    ExtTextOutW = 84,
    PolyBezier16 = 85,
    Polygon16 = 86,
    Polyline16 = 87,
    PolyBezierTo16 = 88,
    PolylineTo16 = 89,
    PolyPolyline16 = 90,
    PolyPolygon16 = 91,
    PolyDraw16 = 92,
    CreateMonoBrush = 93,
    CreateDibPatternBrushPt = 94,
    ExtCreatePen = 95,
    PolyTextOutA = 96,
    PolyTextOutW = 97,
    SmallTextOut = 108,
    AlphaBlend = 114,
    TransparentBlt = 116,
    GradientFill = 118,
};

// Arc directions (SetArcDirection).
constexpr quint32 kClockwise = 2;
// SmallTextOut options: no clipping rectangle, 8-bit characters.
constexpr quint32 kSmallTextNoRect = 0x100, kSmallText8Bit = 0x200;
// ExtCreatePen: the brush style of a pen that draws nothing, the pen type bit of a wide pen.
constexpr quint32 kNullBrushStyle = 1, kGeometricPen = 0x10000;
// AlphaBlend's alpha format: the source carries its own alpha.
constexpr quint32 kSourceAlpha = 1;
// GradientFill modes.
constexpr quint32 kGradientVertical = 1, kGradientTriangle = 2;

class Player {
public:
    explicit Player(gdi::Dc& dc) : dc_(dc) {}

    // False at the end-of-file record. Each group plays the records it knows; the rest
    // (comments, EMF+ among them, palettes, colour management, ...) draw nothing.
    bool play(const Rec& r)
    {
        const auto type = EmfRecord(r.type);
        if (type == EmfRecord::Eof)
            return false;
        playState(type, r) || playClipAndPath(type, r) || playObject(type, r) || playDrawing(type, r) ||
            playBitmap(type, r) || playText(type, r);
        return true;
    }

private:
    using T = EmfRecord;

    // Mapping, modes, colours, the world transform and the saved states.
    bool playState(EmfRecord type, const Rec& r)
    {
        gdi::State& st = dc_.state();
        switch (type) {
        case T::SetWindowExtEx: dc_.setWindowExt(r.sizeAt(8)); break;
        case T::SetWindowOrgEx: dc_.setWindowOrg(r.point(8)); break;
        case T::SetViewportExtEx: dc_.setViewportExt(r.sizeAt(8)); break;
        case T::SetViewportOrgEx: dc_.setViewportOrg(r.point(8)); break;
        case T::ScaleViewportExtEx: dc_.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
        case T::ScaleWindowExtEx: dc_.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
        case T::SetMapMode: dc_.setMapMode(r.i32(8)); break;
        case T::SetBkMode: st.bkMode = r.i32(8); break;
        case T::SetPolyFillMode: st.polyFillMode = r.i32(8); break;
        case T::SetRop2: st.rop2 = r.i32(8); break;
        case T::SetTextAlign: st.textAlign = r.i32(8); break;
        case T::SetTextColor: st.textColor = gdi::colorRef(r.u32(8)); break;
        case T::SetBkColor: st.bkColor = gdi::colorRef(r.u32(8)); break;
        case T::SetArcDirection: st.clockwise = r.u32(8) == kClockwise; break;
        case T::SaveDc: dc_.save(); break;
        case T::RestoreDc: dc_.restore(r.i32(8)); break;
        case T::SetWorldTransform: dc_.setWorld(r.xform(8)); break;
        case T::ModifyWorldTransform: dc_.modifyWorld(r.xform(8), int(r.u32(32))); break;
        default: return false;
        }
        return true;
    }

    bool playClipAndPath(EmfRecord type, const Rec& r)
    {
        switch (type) {
        case T::OffsetClipRgn: dc_.offsetClip(r.point(8)); break;
        case T::ExcludeClipRect: dc_.excludeClipRect(r.rect(8)); break;
        case T::IntersectClipRect: dc_.intersectClipRect(r.rect(8)); break;
        case T::SelectClipPath: dc_.selectClipPath(int(r.u32(8))); break;
        case T::ExtSelectClipRgn: extSelectClipRgn(r); break;
        case T::BeginPath: dc_.beginPath(); break;
        case T::EndPath: dc_.endPath(); break;
        case T::CloseFigure: dc_.closeFigure(); break;
        case T::FillPath: dc_.fillPath(); break;
        case T::StrokeAndFillPath: dc_.strokeAndFillPath(); break;
        case T::StrokePath: dc_.strokePath(); break;
        case T::AbortPath: dc_.abortPath(); break;
        default: return false;
        }
        return true;
    }

    bool playObject(EmfRecord type, const Rec& r)
    {
        switch (type) {
        case T::SelectObject: dc_.selectObject(r.u32(8)); break;
        case T::DeleteObject: dc_.deleteObject(r.u32(8)); break;
        case T::CreatePen: createPen(r); break;
        case T::ExtCreatePen: extCreatePen(r); break;
        case T::CreateBrushIndirect:
            dc_.putObject(r.u32(8), gdi::brushObject(int(r.u32(12)), r.u32(16), int(r.u32(20))));
            break;
        case T::CreateMonoBrush:
        case T::CreateDibPatternBrushPt: createPatternBrush(r); break;
        case T::ExtCreateFontIndirectW: createFont(r); break;
        default: return false;
        }
        return true;
    }

    // Lines, shapes and regions, with 32-bit points or the 16-bit ones of the "16" records.
    bool playDrawing(EmfRecord type, const Rec& r)
    {
        const bool wide = r.type < quint32(T::PolyBezier16);
        switch (type) {
        case T::PolyBezier:
        case T::PolyBezier16: dc_.polyBezier(r.points(28, r.u32(24), wide), false); break;
        case T::PolyBezierTo:
        case T::PolyBezierTo16: dc_.polyBezier(r.points(28, r.u32(24), wide), true); break;
        case T::Polygon:
        case T::Polygon16: dc_.polygon(r.points(28, r.u32(24), wide)); break;
        case T::Polyline:
        case T::Polyline16: dc_.polyline(r.points(28, r.u32(24), wide)); break;
        case T::PolylineTo:
        case T::PolylineTo16: dc_.polylineTo(r.points(28, r.u32(24), wide)); break;
        case T::PolyPolyline:
        case T::PolyPolygon:
        case T::PolyPolyline16:
        case T::PolyPolygon16: polyPoly(r); break;
        case T::PolyDraw:
        case T::PolyDraw16: polyDraw(r); break;
        case T::SetPixelV: dc_.setPixel(r.point(8), gdi::colorRef(r.u32(16))); break;
        case T::MoveToEx: dc_.moveTo(r.point(8)); break;
        case T::LineTo: dc_.lineTo(r.point(8)); break;
        case T::AngleArc: dc_.angleArc(r.point(8), r.u32(16), r.f32(20), r.f32(24)); break;
        case T::Ellipse: dc_.ellipse(r.rect(8)); break;
        case T::Rectangle: dc_.rectangle(r.rect(8)); break;
        case T::RoundRect: dc_.roundRect(r.rect(8), r.sizeAt(24)); break;
        case T::Arc: dc_.arc(gdi::Dc::Arc, r.rect(8), r.point(24), r.point(32)); break;
        case T::Chord: dc_.arc(gdi::Dc::Chord, r.rect(8), r.point(24), r.point(32)); break;
        case T::Pie: dc_.arc(gdi::Dc::Pie, r.rect(8), r.point(24), r.point(32)); break;
        case T::ArcTo: dc_.arc(gdi::Dc::ArcTo, r.rect(8), r.point(24), r.point(32)); break;
        case T::FillRgn: dc_.fillRegion(readRegion(r, 32, r.u32(24)), brushAt(r, 28)); break;
        case T::FrameRgn: dc_.frameRegion(readRegion(r, 40, r.u32(24)), brushAt(r, 28), r.sizeAt(32)); break;
        case T::InvertRgn: dc_.invertRegion(readRegion(r, 28, r.u32(24))); break;
        case T::PaintRgn: dc_.fillRegion(readRegion(r, 28, r.u32(24)), nullptr); break;
        case T::GradientFill: gradientFill(r); break;
        default: return false;
        }
        return true;
    }

    bool playBitmap(EmfRecord type, const Rec& r)
    {
        switch (type) {
        case T::BitBlt:
        case T::StretchBlt:
        case T::MaskBlt:
        case T::AlphaBlend:
        case T::TransparentBlt: blit(r); break;
        case T::SetDiBitsToDevice: diBits(r, QRectF(r.i32(24), r.i32(28), r.i32(40), r.i32(44)), gdi::SRCCOPY); break;
        case T::StretchDiBits: diBits(r, QRectF(r.i32(24), r.i32(28), r.i32(72), r.i32(76)), r.u32(68)); break;
        default: return false;
        }
        return true;
    }

    bool playText(EmfRecord type, const Rec& r)
    {
        switch (type) {
        case T::ExtTextOutA:
        case T::ExtTextOutW: extTextOut(r, 36, type == T::ExtTextOutW); break;
        case T::PolyTextOutA:
        case T::PolyTextOutW: polyText(r); break;
        case T::SmallTextOut: smallTextOut(r); break;
        default: return false;
        }
        return true;
    }

    // The brush object a region record names at `at`, when it is one.
    const gdi::GdiObject* brushAt(const Rec& r, std::size_t at) const
    {
        const gdi::GdiObject* b = dc_.object(r.u32(at));
        return b && b->type == gdi::GdiObject::Brush ? b : nullptr;
    }

    void extSelectClipRgn(const Rec& r)
    {
        const quint32 len = r.u32(8);
        const int mode = int(r.u32(12));
        if (len == 0) {
            dc_.selectClipDevice(nullptr, mode);
        } else {
            QPainterPath region = readRegion(r, 16, len);
            dc_.selectClipDevice(&region, mode);
        }
    }

    void createPen(const Rec& r)
    {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Pen;
        o.penStyle = int(r.u32(12));
        o.penWidth = std::abs(double(r.i32(16)));
        o.color = gdi::colorRef(r.u32(24));
        dc_.putObject(r.u32(8), o);
    }

    void extCreatePen(const Rec& r)
    {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Pen;
        o.penStyle = int(r.u32(28));
        o.penWidth = r.u32(32) > 0x7FFFFFFF ? 0 : r.u32(32);
        if (!(o.penStyle & kGeometricPen))
            o.penWidth = 0; // cosmetic pens are one pixel wide
        o.color = gdi::colorRef(r.u32(40));
        if (r.u32(36) == kNullBrushStyle)
            o.penStyle = (o.penStyle & ~0xF) | gdi::PS_NULL; // draws nothing
        dc_.putObject(r.u32(8), o);
    }

    void createPatternBrush(const Rec& r)
    {
        gdi::GdiObject o = gdi::brushObject(gdi::BS_SOLID, 0, 0);
        o.brushStyle = gdi::BS_DIBPATTERN;
        o.pattern = dibAt(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), false);
        o.monoPattern = EmfRecord(r.type) == T::CreateMonoBrush;
        dc_.putObject(r.u32(8), o);
    }

    // SetDIBitsToDevice and StretchDIBits: the source counts rows from the bottom of a bottom-up DIB.
    void diBits(const Rec& r, const QRectF& dest, quint32 rop)
    {
        bool bottomUp = false;
        QImage img = dibAt(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), false, &bottomUp);
        if (img.isNull())
            return;
        QRectF src(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
        if (bottomUp)
            src.moveTop(img.height() - src.top() - src.height());
        dc_.stretchBlt(dest, img, src, rop);
    }

    void polyPoly(const Rec& r)
    {
        const auto type = EmfRecord(r.type);
        const bool wide = type == T::PolyPolyline || type == T::PolyPolygon;
        const bool filled = type == T::PolyPolygon || type == T::PolyPolygon16;
        const quint32 polys = r.u32(24), total = r.u32(28);
        if (polys > r.n / 4 || 32 + std::size_t(polys) * 4 > r.n)
            return;
        const QList<QPointF> all = r.points(32 + std::size_t(polys) * 4, total, wide);
        if (all.isEmpty())
            return;
        QList<QList<QPointF>> parts;
        qsizetype at = 0;
        for (quint32 i = 0; i < polys; ++i) {
            const quint32 count = r.u32(32 + std::size_t(i) * 4);
            if (count > quint32(all.size() - at))
                break;
            parts.append(all.mid(at, count));
            at += count;
        }
        if (filled)
            dc_.polyPolygon(parts);
        else
            dc_.polyPolyline(parts);
    }

    void polyDraw(const Rec& r)
    {
        const bool wide = EmfRecord(r.type) == T::PolyDraw;
        const quint32 count = r.u32(24);
        const QList<QPointF> pts = r.points(28, count, wide);
        if (pts.isEmpty())
            return;
        const QByteArray types = r.bytes(28 + std::size_t(count) * (wide ? 8 : 4), count);
        QList<std::uint8_t> t;
        for (char c : types)
            t.append(std::uint8_t(c));
        dc_.polyDraw(pts, t);
    }

    void createFont(const Rec& r)
    {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Font;
        o.font.height = r.i32(12);
        o.font.width = r.i32(16);
        o.font.escapement = r.i32(20);
        o.font.weight = r.i32(28);
        auto byte = [&](std::size_t at) { return at < r.n ? int(r.p[at]) : 0; };
        o.font.italic = byte(32);
        o.font.underline = byte(33);
        o.font.strikeOut = byte(34);
        o.font.charset = byte(35);
        o.font.pitchAndFamily = byte(39);
        QString face;
        for (std::size_t i = 0; i < 32; ++i) {
            const int c = r.u16(40 + 2 * i);
            if (c == 0)
                break;
            face.append(QChar(c));
        }
        o.font.face = face;
        dc_.putObject(r.u32(8), o);
    }

    // EMRTEXT at `at`: reference, count, offString, options, rectangle, offDx (offsets from the
    // record's start).
    void extTextOut(const Rec& r, std::size_t at, bool wide)
    {
        const QPointF ref = r.point(at);
        const quint32 count = r.u32(at + 8), offString = r.u32(at + 12), options = r.u32(at + 16);
        const QRectF rect = r.rect(at + 20);
        const quint32 offDx = r.u32(at + 36);
        if (count > r.n)
            return;
        QString text;
        if (wide) {
            const QByteArray b = r.bytes(offString, std::size_t(count) * 2);
            if (b.size() != qsizetype(count) * 2)
                return;
            text = QString(reinterpret_cast<const QChar*>(b.constData()), qsizetype(count));
        } else {
            const QByteArray b = r.bytes(offString, count);
            if (b.size() != qsizetype(count))
                return;
            text = dc_.decodeText(b);
        }
        QList<double> dx;
        const std::size_t step = (options & gdi::ETO_PDY) ? 8 : 4;
        if (offDx && offDx + std::size_t(count) * step <= r.n && text.size() == qsizetype(count))
            for (quint32 i = 0; i < count; ++i)
                dx.append(r.i32(offDx + std::size_t(i) * step));
        const bool hasRect = rect.width() != 0 && rect.height() != 0;
        dc_.textOut(ref, text, dx, int(options), hasRect ? &rect : nullptr);
    }

    void polyText(const Rec& r)
    {
        const quint32 strings = r.u32(36);
        for (quint32 i = 0; i < strings && 40 + std::size_t(i + 1) * 40 <= r.n; ++i)
            extTextOut(r, 40 + std::size_t(i) * 40, EmfRecord(r.type) == T::PolyTextOutW);
    }

    void smallTextOut(const Rec& r)
    {
        const QPointF ref(r.i32(8), r.i32(12));
        const quint32 count = r.u32(16), options = r.u32(20);
        std::size_t at = 36;
        QRectF rect;
        const bool hasRect = !(options & kSmallTextNoRect);
        if (hasRect) {
            rect = r.rect(36);
            at = 52;
        }
        if (count > r.n)
            return;
        QString text;
        if (options & kSmallText8Bit) {
            text = dc_.decodeText(r.bytes(at, count));
        } else {
            const QByteArray b = r.bytes(at, std::size_t(count) * 2);
            text = QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
        }
        dc_.textOut(ref, text, {}, int(options), hasRect ? &rect : nullptr);
    }

    void blit(const Rec& r)
    {
        const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        const quint32 rop = r.u32(40);
        const auto type = EmfRecord(r.type);
        const bool stretch = type == T::StretchBlt || type == T::AlphaBlend || type == T::TransparentBlt;
        const QRectF src(r.i32(44), r.i32(48), stretch ? r.i32(100) : dest.width(),
                         stretch ? r.i32(104) : dest.height());
        const bool perPixel = type == T::AlphaBlend && ((rop >> 24) & 0xFF) == kSourceAlpha;
        QImage img = dibAt(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96), perPixel);
        if (img.isNull()) {
            if (type == T::BitBlt || type == T::StretchBlt)
                dc_.patBlt(dest, rop);
            return;
        }
        switch (type) {
        case T::AlphaBlend: dc_.alphaBlend(dest, img, src, int((rop >> 16) & 0xFF), perPixel); break;
        case T::TransparentBlt: dc_.transparentBlt(dest, img, src, gdi::colorRef(rop).rgb()); break;
        case T::MaskBlt: dc_.stretchBlt(dest, img, src, rop & 0x00FFFFFF); break; // the mask is not applied
        default: dc_.stretchBlt(dest, img, src, rop); break;
        }
    }

    void gradientFill(const Rec& r)
    {
        const quint32 nVer = r.u32(24), nTri = r.u32(28), mode = r.u32(32);
        if (nVer > r.n / 16 || 36 + std::size_t(nVer) * 16 > r.n)
            return;
        auto vertex = [&](quint32 i, QPointF& p, QColor& c) {
            if (i >= nVer)
                return false;
            const std::size_t at = 36 + std::size_t(i) * 16;
            p = r.point(at);
            c = QColor(r.u16(at + 8) >> 8, r.u16(at + 10) >> 8, r.u16(at + 12) >> 8);
            return true;
        };
        const std::size_t meshAt = 36 + std::size_t(nVer) * 16;
        const std::size_t each = mode == kGradientTriangle ? 12 : 8;
        for (quint32 i = 0; i < nTri && meshAt + std::size_t(i + 1) * each <= r.n; ++i) {
            const std::size_t at = meshAt + std::size_t(i) * each;
            QPointF a, b, c;
            QColor ca, cb, cc;
            if (mode == kGradientTriangle) {
                if (!vertex(r.u32(at), a, ca) || !vertex(r.u32(at + 4), b, cb) || !vertex(r.u32(at + 8), c, cc))
                    continue;
                const QColor mean((ca.red() + cb.red() + cc.red()) / 3, (ca.green() + cb.green() + cc.green()) / 3,
                                  (ca.blue() + cb.blue() + cc.blue()) / 3);
                dc_.gradientTriangle(QPolygonF({a, b, c}), mean);
            } else {
                if (!vertex(r.u32(at), a, ca) || !vertex(r.u32(at + 4), b, cb))
                    continue;
                dc_.gradientRect(QRectF(a, b), ca, cb, mode == kGradientVertical);
            }
        }
    }

    gdi::Dc& dc_;
};

template <typename F> void forEachRecord(const QByteArray& d, F&& f)
{
    std::size_t at = 0;
    const std::size_t size = std::size_t(d.size());
    const auto* base = reinterpret_cast<const std::uint8_t*>(d.constData());
    while (at + 8 <= size) {
        Rec r;
        r.p = base + at;
        r.n = 8;
        r.type = r.u32(0);
        const quint32 len = r.u32(4);
        if (len < 8 || len > size - at)
            break;
        r.n = len;
        if (!f(r))
            break;
        at += len;
    }
}

} // namespace

bool EmfDocument::looksLike(const QByteArray& data)
{
    if (data.size() < 44)
        return false;
    Rec r;
    r.p = reinterpret_cast<const std::uint8_t*>(data.constData());
    r.n = std::size_t(data.size());
    return r.u32(0) == quint32(EmfRecord::Header) && r.u32(40) == kSignature;
}

bool EmfDocument::load(const QByteArray& data, QString& error)
{
    *this = EmfDocument{};
    if (!looksLike(data)) {
        error = QStringLiteral("Not an enhanced metafile");
        return false;
    }
    Rec h;
    h.p = reinterpret_cast<const std::uint8_t*>(data.constData());
    h.n = std::size_t(data.size());
    h.n = std::min<std::size_t>(h.n, h.u32(4));
    if (h.n < 88) {
        error = QStringLiteral("The enhanced metafile header is truncated");
        return false;
    }
    const QRectF bounds = h.rect(8).normalized();
    const QRectF frameMm = h.rect(24).normalized(); // hundredths of a millimetre
    const QSizeF device = h.sizeAt(72);
    QSizeF mm = h.sizeAt(80);
    // The micrometre size of the second header extension is there only when the description
    // text does not start inside it; older writers put the text right after 88 bytes.
    const quint32 offDescription = h.u32(64);
    const bool extension2 = h.n >= 108 && (h.u32(60) == 0 || offDescription >= 108);
    if (extension2 && h.i32(100) > 0 && h.i32(104) > 0)
        mm = QSizeF(h.i32(100) / 1000.0, h.i32(104) / 1000.0);
    if (device.width() <= 0 || device.height() <= 0 || mm.width() <= 0 || mm.height() <= 0) {
        error = QStringLiteral("The enhanced metafile's reference device is invalid");
        return false;
    }
    pixelsPerMm_ = QSizeF(device.width() / mm.width(), device.height() / mm.height());
    // The frame names the picture's size; a damaged one (beyond any screen, or so lopsided that a
    // side scales to nothing) falls back to the bounds, and only when both fail is there no size.
    const auto usable = [](const QSize& s) {
        return s.width() > 0 && s.height() > 0 && s.width() <= dib::kMaxSide * 16 && s.height() <= dib::kMaxSide * 16;
    };
    bool sized = false;
    if (frameMm.width() > 0 && frameMm.height() > 0) {
        frame_ = QRectF(frameMm.left() / 100 * pixelsPerMm_.width(), frameMm.top() / 100 * pixelsPerMm_.height(),
                        frameMm.width() / 100 * pixelsPerMm_.width(), frameMm.height() / 100 * pixelsPerMm_.height());
        size_ = QSize(int(std::lround(std::min(frameMm.width() * kScreenDpi / 2540, 1e9))),
                      int(std::lround(std::min(frameMm.height() * kScreenDpi / 2540, 1e9))));
        sized = std::isfinite(frame_.width()) && std::isfinite(frame_.height()) && usable(size_);
    }
    if (!sized && bounds.width() > 0 && bounds.height() > 0) {
        frame_ = bounds;
        size_ = QSize(int(std::lround(std::min(bounds.width() / pixelsPerMm_.width() * kScreenDpi / 25.4, 1e9))),
                      int(std::lround(std::min(bounds.height() / pixelsPerMm_.height() * kScreenDpi / 25.4, 1e9))));
        sized = std::isfinite(frame_.width()) && std::isfinite(frame_.height()) && usable(size_);
    }
    if (sized && (size_.width() > dib::kMaxSide || size_.height() > dib::kMaxSide))
        size_.scale(dib::kMaxSide / 4, dib::kMaxSide / 4, Qt::KeepAspectRatio);
    if (!sized || size_.width() <= 0 || size_.height() <= 0) {
        error = QStringLiteral("The enhanced metafile has no size");
        return false;
    }
    data_ = data;
    return true;
}

void EmfDocument::play(QPainter& painter, const QRectF& target) const
{
    if (data_.isEmpty() || target.isEmpty())
        return;
    gdi::Dc dc(painter, target, frame_, pixelsPerMm_);
    Player player(dc);
    bool first = true;
    forEachRecord(data_, [&](const Rec& r) {
        if (first) {
            first = false;
            return true;
        } // the header
        return player.play(r);
    });
}

} // namespace imaging
