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

// The record types the player knows, by their function number in the file.
enum class WmfRecord : int {
    Eof = 0x0000,
    SaveDc = 0x001E,
    CreatePalette = 0x00F7,
    SetBkMode = 0x0102,
    SetMapMode = 0x0103,
    SetRop2 = 0x0104,
    SetPolyFillMode = 0x0106,
    InvertRegion = 0x012A,
    PaintRegion = 0x012B,
    SelectClipRegion = 0x012C,
    SelectObject = 0x012D,
    SetTextAlign = 0x012E,
    RestoreDc = 0x0127,
    DibCreatePatternBrush = 0x0142,
    DeleteObject = 0x01F0,
    CreatePatternBrush = 0x01F9,
    SetBkColor = 0x0201,
    SetTextColor = 0x0209,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    SetViewportOrg = 0x020D,
    SetViewportExt = 0x020E,
    OffsetWindowOrg = 0x020F,
    OffsetViewportOrg = 0x0211,
    LineTo = 0x0213,
    MoveTo = 0x0214,
    OffsetClipRgn = 0x0220,
    FillRegion = 0x0228,
    CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC,
    CreateBitmapIndirect = 0x02FD,
    Polygon = 0x0324,
    Polyline = 0x0325,
    ScaleWindowExt = 0x0410,
    ScaleViewportExt = 0x0412,
    ExcludeClipRect = 0x0415,
    IntersectClipRect = 0x0416,
    Ellipse = 0x0418,
    Rectangle = 0x041B,
    SetPixel = 0x041F,
    FrameRegion = 0x0429,
    TextOut = 0x0521,
    PolyPolygon = 0x0538,
    RoundRect = 0x061C,
    PatBlt = 0x061D,
    CreateBitmap = 0x06FE,
    CreateRegion = 0x06FF,
    Arc = 0x0817,
    Pie = 0x081A,
    Chord = 0x0830,
    BitBlt = 0x0922,
    DibBitBlt = 0x0940,
    ExtTextOut = 0x0A32,
    StretchBlt = 0x0B23,
    DibStretchBlt = 0x0B41,
    SetDibToDev = 0x0D33,
    StretchDib = 0x0F43,
};

// The header's metafile types: in memory, on disk; the Windows versions that wrote them.
constexpr int kMemoryMetafile = 1, kDiskMetafile = 2, kHeaderWords = 9;
constexpr int kVersion100 = 0x0100, kVersion300 = 0x0300;

// The parameters of one record: 16-bit words after the size and function, read safely.
struct Params {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0; // bytes
    int function = 0;
    WmfRecord type() const { return WmfRecord(function); }
    int word(std::size_t i) const { return 2 * i + 1 < n ? p[2 * i] | (p[2 * i + 1] << 8) : 0; }
    int s(std::size_t i) const { return std::int16_t(word(i)); }
    quint32 u32(std::size_t i) const { return quint32(word(i)) | (quint32(word(i + 1)) << 16); }
    bool has(std::size_t words) const { return words * 2 <= n; }
    QPointF point(std::size_t i) const { return QPointF(s(i), s(i + 1)); }   // x, y
    QPointF pointYX(std::size_t i) const { return QPointF(s(i + 1), s(i)); } // y, x
    // left, top, right, bottom stored as bottom, right, top, left.
    QRectF rectReversed(std::size_t i) const { return QRectF(QPointF(s(i + 3), s(i + 2)), QPointF(s(i + 1), s(i))); }
    QList<QPointF> points(std::size_t first, std::size_t count) const
    {
        QList<QPointF> out;
        if (!has(first + 2 * count))
            return out;
        out.reserve(qsizetype(count));
        for (std::size_t i = 0; i < count; ++i)
            out.append(point(first + 2 * i));
        return out;
    }
};

gdi::LogFont readFont(const Params& r)
{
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
    for (std::size_t i = 18; i < r.n && i < 18 + 32 && r.p[i]; ++i)
        face.append(char(r.p[i]));
    f.face = QString::fromLatin1(face);
    return f;
}

