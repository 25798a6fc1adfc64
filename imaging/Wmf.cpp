#include "imaging/Wmf.h"

#include "imaging/Dib.h"
#include "imaging/MetafileDc.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr double kScreenDpi = 96.0;
// A plain metafile does not say what its logical unit is; twips are what most writers that
// leave out the placeable header used.
constexpr double kPlainUnitsPerInch = 1440.0;

int u16(const QByteArray& d, qsizetype at) { return std::uint8_t(d[at]) | (std::uint8_t(d[at + 1]) << 8); }
quint32 u32(const QByteArray& d, qsizetype at) { return quint32(u16(d, at)) | (quint32(u16(d, at + 2)) << 16); }

// The parameters of one record: 16-bit words after the size and function, read safely.
struct Params {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;   // bytes
    int function = 0;
    int word(std::size_t i) const { return 2 * i + 1 < n ? p[2 * i] | (p[2 * i + 1] << 8) : 0; }
    int s(std::size_t i) const { return std::int16_t(word(i)); }
    quint32 u32(std::size_t i) const { return quint32(word(i)) | (quint32(word(i + 1)) << 16); }
    bool has(std::size_t words) const { return words * 2 <= n; }
    QPointF point(std::size_t i) const { return QPointF(s(i), s(i + 1)); }   // x, y
    QPointF pointYX(std::size_t i) const { return QPointF(s(i + 1), s(i)); } // y, x
    // left, top, right, bottom stored as bottom, right, top, left.
    QRectF rectReversed(std::size_t i) const {
        return QRectF(QPointF(s(i + 3), s(i + 2)), QPointF(s(i + 1), s(i)));
    }
    QList<QPointF> points(std::size_t first, std::size_t count) const {
        QList<QPointF> out;
        if (!has(first + 2 * count)) return out;
        out.reserve(qsizetype(count));
        for (std::size_t i = 0; i < count; ++i) out.append(point(first + 2 * i));
        return out;
    }
};

gdi::LogFont readFont(const Params& r) {
    gdi::LogFont f;
    f.height = r.s(0);
    f.width = r.s(1);
    f.escapement = r.s(2);
    f.weight = r.s(4);
    auto byte = [&](std::size_t at) { return at < r.n ? int(r.p[at]) : 0; };
    f.italic = byte(10);
    f.underline = byte(11);
    f.strikeOut = byte(12);
    f.charset = byte(13);
    f.pitchAndFamily = byte(17);
    QByteArray face;
    for (std::size_t i = 18; i < r.n && i < 18 + 32 && r.p[i]; ++i) face.append(char(r.p[i]));
    f.face = QString::fromLatin1(face);
    return f;
}

// A region object: a bounding box and scans of left/right pairs.
QPainterPath readRegion(const Params& r) {
    QPainterPath path;
    // nextInChain, objectType, objectCount(2 words), regionSize, scanCount, maxScan, bbox(4)
    const int scans = r.word(5);
    std::size_t at = 11;
    for (int i = 0; i < scans && r.has(at + 3); ++i) {
        const int count = r.word(at);
        const int top = r.s(at + 1), bottom = r.s(at + 2);
        std::size_t k = at + 3;
        for (int j = 0; j + 1 < count && r.has(k + 2); j += 2, k += 2)
            path.addRect(QRectF(QPointF(r.s(k), top), QPointF(r.s(k + 1), bottom)));
        at += 3 + std::size_t(count) + 1;
    }
    if (scans == 0 && r.has(11)) path.addRect(QRectF(QPointF(r.s(7), r.s(8)), QPointF(r.s(9), r.s(10))));
    return path;
}

// An old device-dependent bitmap: type, width, height, bytes per row, planes and bits as bytes.
QImage readBitmap16(const Params& r, std::size_t word, std::size_t gapWords = 0) {
    if (!r.has(word + 5)) return {};
    const int width = r.s(word + 1), height = r.s(word + 2), rowBytes = r.s(word + 3);
    const int bits = (r.word(word + 4) >> 8) & 0xFF;
    if (width <= 0 || height <= 0 || width > dib::kMaxSide || height > dib::kMaxSide || rowBytes <= 0) return {};
    const std::size_t start = 2 * (word + 5 + gapWords);
    if (bits != 1 || std::size_t(rowBytes) * height > r.n - std::min(r.n, start) || rowBytes * 8 < width) return {};
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = r.p + start + std::size_t(y) * rowBytes;
        QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return img;
}

