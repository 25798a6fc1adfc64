#include "imaging/Emf.h"

#include "imaging/Dib.h"
#include "imaging/MetafileDc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

constexpr quint32 kSignature = 0x464D4520;  // " EMF"
constexpr double kScreenDpi = 96.0;

// One record, read safely: every accessor gives 0 past the record's end.
struct Rec {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;
    quint32 type = 0;
    bool has(std::size_t bytes) const { return bytes <= n; }
    quint32 u32(std::size_t at) const {
        return at + 4 <= n ? quint32(p[at]) | (quint32(p[at + 1]) << 8) | (quint32(p[at + 2]) << 16) | (quint32(p[at + 3]) << 24) : 0;
    }
    qint32 i32(std::size_t at) const { return qint32(u32(at)); }
    int i16(std::size_t at) const { return at + 2 <= n ? std::int16_t(p[at] | (p[at + 1] << 8)) : 0; }
    int u16(std::size_t at) const { return at + 2 <= n ? p[at] | (p[at + 1] << 8) : 0; }
    float f32(std::size_t at) const {
        quint32 v = u32(at);
        float f;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    QPointF point(std::size_t at) const { return QPointF(i32(at), i32(at + 4)); }
    QSizeF sizeAt(std::size_t at) const { return QSizeF(i32(at), i32(at + 4)); }
    QRectF rect(std::size_t at) const { return QRectF(point(at), point(at + 8)); }
    QTransform xform(std::size_t at) const {
        return QTransform(f32(at), f32(at + 4), f32(at + 8), f32(at + 12), f32(at + 16), f32(at + 20));
    }
    // count points of 8 (wide) or 4 bytes from at; empty when they do not fit.
    QList<QPointF> points(std::size_t at, quint32 count, bool wide) const {
        QList<QPointF> out;
        const std::size_t each = wide ? 8 : 4;
        if (count > n / each || at + std::size_t(count) * each > n) return out;
        out.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            const std::size_t o = at + std::size_t(i) * each;
            out.append(wide ? point(o) : QPointF(i16(o), i16(o + 2)));
        }
        return out;
    }
    QByteArray bytes(std::size_t at, std::size_t len) const {
        if (at > n || len > n - at) return {};
        return QByteArray(reinterpret_cast<const char*>(p + at), qsizetype(len));
    }
};

// RGNDATA: a header of 32 bytes, then its rectangles.
QPainterPath readRegion(const Rec& r, std::size_t at, std::size_t len) {
    QPainterPath path;
    if (len < 32 || at > r.n || len > r.n - at) return path;
    const quint32 count = r.u32(at + 8);
    for (quint32 i = 0; i < count && 32 + std::size_t(i + 1) * 16 <= len; ++i)
        path.addRect(r.rect(at + 32 + std::size_t(i) * 16).normalized());
    return path;
}

QImage dibAt(const Rec& r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits, std::size_t cbBits,
             bool useAlpha, bool* bottomUp = nullptr) {
    if (cbBmi == 0 || offBmi > r.n || cbBmi > r.n - offBmi || offBits > r.n) return {};
    cbBits = std::min(cbBits, r.n - offBits);
    QString error;
    if (bottomUp) {
        dib::Header h;
        if (!dib::parseHeader(r.p + offBmi, cbBmi, h, error)) return {};
        *bottomUp = !h.topDown;
    }
    return dib::decodeSplit(r.p + offBmi, cbBmi, r.p + offBits, cbBits, error, useAlpha);
}

class Player {
public:
    explicit Player(gdi::Dc& dc) : dc_(dc) {}