// A region object: a bounding box and scans of left/right pairs.
QPainterPath readRegion(const Params& r)
{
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
    if (scans == 0 && r.has(11))
        path.addRect(QRectF(QPointF(r.s(7), r.s(8)), QPointF(r.s(9), r.s(10))));
    return path;
}

// An old device-dependent bitmap: type, width, height, bytes per row, planes and bits as bytes.
QImage readBitmap16(const Params& r, std::size_t word, std::size_t gapWords = 0)
{
    if (!r.has(word + 5))
        return {};
    const int width = r.s(word + 1), height = r.s(word + 2), rowBytes = r.s(word + 3);
    const int bits = (r.word(word + 4) >> 8) & 0xFF;
    if (width <= 0 || height <= 0 || width > dib::kMaxSide || height > dib::kMaxSide || rowBytes <= 0)
        return {};
    const std::size_t start = 2 * (word + 5 + gapWords);
    if (bits != 1 || std::size_t(rowBytes) * height > r.n - std::min(r.n, start) || rowBytes * 8 < width)
        return {};
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = r.p + start + std::size_t(y) * rowBytes;
        QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return img;
}

// A packed DIB at word offset `word`; fromBottom when the record counts source rows from the
// bottom of a bottom-up DIB, as StretchDIBits and SetDIBitsToDevice do.
QImage readDib(const Params& r, std::size_t word, bool& bottomUp)
{
    if (!r.has(word + 2))
        return {};
    const std::uint8_t* p = r.p + 2 * word;
    const std::size_t n = r.n - 2 * word;
    dib::Header h;
    QString error;
    if (!dib::parseHeader(p, n, h, error))
        return {};
    bottomUp = !h.topDown;
    return dib::decodePacked(p, n, error);
}

void blitDib(gdi::Dc& dc, const Params& r, std::size_t dibWord, const QRectF& dest, QRectF src, std::uint32_t rop,
             bool rowsFromBottom)
{
    bool bottomUp = false;
    QImage img = readDib(r, dibWord, bottomUp);
    if (img.isNull())
        return;
    if (rowsFromBottom && bottomUp)
        src.moveTop(img.height() - src.top() - src.height());
    dc.stretchBlt(dest, img, src, rop);
}

class Player {
public:
    Player(gdi::Dc& dc, int objectLimit) : dc_(dc), limit_(objectLimit) {}

    // False at the end-of-file record. Each group plays the records it knows; escapes,
    // palettes and the rest draw nothing.
    bool play(const Params& r)
    {
        const WmfRecord type = r.type();
        if (type == WmfRecord::Eof)
            return false;
        playState(type, r) || playObject(type, r) || playDrawing(type, r) || playBitmap(type, r);
        return true;
    }

private:
    using T = WmfRecord;

    // Mapping, modes, colours, clipping and the saved states.
    bool playState(WmfRecord type, const Params& r)
    {
        gdi::State& st = dc_.state();
        switch (type) {
        case T::SaveDc: dc_.save(); break;
        case T::RestoreDc: dc_.restore(r.s(0)); break;
        case T::SetBkMode: st.bkMode = r.word(0); break;
        case T::SetMapMode: dc_.setMapMode(r.word(0)); break;
        case T::SetRop2: st.rop2 = r.word(0); break;
        case T::SetPolyFillMode: st.polyFillMode = r.word(0); break;
        case T::SetTextAlign: st.textAlign = r.word(0); break;
        case T::SetBkColor: st.bkColor = gdi::colorRef(r.u32(0)); break;
        case T::SetTextColor: st.textColor = gdi::colorRef(r.u32(0)); break;
        case T::SetWindowOrg: dc_.setWindowOrg(r.pointYX(0)); break;
        case T::SetWindowExt: dc_.setWindowExt(QSizeF(r.s(1), r.s(0))); break;
        case T::SetViewportOrg: dc_.setViewportOrg(r.pointYX(0)); break;
        case T::SetViewportExt: dc_.setViewportExt(QSizeF(r.s(1), r.s(0))); break;
        case T::OffsetWindowOrg: dc_.setWindowOrg(st.windowOrg + r.pointYX(0)); break;
        case T::OffsetViewportOrg: dc_.setViewportOrg(st.viewportOrg + r.pointYX(0)); break;
        case T::ScaleWindowExt: dc_.scaleWindowExt(r.s(3), r.s(2), r.s(1), r.s(0)); break;
        case T::ScaleViewportExt: dc_.scaleViewportExt(r.s(3), r.s(2), r.s(1), r.s(0)); break;
        case T::ExcludeClipRect: dc_.excludeClipRect(r.rectReversed(0)); break;
        case T::IntersectClipRect: dc_.intersectClipRect(r.rectReversed(0)); break;
        case T::OffsetClipRgn: dc_.offsetClip(r.pointYX(0)); break;
        case T::SelectClipRegion: selectClipRegion(r); break;
        default: return false;
        }
        return true;
    }