// A packed DIB at word offset `word`; fromBottom when the record counts source rows from the
// bottom of a bottom-up DIB, as StretchDIBits and SetDIBitsToDevice do.
QImage readDib(const Params& r, std::size_t word, bool& bottomUp) {
    if (!r.has(word + 2)) return {};
    const std::uint8_t* p = r.p + 2 * word;
    const std::size_t n = r.n - 2 * word;
    dib::Header h;
    QString error;
    if (!dib::parseHeader(p, n, h, error)) return {};
    bottomUp = !h.topDown;
    return dib::decodePacked(p, n, error);
}

void blitDib(gdi::Dc& dc, const Params& r, std::size_t dibWord, const QRectF& dest, QRectF src,
             std::uint32_t rop, bool rowsFromBottom) {
    bool bottomUp = false;
    QImage img = readDib(r, dibWord, bottomUp);
    if (img.isNull()) return;
    if (rowsFromBottom && bottomUp) src.moveTop(img.height() - src.top() - src.height());
    dc.stretchBlt(dest, img, src, rop);
}

class Player {
public:
    Player(gdi::Dc& dc, int objectLimit) : dc_(dc), limit_(objectLimit) {}

    // False at the end-of-file record.
    bool play(const Params& r) {
        gdi::State& st = dc_.state();
        switch (r.function) {
        case 0x0000: return false;
        case 0x001E: dc_.save(); break;
        case 0x0127: dc_.restore(r.s(0)); break;
        case 0x0102: st.bkMode = r.word(0); break;
        case 0x0103: dc_.setMapMode(r.word(0)); break;
        case 0x0104: st.rop2 = r.word(0); break;
        case 0x0106: st.polyFillMode = r.word(0); break;
        case 0x012E: st.textAlign = r.word(0); break;
        case 0x0201: st.bkColor = gdi::colorRef(r.u32(0)); break;
        case 0x0209: st.textColor = gdi::colorRef(r.u32(0)); break;
        case 0x020B: dc_.setWindowOrg(r.pointYX(0)); break;
        case 0x020C: dc_.setWindowExt(QSizeF(r.s(1), r.s(0))); break;
        case 0x020D: dc_.setViewportOrg(r.pointYX(0)); break;
        case 0x020E: dc_.setViewportExt(QSizeF(r.s(1), r.s(0))); break;
        case 0x020F: dc_.setWindowOrg(st.windowOrg + r.pointYX(0)); break;
        case 0x0211: dc_.setViewportOrg(st.viewportOrg + r.pointYX(0)); break;
        case 0x0410: dc_.scaleWindowExt(r.s(3), r.s(2), r.s(1), r.s(0)); break;
        case 0x0412: dc_.scaleViewportExt(r.s(3), r.s(2), r.s(1), r.s(0)); break;
        case 0x0213: dc_.lineTo(r.pointYX(0)); break;
        case 0x0214: dc_.moveTo(r.pointYX(0)); break;
        case 0x0324: dc_.polygon(r.points(1, std::size_t(r.word(0)))); break;
        case 0x0325: dc_.polyline(r.points(1, std::size_t(r.word(0)))); break;
        case 0x0538: polyPolygon(r); break;
        case 0x041B: dc_.rectangle(r.rectReversed(0)); break;
        case 0x0418: dc_.ellipse(r.rectReversed(0)); break;
        case 0x061C: dc_.roundRect(r.rectReversed(2), QSizeF(r.s(1), r.s(0))); break;
        case 0x0817: dc_.arc(gdi::Dc::Arc, r.rectReversed(4), r.pointYX(2), r.pointYX(0)); break;
        case 0x081A: dc_.arc(gdi::Dc::Pie, r.rectReversed(4), r.pointYX(2), r.pointYX(0)); break;
        case 0x0830: dc_.arc(gdi::Dc::Chord, r.rectReversed(4), r.pointYX(2), r.pointYX(0)); break;
        case 0x041F: dc_.setPixel(r.pointYX(2), gdi::colorRef(r.u32(0))); break;
        case 0x0521: textOut(r); break;
        case 0x0A32: extTextOut(r); break;
        case 0x02FA: createPen(r); break;
        case 0x02FC: createBrush(r); break;
        case 0x02FB: create(font(r)); break;
        case 0x0142: createDibPatternBrush(r); break;
        case 0x01F9: {
            gdi::GdiObject o = gdi::brushObject(0, 0x808080, 0);
            o.brushStyle = 3;
            o.pattern = readBitmap16(r, 0, 9);  // 18 reserved bytes sit before the bits
            o.monoPattern = true;
            create(o);
            break;
        }
        case 0x06FF: {
            gdi::GdiObject o;
            o.type = gdi::GdiObject::Region;
            o.region = readRegion(r);
            create(o);
            break;
        }
        case 0x00F7: case 0x02FD: case 0x06FE: {  // palettes and old bitmaps take a slot too
            gdi::GdiObject o;
            o.type = gdi::GdiObject::Palette;
            create(o);
            break;
        }
        case 0x012D: dc_.selectObject(quint32(r.word(0))); break;
        case 0x01F0: dc_.deleteObject(quint32(r.word(0))); break;
        case 0x0415: dc_.excludeClipRect(r.rectReversed(0)); break;
        case 0x0416: dc_.intersectClipRect(r.rectReversed(0)); break;
        case 0x0220: dc_.offsetClip(r.pointYX(0)); break;
        case 0x012C: {
            const gdi::GdiObject* o = dc_.object(quint32(r.word(0)));
            if (o && o->type == gdi::GdiObject::Region) dc_.selectClipLogical(o->region, gdi::RGN_COPY);
            else dc_.selectClipDevice(nullptr, gdi::RGN_COPY);
            break;
        }
        case 0x0228: case 0x012B: case 0x0429: case 0x012A: regionOp(r); break;
        case 0x061D: dc_.patBlt(QRectF(r.s(5), r.s(4), r.s(3), r.s(2)), r.u32(0)); break;
        case 0x0940: dibBitBlt(r); break;
        case 0x0B41: dibStretchBlt(r); break;
        case 0x0F43:
            blitDib(dc_, r, 11, QRectF(r.s(10), r.s(9), r.s(8), r.s(7)), QRectF(r.s(6), r.s(5), r.s(4), r.s(3)), r.u32(0), true);
            break;
        case 0x0D33:
            blitDib(dc_, r, 9, QRectF(r.s(8), r.s(7), r.s(6), r.s(5)), QRectF(r.s(4), r.s(3), r.s(6), r.s(5)), 0x00CC0020, true);
            break;
        case 0x0922: case 0x0B23: oldBlt(r); break;
        default: break;  // escapes, palettes and the rest draw nothing
        }
        return true;
    }

private:
    void create(const gdi::GdiObject& o) { dc_.putObjectFirstFree(o, limit_); }

