#pragma once
// Writes small WMF and EMF files record by record, so that a test knows what each one draws.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QtEndian>

#include <initializer_list>

namespace fixture {

inline void put16(QByteArray& a, int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    a.append(b, 2);
}
inline void put32(QByteArray& a, qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    a.append(b, 4);
}
inline quint32 rgb(int r, int g, int b) { return quint32(r | (g << 8) | (b << 16)); }

// A packed DIB of 24 bits, bottom-up as most writers store it.
inline QByteArray dib24(const QImage& image)
{
    QByteArray d;
    const int stride = ((image.width() * 3 + 3) / 4) * 4;
    put32(d, 40);
    put32(d, image.width());
    put32(d, image.height());
    put16(d, 1);
    put16(d, 24);
    put32(d, 0);
    put32(d, stride * image.height());
    put32(d, 0);
    put32(d, 0);
    put32(d, 0);
    put32(d, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(stride, 0);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            row[3 * x] = char(qBlue(c));
            row[3 * x + 1] = char(qGreen(c));
            row[3 * x + 2] = char(qRed(c));
        }
        d.append(row);
    }
    return d;
}

class Wmf {
public:
    // Words in the order the record stores them.
    Wmf& rec(int function, std::initializer_list<int> words, const QByteArray& tail = {})
    {
        QByteArray params;
        for (int w : words)
            put16(params, w);
        params.append(tail);
        if (params.size() % 2)
            params.append(char(0));
        put32(records_, 3 + params.size() / 2);
        put16(records_, function);
        records_.append(params);
        return *this;
    }
    Wmf& brush(quint32 colour) { return rec(0x02FC, {0, int(colour & 0xFFFF), int(colour >> 16), 0}); }
    Wmf& pen(int style, int width, quint32 colour)
    {
        return rec(0x02FA, {style, width, 0, int(colour & 0xFFFF), int(colour >> 16)});
    }
    Wmf& select(int index) { return rec(0x012D, {index}); }
    Wmf& rectangle(int l, int t, int r, int b) { return rec(0x041B, {b, r, t, l}); }
    Wmf& window(int x, int y, int w, int h)
    {
        rec(0x020B, {y, x});
        return rec(0x020C, {h, w});
    }
    QByteArray build(QRect box, int inch, bool placeable = true) const
    {
        QByteArray out;
        if (placeable) {
            put32(out, 0x9AC6CDD7);
            put16(out, 0);
            put16(out, box.left());
            put16(out, box.top());
            put16(out, box.right() + 1);
            put16(out, box.bottom() + 1);
            put16(out, inch);
            put32(out, 0);
            quint16 sum = 0;
            for (int i = 0; i < 10; ++i)
                sum ^= qFromLittleEndian<quint16>(out.constData() + 2 * i);
            put16(out, sum);
        }
        QByteArray eof;
        put32(eof, 3);
        put16(eof, 0);
        const QByteArray body = records_ + eof;
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, (18 + body.size()) / 2);
        put16(out, 16);
        put32(out, 64);
        put16(out, 0);
        return out + body;
    }

private:
    QByteArray records_;
};

class Emf {
public:
    Emf& rec(int type, std::initializer_list<qint64> values, const QByteArray& tail = {})
    {
        QByteArray r;
        put32(r, type);
        put32(r, 8 + 4 * qint64(values.size()) + tail.size());
        for (qint64 v : values)
            put32(r, v);
        r.append(tail);
        records_.append(r);
        return *this;
    }
    Emf& brush(int index, quint32 colour) { return rec(39, {index, 0, colour, 0}); }
    Emf& select(qint64 index) { return rec(37, {index}); }
    Emf& nullPen() { return select(0x80000008); }
    Emf& rectangle(int l, int t, int r, int b) { return rec(43, {l, t, r, b}); }
    // A 100 by 100 pixel picture at 96 dpi whose reference device has 96 dpi too.
    QByteArray build() const
    {
        QByteArray body;
        for (const QByteArray& r : records_)
            body.append(r);
        QByteArray eof;
        put32(eof, 14);
        put32(eof, 20);
        put32(eof, 0);
        put32(eof, 0);
        put32(eof, 20);
        QByteArray h;
        put32(h, 1);
        put32(h, 108);
        for (int v : {0, 0, 99, 99})
            put32(h, v); // bounds, device pixels
        for (int v : {0, 0, 2645, 2645})
            put32(h, v); // frame, hundredths of a millimetre
        put32(h, 0x464D4520);
        put32(h, 0x10000);
        put32(h, 108 + body.size() + eof.size());
        put32(h, int(records_.size()) + 2);
        put16(h, 16);
        put16(h, 0);
        put32(h, 0);
        put32(h, 0);
        put32(h, 0);
        put32(h, 1000);
        put32(h, 1000); // device pixels
        put32(h, 265);
        put32(h, 265); // device millimetres
        put32(h, 0);
        put32(h, 0);
        put32(h, 0);
        put32(h, 264583);
        put32(h, 264583); // device micrometres
        return h + body + eof;
    }

private:
    QList<QByteArray> records_;
};

} // namespace fixture