    bool playObject(WmfRecord type, const Params& r)
    {
        switch (type) {
        case T::CreatePenIndirect: createPen(r); break;
        case T::CreateBrushIndirect: createBrush(r); break;
        case T::CreateFontIndirect: create(font(r)); break;
        case T::DibCreatePatternBrush: createDibPatternBrush(r); break;
        case T::CreatePatternBrush: createPatternBrush(r); break;
        case T::CreateRegion: createRegion(r); break;
        case T::CreatePalette:
        case T::CreateBitmapIndirect:
        case T::CreateBitmap: {
            gdi::GdiObject o; // palettes and old bitmaps take a slot too
            o.type = gdi::GdiObject::Palette;
            create(o);
            break;
        }
        case T::SelectObject: dc_.selectObject(quint32(r.word(0))); break;
        case T::DeleteObject: dc_.deleteObject(quint32(r.word(0))); break;
        default: return false;
        }
        return true;
    }

    // Lines, shapes, regions and text.
    bool playDrawing(WmfRecord type, const Params& r)
    {
        switch (type) {
        case T::LineTo: dc_.lineTo(r.pointYX(0)); break;
        case T::MoveTo: dc_.moveTo(r.pointYX(0)); break;
        case T::Polygon: dc_.polygon(r.points(1, std::size_t(r.word(0)))); break;
        case T::Polyline: dc_.polyline(r.points(1, std::size_t(r.word(0)))); break;
        case T::PolyPolygon: polyPolygon(r); break;
        case T::Rectangle: dc_.rectangle(r.rectReversed(0)); break;
        case T::Ellipse: dc_.ellipse(r.rectReversed(0)); break;
        case T::RoundRect: dc_.roundRect(r.rectReversed(2), QSizeF(r.s(1), r.s(0))); break;
        case T::Arc: dc_.arc(gdi::Dc::Arc, r.rectReversed(4), r.pointYX(2), r.pointYX(0)); break;
        case T::Pie: dc_.arc(gdi::Dc::Pie, r.rectReversed(4), r.pointYX(2), r.pointYX(0)); break;
        case T::Chord: dc_.arc(gdi::Dc::Chord, r.rectReversed(4), r.pointYX(2), r.pointYX(0)); break;
        case T::SetPixel: dc_.setPixel(r.pointYX(2), gdi::colorRef(r.u32(0))); break;
        case T::FillRegion:
        case T::PaintRegion:
        case T::FrameRegion:
        case T::InvertRegion: regionOp(r); break;
        case T::TextOut: textOut(r); break;
        case T::ExtTextOut: extTextOut(r); break;
        default: return false;
        }
        return true;
    }

    bool playBitmap(WmfRecord type, const Params& r)
    {
        switch (type) {
        case T::PatBlt: dc_.patBlt(QRectF(r.s(5), r.s(4), r.s(3), r.s(2)), r.u32(0)); break;
        case T::DibBitBlt: dibBitBlt(r); break;
        case T::DibStretchBlt: dibStretchBlt(r); break;
        case T::StretchDib:
            blitDib(dc_, r, 11, QRectF(r.s(10), r.s(9), r.s(8), r.s(7)), QRectF(r.s(6), r.s(5), r.s(4), r.s(3)),
                    r.u32(0), true);
            break;
        case T::SetDibToDev:
            blitDib(dc_, r, 9, QRectF(r.s(8), r.s(7), r.s(6), r.s(5)), QRectF(r.s(4), r.s(3), r.s(6), r.s(5)),
                    gdi::SRCCOPY, true);
            break;
        case T::BitBlt:
        case T::StretchBlt: oldBlt(r); break;
        default: return false;
        }
        return true;
    }