    static gdi::GdiObject font(const Params& r) {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Font;
        o.font = readFont(r);
        return o;
    }

    void createPen(const Params& r) {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Pen;
        o.penStyle = r.word(0);
        o.penWidth = std::abs(r.s(1));
        o.color = gdi::colorRef(r.u32(3));
        create(o);
    }

    void createBrush(const Params& r) {
        create(gdi::brushObject(r.word(0), r.u32(1), r.word(3)));
    }

    void createDibPatternBrush(const Params& r) {
        gdi::GdiObject o = gdi::brushObject(0, 0x808080, 0);
        o.brushStyle = 5;
        bool bottomUp;
        o.pattern = readDib(r, 2, bottomUp);
        create(o);
    }

    void polyPolygon(const Params& r) {
        const std::size_t polys = std::size_t(r.word(0));
        if (!r.has(1 + polys)) return;
        QList<QList<QPointF>> all;
        std::size_t at = 1 + polys;
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t count = std::size_t(r.word(1 + i));
            if (!r.has(at + 2 * count)) break;
            all.append(r.points(at, count));
            at += 2 * count;
        }
        dc_.polyPolygon(all);
    }

    void textOut(const Params& r) {
        const int count = r.word(0);
        const std::size_t strWords = (std::size_t(count) + 1) / 2;
        if (count <= 0 || !r.has(1 + strWords + 2)) return;
        QByteArray bytes(reinterpret_cast<const char*>(r.p + 2), count);
        const QPointF at = r.pointYX(1 + strWords);
        dc_.textOut(at, dc_.decodeText(bytes), {}, 0, nullptr);
    }

    void extTextOut(const Params& r) {
        const QPointF at = r.pointYX(0);
        const int count = r.word(2), options = r.word(3);
        std::size_t word = 4;
        QRectF rect;
        const bool hasRect = options & (gdi::ETO_OPAQUE | gdi::ETO_CLIPPED);
        if (hasRect) {
            rect = QRectF(QPointF(r.s(4), r.s(5)), QPointF(r.s(6), r.s(7)));
            word = 8;
        }
        QByteArray bytes;
        if (count > 0 && r.has(word + (std::size_t(count) + 1) / 2))
            bytes = QByteArray(reinterpret_cast<const char*>(r.p + 2 * word), count);
        QList<double> dx;
        const std::size_t dxWord = word + (std::size_t(count) + 1) / 2;
        if (count > 0 && r.has(dxWord + std::size_t(count)))
            for (int i = 0; i < count; ++i) dx.append(r.s(dxWord + std::size_t(i)));
        QString text = dc_.decodeText(bytes);
        // Multi-byte charsets give fewer characters than bytes; their advances then no longer match.
        if (text.size() != bytes.size()) dx.clear();
        dc_.textOut(at, text, dx, options, hasRect ? &rect : nullptr);
    }

    void regionOp(const Params& r) {
        const gdi::GdiObject* region = dc_.object(quint32(r.word(0)));
        if (!region || region->type != gdi::GdiObject::Region) return;
        const gdi::GdiObject* b = r.function == 0x0228 || r.function == 0x0429 ? dc_.object(quint32(r.word(1))) : nullptr;
        if (b && b->type != gdi::GdiObject::Brush) b = nullptr;
        switch (r.function) {
        case 0x0228: if (b) dc_.fillRegion(region->region, b); break;
        case 0x012B: dc_.fillRegion(region->region, nullptr); break;
        case 0x0429: if (b) dc_.frameRegion(region->region, b, QSizeF(r.s(3), r.s(2))); break;
        case 0x012A: dc_.invertRegion(region->region); break;
        }
    }

    // Records without a bitmap are one word longer than their parameter count says.
    static bool withoutBitmap(const Params& r) { return r.n / 2 == std::size_t((r.function >> 8) & 0xFF); }

    // rop takes words 0 and 1; a record without a bitmap has a reserved word before the
    // destination.
    void dibBitBlt(const Params& r) {
        if (withoutBitmap(r)) {
            dc_.patBlt(QRectF(r.s(8), r.s(7), r.s(6), r.s(5)), r.u32(0));
            return;
        }
        blitDib(dc_, r, 8, QRectF(r.s(7), r.s(6), r.s(5), r.s(4)), QRectF(r.s(3), r.s(2), r.s(5), r.s(4)), r.u32(0), false);
    }

    void dibStretchBlt(const Params& r) {
        if (withoutBitmap(r)) {
            dc_.patBlt(QRectF(r.s(10), r.s(9), r.s(8), r.s(7)), r.u32(0));
            return;
        }
        blitDib(dc_, r, 10, QRectF(r.s(9), r.s(8), r.s(7), r.s(6)), QRectF(r.s(5), r.s(4), r.s(3), r.s(2)), r.u32(0), false);
    }

    void oldBlt(const Params& r) {
        const bool stretch = r.function == 0x0B23;
        if (withoutBitmap(r)) {
            if (stretch) dc_.patBlt(QRectF(r.s(10), r.s(9), r.s(8), r.s(7)), r.u32(0));
            else dc_.patBlt(QRectF(r.s(8), r.s(7), r.s(6), r.s(5)), r.u32(0));
            return;
        }
        QImage img = readBitmap16(r, stretch ? 10 : 8);
        if (img.isNull()) return;
        if (stretch)
            dc_.stretchBlt(QRectF(r.s(9), r.s(8), r.s(7), r.s(6)), img, QRectF(r.s(5), r.s(4), r.s(3), r.s(2)), r.u32(0));
        else
            dc_.stretchBlt(QRectF(r.s(7), r.s(6), r.s(5), r.s(4)), img, QRectF(r.s(3), r.s(2), r.s(5), r.s(4)), r.u32(0));
    }

    gdi::Dc& dc_;
    int limit_;
};

