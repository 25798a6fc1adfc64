#pragma once
// Writes small .ico and .cur files from a description, so that a test knows every pixel that
// the reader should give back.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QtEndian>

#include <functional>

namespace fixture {

struct Entry {
    int width = 16;
    int height = 16;
    int bits = 32;       // 1, 4, 8, 24, 32; 0 writes a PNG entry
    QList<QRgb> palette; // for 1, 4 and 8 bits
    // Index (up to 8 bits) or colour (24 bits; 32 bits with alpha) at x, y counted from the top.
    std::function<QRgb(int, int)> pixel;
    std::function<bool(int, int)> masked = [](int, int) { return false; };
    QPoint hotspot; // written for cursors
};

inline void put16(QByteArray& a, int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    a.append(b, 2);
}
inline void put32(QByteArray& a, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    a.append(b, 4);
}

// The colour each pixel should decode to.
inline QRgb expected(const Entry& e, int x, int y)
{
    const QRgb v = e.pixel(x, y);
    if (e.bits == 32 || e.bits == 0)
        return v;
    const QRgb c = e.bits <= 8 ? e.palette.value(int(v)) | 0xFF000000u : v | 0xFF000000u;
    if (!e.masked(x, y))
        return c;
    return e.bits == 1 && (c & 0xFFFFFF) != 0 ? qRgb(0, 0, 0) : 0;
}

inline QImage expectedImage(const Entry& e)
{
    QImage img(e.width, e.height, QImage::Format_ARGB32);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
            img.setPixel(x, y, expected(e, x, y));
    return img;
}

inline QByteArray entryData(const Entry& e)
{
    QByteArray d;
    if (e.bits == 0) {
        QBuffer buf(&d);
        buf.open(QIODevice::WriteOnly);
        expectedImage(e).save(&buf, "PNG");
        return d;
    }
    const int colours = e.bits <= 8 ? 1 << e.bits : 0;
    put32(d, 40);
    put32(d, quint32(e.width));
    put32(d, quint32(e.height * 2));
    put16(d, 1);
    put16(d, e.bits);
    put32(d, 0);
    put32(d, 0);
    put32(d, 0);
    put32(d, 0);
    put32(d, quint32(colours));
    put32(d, 0);
    for (int i = 0; i < colours; ++i) {
        const QRgb c = e.palette.value(i);
        d.append(char(qBlue(c)));
        d.append(char(qGreen(c)));
        d.append(char(qRed(c)));
        d.append(char(0));
    }
    const int stride = ((e.width * e.bits + 31) / 32) * 4;
    for (int y = e.height - 1; y >= 0; --y) {
        QByteArray row(stride, 0);
        for (int x = 0; x < e.width; ++x) {
            const QRgb v = e.pixel(x, y);
            switch (e.bits) {
            case 1: row[x / 8] = char(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
            case 4: row[x / 2] = char(row[x / 2] | ((v & 15) << (x % 2 ? 0 : 4))); break;
            case 8: row[x] = char(v); break;
            case 24:
                row[3 * x] = char(qBlue(v));
                row[3 * x + 1] = char(qGreen(v));
                row[3 * x + 2] = char(qRed(v));
                break;
            case 32:
                row[4 * x] = char(qBlue(v));
                row[4 * x + 1] = char(qGreen(v));
                row[4 * x + 2] = char(qRed(v));
                row[4 * x + 3] = char(qAlpha(v));
                break;
            }
        }
        d.append(row);
    }
    const int maskStride = ((e.width + 31) / 32) * 4;
    for (int y = e.height - 1; y >= 0; --y) {
        QByteArray row(maskStride, 0);
        for (int x = 0; x < e.width; ++x)
            if (e.masked(x, y))
                row[x / 8] = char(row[x / 8] | (1 << (7 - x % 8)));
        d.append(row);
    }
    return d;
}

// type 1 writes an icon, 2 a cursor (with each entry's hotspot).
inline QByteArray makeIco(const QList<Entry>& entries, int type = 1)
{
    QByteArray head, body;
    put16(head, 0);
    put16(head, type);
    put16(head, int(entries.size()));
    const int start = 6 + 16 * int(entries.size());
    for (const Entry& e : entries) {
        const QByteArray data = entryData(e);
        head.append(char(e.width >= 256 ? 0 : e.width));
        head.append(char(e.height >= 256 ? 0 : e.height));
        head.append(char(e.bits > 0 && e.bits <= 4 ? 1 << e.bits : 0));
        head.append(char(0));
        put16(head, type == 2 ? e.hotspot.x() : 1);
        put16(head, type == 2 ? e.hotspot.y() : (e.bits == 0 ? 32 : e.bits));
        put32(head, quint32(data.size()));
        put32(head, quint32(start + body.size()));
        body.append(data);
    }
    return head + body;
}

// A RIFF "ACON" animated cursor of the given frames, in the given sequence (none if empty).
inline QByteArray makeAni(const QList<QByteArray>& frames, const QList<int>& sequence)
{
    auto chunk = [](const QByteArray& id, const QByteArray& data) {
        QByteArray c = id;
        put32(c, quint32(data.size()));
        c.append(data);
        if (data.size() % 2)
            c.append(char(0));
        return c;
    };
    QByteArray anih;
    put32(anih, 36);
    put32(anih, quint32(frames.size()));
    put32(anih, quint32(sequence.isEmpty() ? frames.size() : sequence.size()));
    for (int i = 0; i < 4; ++i)
        put32(anih, 0);
    put32(anih, 10);
    put32(anih, sequence.isEmpty() ? 1 : 3);
    QByteArray body = "ACON" + chunk("anih", anih);
    if (!sequence.isEmpty()) {
        QByteArray seq;
        for (int s : sequence)
            put32(seq, quint32(s));
        body += chunk("seq ", seq);
    }
    QByteArray list = "fram";
    for (const QByteArray& f : frames)
        list += chunk("icon", f);
    body += chunk("LIST", list);
    QByteArray riff = "RIFF";
    put32(riff, quint32(body.size()));
    return riff + body;
}

} // namespace fixture