    void selectClipRegion(const Params& r)
    {
        const gdi::GdiObject* o = dc_.object(quint32(r.word(0)));
        if (o && o->type == gdi::GdiObject::Region)
            dc_.selectClipLogical(o->region, gdi::RGN_COPY);
        else
            dc_.selectClipDevice(nullptr, gdi::RGN_COPY);
    }

    void createPatternBrush(const Params& r)
    {
        gdi::GdiObject o = gdi::brushObject(gdi::BS_SOLID, 0x808080, 0);
        o.brushStyle = gdi::BS_PATTERN;
        o.pattern = readBitmap16(r, 0, 9); // 18 reserved bytes sit before the bits
        o.monoPattern = true;
        create(o);
    }

    void createRegion(const Params& r)
    {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Region;
        o.region = readRegion(r);
        create(o);
    }

    void create(const gdi::GdiObject& o) { dc_.putObjectFirstFree(o, limit_); }

    static gdi::GdiObject font(const Params& r)
    {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Font;
        o.font = readFont(r);
        return o;
    }

    void createPen(const Params& r)
    {
        gdi::GdiObject o;
        o.type = gdi::GdiObject::Pen;
        o.penStyle = r.word(0);
        o.penWidth = std::abs(r.s(1));
        o.color = gdi::colorRef(r.u32(3));
        create(o);
    }

    void createBrush(const Params& r) { create(gdi::brushObject(r.word(0), r.u32(1), r.word(3))); }

    void createDibPatternBrush(const Params& r)
    {
        gdi::GdiObject o = gdi::brushObject(gdi::BS_SOLID, 0x808080, 0);
        o.brushStyle = gdi::BS_DIBPATTERN;
        bool bottomUp;
        o.pattern = readDib(r, 2, bottomUp);
        create(o);
    }