template <typename F>
void forEachRecord(const QByteArray& d, qsizetype start, F&& f) {
    qsizetype at = start;
    while (at + 6 <= d.size()) {
        const quint32 words = u32(d, at);
        if (words < 3 || qint64(words) * 2 > d.size() - at) break;
        Params r;
        r.p = reinterpret_cast<const std::uint8_t*>(d.constData()) + at + 6;
        r.n = std::size_t(words) * 2 - 6;
        r.function = u16(d, at + 4);
        if (!f(r)) break;
        at += qsizetype(words) * 2;
    }
}

} // namespace

bool WmfDocument::looksLike(const QByteArray& data) {
    if (data.size() >= 4 && u32(data, 0) == kPlaceableKey) return true;
    return data.size() >= 18 && (u16(data, 0) == 1 || u16(data, 0) == 2) && u16(data, 2) == 9 &&
           (u16(data, 4) == 0x0100 || u16(data, 4) == 0x0300);
}

bool WmfDocument::load(const QByteArray& data, QString& error) {
    *this = WmfDocument{};
    qsizetype header = 0;
    if (data.size() >= 22 && u32(data, 0) == kPlaceableKey) {
        placeable_ = true;
        const int l = std::int16_t(u16(data, 6)), t = std::int16_t(u16(data, 8));
        const int r = std::int16_t(u16(data, 10)), b = std::int16_t(u16(data, 12));
        const int inch = u16(data, 14);
        if (inch == 0 || l == r || t == b) { error = QStringLiteral("The metafile's placeable header is invalid"); return false; }
        bounds_ = QRect(QPoint(std::min(l, r), std::min(t, b)), QSize(std::abs(r - l), std::abs(b - t)));
        size_ = QSize(std::max(1, int(std::lround(bounds_.width() * kScreenDpi / inch))),
                      std::max(1, int(std::lround(bounds_.height() * kScreenDpi / inch))));
        header = 22;
    }
    if (data.size() < header + 18) { error = QStringLiteral("The metafile header is truncated"); return false; }
    const int type = u16(data, header), headerWords = u16(data, header + 2);
    if ((type != 1 && type != 2) || headerWords != 9) { error = QStringLiteral("Not a Windows metafile"); return false; }
    objects_ = u16(data, header + 10);
    records_ = header + 18;

    int count = 0;
    bool ended = false;
    QPointF org;
    QSizeF ext;
    bool haveOrg = false, haveExt = false;
    QRectF seen;
    int fontHeight = 0;
    forEachRecord(data, records_, [&](const Params& r) {
        ++count;
        if (r.function == 0) { ended = true; return false; }
        if (r.function == 0x020B && !haveOrg) { org = r.pointYX(0); haveOrg = true; }
        if (r.function == 0x020C && !haveExt) { ext = QSizeF(r.s(1), r.s(0)); haveExt = true; }
        // Points of the common drawing records, to size a plain file that sets no window.
        switch (r.function) {
        case 0x0213: case 0x0214: case 0x0A32:
            seen |= QRectF(r.pointYX(0), QSizeF(1, 1));
            break;
        case 0x0521:
            // A string reaches about 0.6 font heights per character to the right.
            seen |= QRectF(r.pointYX(1 + (std::size_t(r.word(0)) + 1) / 2), QSizeF(r.word(0) * fontHeight * 0.6 + 1, 1));
            break;
        case 0x02FB:
            // Text reaches a font height beyond its reference point.
            fontHeight = std::max(fontHeight, std::abs(r.s(0)));
            break;
        case 0x041B: case 0x0418: seen |= r.rectReversed(0).normalized(); break;
        case 0x0324: case 0x0325:
            for (const QPointF& p : r.points(1, std::size_t(r.word(0)))) seen |= QRectF(p, QSizeF(1, 1));
            break;
        default: break;
        }
        return true;
    });
    if (count == 0) { error = QStringLiteral("The metafile holds no records"); return false; }
    Q_UNUSED(ended);  // a chain cut short is played as far as it goes

    if (!placeable_) {
        if (haveExt && ext.width() != 0 && ext.height() != 0) {
            bounds_ = QRectF(haveOrg ? org : QPointF(), ext).normalized().toRect();
            size_ = QSize(std::max(1, int(std::lround(bounds_.width() * kScreenDpi / kPlainUnitsPerInch))),
                          std::max(1, int(std::lround(bounds_.height() * kScreenDpi / kPlainUnitsPerInch))));
        } else if (seen.isValid()) {
            // No window at all: the records speak in pixels (the text mode).
            bounds_ = QRect(QPoint(0, 0), seen.bottomRight().toPoint() + QPoint(fontHeight, fontHeight) + QPoint(8, 8));
            size_ = bounds_.size();
        } else {
            error = QStringLiteral("The metafile has no size");
            return false;
        }
    }
    if (size_.width() > dib::kMaxSide || size_.height() > dib::kMaxSide) {
        // A picture this large at 96 dpi is a poster; keep its shape at a size we can render.
        size_.scale(dib::kMaxSide / 4, dib::kMaxSide / 4, Qt::KeepAspectRatio);
    }
    data_ = data;
    return true;
}

void WmfDocument::play(QPainter& painter, const QRectF& target) const {
    if (data_.isEmpty() || target.isEmpty()) return;
    gdi::Dc dc(painter, target, QRectF(QPointF(0, 0), QSizeF(size_)), QSizeF(kScreenDpi / 25.4, kScreenDpi / 25.4));
    dc.setWindowOnFrame(true);
    dc.setMapMode(gdi::MM_ANISOTROPIC);
    // A file that sets no window draws in the box its header gives.
    dc.setWindowOrg(bounds_.topLeft());
    dc.setWindowExt(bounds_.size());
    // Records may name objects beyond the header's count; GDI would refuse, we are lenient.
    Player player(dc, 65535);
    forEachRecord(data_, records_, [&](const Params& r) { return player.play(r); });
}

} // namespace imaging