    bool play(const Rec& r) {
        gdi::State& st = dc_.state();
        switch (r.type) {
        case 14: return false;  // EOF
        case 2: dc_.polyBezier(r.points(28, r.u32(24), true), false); break;
        case 3: dc_.polygon(r.points(28, r.u32(24), true)); break;
        case 4: dc_.polyline(r.points(28, r.u32(24), true)); break;
        case 5: dc_.polyBezier(r.points(28, r.u32(24), true), true); break;
        case 6: dc_.polylineTo(r.points(28, r.u32(24), true)); break;
        case 7: case 8: case 90: case 91: polyPoly(r); break;
        case 9: dc_.setWindowExt(r.sizeAt(8)); break;
        case 10: dc_.setWindowOrg(r.point(8)); break;
        case 11: dc_.setViewportExt(r.sizeAt(8)); break;
        case 12: dc_.setViewportOrg(r.point(8)); break;
        case 15: dc_.setPixel(r.point(8), gdi::colorRef(r.u32(16))); break;
        case 17: dc_.setMapMode(r.i32(8)); break;
        case 18: st.bkMode = r.i32(8); break;
        case 19: st.polyFillMode = r.i32(8); break;
        case 20: st.rop2 = r.i32(8); break;
        case 22: st.textAlign = r.i32(8); break;
        case 24: st.textColor = gdi::colorRef(r.u32(8)); break;
        case 25: st.bkColor = gdi::colorRef(r.u32(8)); break;
        case 26: dc_.offsetClip(r.point(8)); break;
        case 27: dc_.moveTo(r.point(8)); break;
        case 29: dc_.excludeClipRect(r.rect(8)); break;
        case 30: dc_.intersectClipRect(r.rect(8)); break;
        case 31: dc_.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
        case 32: dc_.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)); break;
        case 33: dc_.save(); break;
        case 34: dc_.restore(r.i32(8)); break;
        case 35: dc_.setWorld(r.xform(8)); break;
        case 36: dc_.modifyWorld(r.xform(8), int(r.u32(32))); break;
        case 37: dc_.selectObject(r.u32(8)); break;
        case 38: {
            gdi::GdiObject o;
            o.type = gdi::GdiObject::Pen;
            o.penStyle = int(r.u32(12));
            o.penWidth = std::abs(double(r.i32(16)));
            o.color = gdi::colorRef(r.u32(24));
            dc_.putObject(r.u32(8), o);
            break;
        }
        case 39: {
            dc_.putObject(r.u32(8), gdi::brushObject(int(r.u32(12)), r.u32(16), int(r.u32(20))));
            break;
        }
        case 40: dc_.deleteObject(r.u32(8)); break;
        case 41: dc_.angleArc(r.point(8), r.u32(16), r.f32(20), r.f32(24)); break;
        case 42: dc_.ellipse(r.rect(8)); break;
        case 43: dc_.rectangle(r.rect(8)); break;
        case 44: dc_.roundRect(r.rect(8), r.sizeAt(24)); break;
        case 45: dc_.arc(gdi::Dc::Arc, r.rect(8), r.point(24), r.point(32)); break;
        case 46: dc_.arc(gdi::Dc::Chord, r.rect(8), r.point(24), r.point(32)); break;
        case 47: dc_.arc(gdi::Dc::Pie, r.rect(8), r.point(24), r.point(32)); break;
        case 54: dc_.lineTo(r.point(8)); break;
        case 55: dc_.arc(gdi::Dc::ArcTo, r.rect(8), r.point(24), r.point(32)); break;
        case 56: case 92: polyDraw(r); break;
        case 57: st.clockwise = r.u32(8) == 2; break;
        case 59: dc_.beginPath(); break;
        case 60: dc_.endPath(); break;
        case 61: dc_.closeFigure(); break;
        case 62: dc_.fillPath(); break;
        case 63: dc_.strokeAndFillPath(); break;
        case 64: dc_.strokePath(); break;
        case 67: dc_.selectClipPath(int(r.u32(8))); break;
        case 68: dc_.abortPath(); break;
        case 71: {
            const gdi::GdiObject* b = dc_.object(r.u32(28));
            dc_.fillRegion(readRegion(r, 32, r.u32(24)), b && b->type == gdi::GdiObject::Brush ? b : nullptr);
            break;
        }
        case 72: {
            const gdi::GdiObject* b = dc_.object(r.u32(28));
            dc_.frameRegion(readRegion(r, 40, r.u32(24)), b && b->type == gdi::GdiObject::Brush ? b : nullptr, r.sizeAt(32));
            break;
        }
        case 73: dc_.invertRegion(readRegion(r, 28, r.u32(24))); break;
        case 74: dc_.fillRegion(readRegion(r, 28, r.u32(24)), nullptr); break;
        case 75: {
            const quint32 len = r.u32(8);
            const int mode = int(r.u32(12));
            if (len == 0) {
                dc_.selectClipDevice(nullptr, mode);
            } else {
                QPainterPath region = readRegion(r, 16, len);
                dc_.selectClipDevice(&region, mode);
            }
            break;
        }
        case 76: case 77: case 78: case 114: case 116: blit(r); break;
        case 80: {
            bool bottomUp = false;
            QImage img = dibAt(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), false, &bottomUp);
            if (img.isNull()) break;
            QRectF src(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
            if (bottomUp) src.moveTop(img.height() - src.top() - src.height());
            dc_.stretchBlt(QRectF(r.i32(24), r.i32(28), r.i32(40), r.i32(44)), img, src, 0x00CC0020);
            break;
        }
        case 81: {
            bool bottomUp = false;
            QImage img = dibAt(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), false, &bottomUp);
            if (img.isNull()) break;
            QRectF src(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
            if (bottomUp) src.moveTop(img.height() - src.top() - src.height());
            dc_.stretchBlt(QRectF(r.i32(24), r.i32(28), r.i32(72), r.i32(76)), img, src, r.u32(68));
            break;
        }
        case 82: createFont(r); break;
        case 83: case 84: extTextOut(r, 36, r.type == 84); break;
        case 85: dc_.polyBezier(r.points(28, r.u32(24), false), false); break;
        case 86: dc_.polygon(r.points(28, r.u32(24), false)); break;
        case 87: dc_.polyline(r.points(28, r.u32(24), false)); break;
        case 88: dc_.polyBezier(r.points(28, r.u32(24), false), true); break;
        case 89: dc_.polylineTo(r.points(28, r.u32(24), false)); break;
        case 93: case 94: {
            gdi::GdiObject o = gdi::brushObject(0, 0, 0);
            o.brushStyle = 5;
            o.pattern = dibAt(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), false);
            o.monoPattern = r.type == 93;
            dc_.putObject(r.u32(8), o);
            break;
        }
        case 95: {
            gdi::GdiObject o;
            o.type = gdi::GdiObject::Pen;
            o.penStyle = int(r.u32(28));
            o.penWidth = r.u32(32) > 0x7FFFFFFF ? 0 : r.u32(32);
            if (!(o.penStyle & 0x10000)) o.penWidth = 0;  // cosmetic pens are one pixel wide
            o.color = gdi::colorRef(r.u32(40));
            if (r.u32(36) == 1) o.penStyle = (o.penStyle & ~0xF) | 5;  // a null brush draws nothing
            dc_.putObject(r.u32(8), o);
            break;
        }
        case 96: case 97: polyText(r); break;
        case 108: smallTextOut(r); break;
        case 118: gradientFill(r); break;
        default: break;  // comments (EMF+ among them), palettes, colour management, ...
        }
        return true;
    }