    void polyPolygon(const Params& r)
    {
        const std::size_t polys = std::size_t(r.word(0));
        if (!r.has(1 + polys))
            return;
        QList<QList<QPointF>> all;
        std::size_t at = 1 + polys;
        for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t count = std::size_t(r.word(1 + i));
            if (!r.has(at + 2 * count))
                break;
            all.append(r.points(at, count));
            at += 2 * count;
        }
        dc_.polyPolygon(all);
    }

    void textOut(const Params& r)
    {
        const int count = r.word(0);
        const std::size_t strWords = (std::size_t(count) + 1) / 2;
        if (count <= 0 || !r.has(1 + strWords + 2))
            return;
        QByteArray bytes(reinterpret_cast<const char*>(r.p + 2), count);
        const QPointF at = r.pointYX(1 + strWords);
        dc_.textOut(at, dc_.decodeText(bytes), {}, 0, nullptr);
    }

    void extTextOut(const Params& r)
    {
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
            for (int i = 0; i < count; ++i)
                dx.append(r.s(dxWord + std::size_t(i)));
        QString text = dc_.decodeText(bytes);
        // Multi-byte charsets give fewer characters than bytes; their advances then no longer match.
        if (text.size() != bytes.size())
            dx.clear();
        dc_.textOut(at, text, dx, options, hasRect ? &rect : nullptr);
    }

    void regionOp(const Params& r)
    {
        const gdi::GdiObject* region = dc_.object(quint32(r.word(0)));
        if (!region || region->type != gdi::GdiObject::Region)
            return;
        const WmfRecord type = r.type();
        const gdi::GdiObject* b =
            type == T::FillRegion || type == T::FrameRegion ? dc_.object(quint32(r.word(1))) : nullptr;
        if (b && b->type != gdi::GdiObject::Brush)
            b = nullptr;
        switch (type) {
        case T::FillRegion:
            if (b)
                dc_.fillRegion(region->region, b);
            break;
        case T::PaintRegion: dc_.fillRegion(region->region, nullptr); break;
        case T::FrameRegion:
            if (b)
                dc_.frameRegion(region->region, b, QSizeF(r.s(3), r.s(2)));
            break;
        case T::InvertRegion: dc_.invertRegion(region->region); break;
        default: break;
        }
    }

    // Records without a bitmap are one word longer than their parameter count says.
    static bool withoutBitmap(const Params& r) { return r.n / 2 == std::size_t((r.function >> 8) & 0xFF); }

    // rop takes words 0 and 1; a record without a bitmap has a reserved word before the
    // destination.
    void dibBitBlt(const Params& r)
    {
        if (withoutBitmap(r)) {
            dc_.patBlt(QRectF(r.s(8), r.s(7), r.s(6), r.s(5)), r.u32(0));
            return;
        }
        blitDib(dc_, r, 8, QRectF(r.s(7), r.s(6), r.s(5), r.s(4)), QRectF(r.s(3), r.s(2), r.s(5), r.s(4)), r.u32(0),
                false);
    }

    void dibStretchBlt(const Params& r)
    {
        if (withoutBitmap(r)) {
            dc_.patBlt(QRectF(r.s(10), r.s(9), r.s(8), r.s(7)), r.u32(0));
            return;
        }
        blitDib(dc_, r, 10, QRectF(r.s(9), r.s(8), r.s(7), r.s(6)), QRectF(r.s(5), r.s(4), r.s(3), r.s(2)), r.u32(0),
                false);
    }

    void oldBlt(const Params& r)
    {
        const bool stretch = r.type() == T::StretchBlt;
        if (withoutBitmap(r)) {
            if (stretch)
                dc_.patBlt(QRectF(r.s(10), r.s(9), r.s(8), r.s(7)), r.u32(0));
            else
                dc_.patBlt(QRectF(r.s(8), r.s(7), r.s(6), r.s(5)), r.u32(0));
            return;
        }
        QImage img = readBitmap16(r, stretch ? 10 : 8);
        if (img.isNull())
            return;
        if (stretch)
            dc_.stretchBlt(QRectF(r.s(9), r.s(8), r.s(7), r.s(6)), img, QRectF(r.s(5), r.s(4), r.s(3), r.s(2)),
                           r.u32(0));
        else
            dc_.stretchBlt(QRectF(r.s(7), r.s(6), r.s(5), r.s(4)), img, QRectF(r.s(3), r.s(2), r.s(5), r.s(4)),
                           r.u32(0));
    }

    gdi::Dc& dc_;
    int limit_;
};

template <typename F> void forEachRecord(const QByteArray& d, qsizetype start, F&& f)
{
    qsizetype at = start;
    while (at + 6 <= d.size()) {
        const quint32 words = u32(d, at);
        if (words < 3 || qint64(words) * 2 > d.size() - at)
            break;
        Params r;
        r.p = reinterpret_cast<const std::uint8_t*>(d.constData()) + at + 6;
        r.n = std::size_t(words) * 2 - 6;
        r.function = u16(d, at + 4);
        if (!f(r))
            break;
        at += qsizetype(words) * 2;
    }
}

// What the records say about the picture's size, read before it is played: the first window
// origin and extent, and for a plain file that sets no window, the area its common drawing
// records reach. A chain cut short counts as far as it goes.
struct Survey {
    int count = 0;
    QPointF org;
    QSizeF ext;
    bool haveOrg = false, haveExt = false;
    QRectF seen;
    int fontHeight = 0;

    static Survey of(const QByteArray& data, qsizetype records)
    {
        Survey survey;
        forEachRecord(data, records, [&](const Params& r) { return survey.add(r); });
        return survey;
    }

    bool add(const Params& r)
    {
        ++count;
        using T = WmfRecord;
        switch (r.type()) {
        case T::Eof: return false;
        case T::SetWindowOrg:
            if (!haveOrg) {
                org = r.pointYX(0);
                haveOrg = true;
            }
            break;
        case T::SetWindowExt:
            if (!haveExt) {
                ext = QSizeF(r.s(1), r.s(0));
                haveExt = true;
            }
            break;
        case T::LineTo:
        case T::MoveTo:
        case T::ExtTextOut: seen |= QRectF(r.pointYX(0), QSizeF(1, 1)); break;
        case T::TextOut:
            // A string reaches about 0.6 font heights per character to the right.
            seen |=
                QRectF(r.pointYX(1 + (std::size_t(r.word(0)) + 1) / 2), QSizeF(r.word(0) * fontHeight * 0.6 + 1, 1));
            break;
        case T::CreateFontIndirect:
            // Text reaches a font height beyond its reference point.
            fontHeight = std::max(fontHeight, std::abs(r.s(0)));
            break;
        case T::Rectangle:
        case T::Ellipse: seen |= r.rectReversed(0).normalized(); break;
        case T::Polygon:
        case T::Polyline:
            for (const QPointF& p : r.points(1, std::size_t(r.word(0))))
                seen |= QRectF(p, QSizeF(1, 1));
            break;
        default: break;
        }
        return true;
    }
};

} // namespace

bool WmfDocument::looksLike(const QByteArray& data)
{
    if (data.size() >= 4 && u32(data, 0) == kPlaceableKey)
        return true;
    return data.size() >= 18 && (u16(data, 0) == kMemoryMetafile || u16(data, 0) == kDiskMetafile) &&
           u16(data, 2) == kHeaderWords && (u16(data, 4) == kVersion100 || u16(data, 4) == kVersion300);
}

bool WmfDocument::load(const QByteArray& data, QString& error)
{
    *this = WmfDocument{};
    qsizetype header = 0;
    if (data.size() >= 22 && u32(data, 0) == kPlaceableKey) {
        placeable_ = true;
        const int l = std::int16_t(u16(data, 6)), t = std::int16_t(u16(data, 8));
        const int r = std::int16_t(u16(data, 10)), b = std::int16_t(u16(data, 12));
        const int inch = u16(data, 14);
        if (inch == 0 || l == r || t == b) {
            error = QStringLiteral("The metafile's placeable header is invalid");
            return false;
        }
        bounds_ = QRect(QPoint(std::min(l, r), std::min(t, b)), QSize(std::abs(r - l), std::abs(b - t)));
        size_ = QSize(std::max(1, int(std::lround(bounds_.width() * kScreenDpi / inch))),
                      std::max(1, int(std::lround(bounds_.height() * kScreenDpi / inch))));
        header = 22;
    }
    if (data.size() < header + 18) {
        error = QStringLiteral("The metafile header is truncated");
        return false;
    }
    const int type = u16(data, header), headerWords = u16(data, header + 2);
    if ((type != kMemoryMetafile && type != kDiskMetafile) || headerWords != kHeaderWords) {
        error = QStringLiteral("Not a Windows metafile");
        return false;
    }
    objects_ = u16(data, header + 10);
    records_ = header + 18;

    const Survey survey = Survey::of(data, records_);
    if (survey.count == 0) {
        error = QStringLiteral("The metafile holds no records");
        return false;
    }
    if (!placeable_) {
        if (survey.haveExt && survey.ext.width() != 0 && survey.ext.height() != 0) {
            bounds_ = QRectF(survey.haveOrg ? survey.org : QPointF(), survey.ext).normalized().toRect();
            size_ = QSize(std::max(1, int(std::lround(bounds_.width() * kScreenDpi / kPlainUnitsPerInch))),
                          std::max(1, int(std::lround(bounds_.height() * kScreenDpi / kPlainUnitsPerInch))));
        } else if (survey.seen.isValid()) {
            // No window at all: the records speak in pixels (the text mode).
            const int margin = survey.fontHeight + 8;
            bounds_ = QRect(QPoint(0, 0), survey.seen.bottomRight().toPoint() + QPoint(margin, margin));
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

void WmfDocument::play(QPainter& painter, const QRectF& target) const
{
    if (data_.isEmpty() || target.isEmpty())
        return;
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