private:
    void polyPoly(const Rec& r) {
        const bool wide = r.type == 7 || r.type == 8;
        const bool filled = r.type == 8 || r.type == 91;
        const quint32 polys = r.u32(24), total = r.u32(28);
        if (polys > r.n / 4 || 32 + std::size_t(polys) * 4 > r.n) return;
        const QList<QPointF> all = r.points(32 + std::size_t(polys) * 4, total, wide);
        if (all.isEmpty()) return;
        QList<QList<QPointF>> parts;
        qsizetype at = 0;
        for (quint32 i = 0; i < polys; ++i) {
            const quint32 count = r.u32(32 + std::size_t(i) * 4);
            if (count > quint32(all.size() - at)) break;
            parts.append(all.mid(at, count));
            at += count;
        }
        if (filled) dc_.polyPolygon(parts);
        else dc_.polyPolyline(parts);
    }

    void polyDraw(const Rec& r) {
        const bool wide = r.type == 56;
        const quint32 count = r.u32(24);
        const QList<QPointF> pts = r.points(28, count, wide);
        if (pts.isEmpty()) return;
        const QByteArray types = r.bytes(28 + std::size_t(count) * (wide ? 8 : 4), count);
        QList<std::uint8_t> t;
        for (char c : types) t.append(std::uint8_t(c));
        dc_.polyDraw(pts, t);
    }

    void createFont(const Rec& r) {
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
            if (c == 0) break;
            face.append(QChar(c));
        }
        o.font.face = face;
        dc_.putObject(r.u32(8), o);
    }

    // EMRTEXT at `at`: reference, count, offString, options, rectangle, offDx (offsets from the
    // record's start).
    void extTextOut(const Rec& r, std::size_t at, bool wide) {
        const QPointF ref = r.point(at);
        const quint32 count = r.u32(at + 8), offString = r.u32(at + 12), options = r.u32(at + 16);
        const QRectF rect = r.rect(at + 20);
        const quint32 offDx = r.u32(at + 36);
        if (count > r.n) return;
        QString text;
        if (wide) {
            const QByteArray b = r.bytes(offString, std::size_t(count) * 2);
            if (b.size() != qsizetype(count) * 2) return;
            text = QString(reinterpret_cast<const QChar*>(b.constData()), qsizetype(count));
        } else {
            const QByteArray b = r.bytes(offString, count);
            if (b.size() != qsizetype(count)) return;
            text = dc_.decodeText(b);
        }
        QList<double> dx;
        const std::size_t step = (options & gdi::ETO_PDY) ? 8 : 4;
        if (offDx && offDx + std::size_t(count) * step <= r.n && text.size() == qsizetype(count))
            for (quint32 i = 0; i < count; ++i) dx.append(r.i32(offDx + std::size_t(i) * step));
        const bool hasRect = rect.width() != 0 && rect.height() != 0;
        dc_.textOut(ref, text, dx, int(options), hasRect ? &rect : nullptr);
    }

    void polyText(const Rec& r) {
        const quint32 strings = r.u32(36);
        for (quint32 i = 0; i < strings && 40 + std::size_t(i + 1) * 40 <= r.n; ++i)
            extTextOut(r, 40 + std::size_t(i) * 40, r.type == 97);
    }

    void smallTextOut(const Rec& r) {
        const QPointF ref(r.i32(8), r.i32(12));
        const quint32 count = r.u32(16), options = r.u32(20);
        std::size_t at = 36;
        QRectF rect;
        const bool hasRect = !(options & 0x100);
        if (hasRect) { rect = r.rect(36); at = 52; }
        if (count > r.n) return;
        QString text;
        if (options & 0x200) {
            text = dc_.decodeText(r.bytes(at, count));
        } else {
            const QByteArray b = r.bytes(at, std::size_t(count) * 2);
            text = QString(reinterpret_cast<const QChar*>(b.constData()), b.size() / 2);
        }
        dc_.textOut(ref, text, {}, int(options), hasRect ? &rect : nullptr);
    }

    void blit(const Rec& r) {
        const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        const quint32 rop = r.u32(40);
        const bool stretch = r.type == 77 || r.type == 114 || r.type == 116;
        const QRectF src(r.i32(44), r.i32(48), stretch ? r.i32(100) : dest.width(), stretch ? r.i32(104) : dest.height());
        const bool perPixel = r.type == 114 && ((rop >> 24) & 0xFF) == 1;
        QImage img = dibAt(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96), perPixel);
        if (img.isNull()) {
            if (r.type == 76 || r.type == 77) dc_.patBlt(dest, rop);
            return;
        }
        switch (r.type) {
        case 114: dc_.alphaBlend(dest, img, src, int((rop >> 16) & 0xFF), perPixel); break;
        case 116: dc_.transparentBlt(dest, img, src, gdi::colorRef(rop).rgb()); break;
        case 78: dc_.stretchBlt(dest, img, src, rop & 0x00FFFFFF); break;  // the mask is not applied
        default: dc_.stretchBlt(dest, img, src, rop); break;
        }
    }

    void gradientFill(const Rec& r) {
        const quint32 nVer = r.u32(24), nTri = r.u32(28), mode = r.u32(32);
        if (nVer > r.n / 16 || 36 + std::size_t(nVer) * 16 > r.n) return;
        auto vertex = [&](quint32 i, QPointF& p, QColor& c) {
            if (i >= nVer) return false;
            const std::size_t at = 36 + std::size_t(i) * 16;
            p = r.point(at);
            c = QColor(r.u16(at + 8) >> 8, r.u16(at + 10) >> 8, r.u16(at + 12) >> 8);
            return true;
        };
        const std::size_t meshAt = 36 + std::size_t(nVer) * 16;
        const std::size_t each = mode == 2 ? 12 : 8;
        for (quint32 i = 0; i < nTri && meshAt + std::size_t(i + 1) * each <= r.n; ++i) {
            const std::size_t at = meshAt + std::size_t(i) * each;
            QPointF a, b, c;
            QColor ca, cb, cc;
            if (mode == 2) {
                if (!vertex(r.u32(at), a, ca) || !vertex(r.u32(at + 4), b, cb) || !vertex(r.u32(at + 8), c, cc)) continue;
                const QColor mean((ca.red() + cb.red() + cc.red()) / 3, (ca.green() + cb.green() + cc.green()) / 3,
                                  (ca.blue() + cb.blue() + cc.blue()) / 3);
                dc_.gradientTriangle(QPolygonF({a, b, c}), mean);
            } else {
                if (!vertex(r.u32(at), a, ca) || !vertex(r.u32(at + 4), b, cb)) continue;
                dc_.gradientRect(QRectF(a, b), ca, cb, mode == 1);
            }
        }
    }

    gdi::Dc& dc_;
};

template <typename F>
void forEachRecord(const QByteArray& d, F&& f) {
    std::size_t at = 0;
    const std::size_t size = std::size_t(d.size());
    const auto* base = reinterpret_cast<const std::uint8_t*>(d.constData());
    while (at + 8 <= size) {
        Rec r;
        r.p = base + at;
        r.n = 8;
        r.type = r.u32(0);
        const quint32 len = r.u32(4);
        if (len < 8 || len > size - at) break;
        r.n = len;
        if (!f(r)) break;
        at += len;
    }
}

} // namespace

bool EmfDocument::looksLike(const QByteArray& data) {
    if (data.size() < 44) return false;
    Rec r;
    r.p = reinterpret_cast<const std::uint8_t*>(data.constData());
    r.n = std::size_t(data.size());
    return r.u32(0) == 1 && r.u32(40) == kSignature;
}

bool EmfDocument::load(const QByteArray& data, QString& error) {
    *this = EmfDocument{};
    if (!looksLike(data)) { error = QStringLiteral("Not an enhanced metafile"); return false; }
    Rec h;
    h.p = reinterpret_cast<const std::uint8_t*>(data.constData());
    h.n = std::size_t(data.size());
    h.n = std::min<std::size_t>(h.n, h.u32(4));
    if (h.n < 88) { error = QStringLiteral("The enhanced metafile header is truncated"); return false; }
    const QRectF bounds = h.rect(8).normalized();
    const QRectF frameMm = h.rect(24).normalized();  // hundredths of a millimetre
    const QSizeF device = h.sizeAt(72);
    QSizeF mm = h.sizeAt(80);
    // The micrometre size of the second header extension is there only when the description
    // text does not start inside it; older writers put the text right after 88 bytes.
    const quint32 offDescription = h.u32(64);
    const bool extension2 = h.n >= 108 && (h.u32(60) == 0 || offDescription >= 108);
    if (extension2 && h.i32(100) > 0 && h.i32(104) > 0) mm = QSizeF(h.i32(100) / 1000.0, h.i32(104) / 1000.0);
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

void EmfDocument::play(QPainter& painter, const QRectF& target) const {
    if (data_.isEmpty() || target.isEmpty()) return;
    gdi::Dc dc(painter, target, frame_, pixelsPerMm_);
    Player player(dc);
    bool first = true;
    forEachRecord(data_, [&](const Rec& r) {
        if (first) { first = false; return true; }  // the header
        return player.play(r);
    });
}

} // namespace imaging
