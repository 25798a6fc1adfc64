#pragma once
// A metafile for tests that need one without the corpus.
#include <QByteArray>

namespace metafilefixture {

// A placeable WMF of 1440 x 720 twips at 1440 per inch, drawing nothing: 96 x 48 pixels.
inline QByteArray blankWmf()
{
    QByteArray d;
    auto u16 = [&](int v) { d.append(char(v & 255)).append(char((v >> 8) & 255)); };
    u16(0xCDD7); u16(0x9AC6); u16(0);
    u16(0); u16(0); u16(1440); u16(720); u16(1440);
    u16(0); u16(0);
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(quint8(d[2 * i]) | quint8(d[2 * i + 1]) << 8);
    u16(sum);
    u16(1); u16(9); u16(0x0300); u16(9 + 3); u16(0); u16(0); u16(3); u16(0); u16(0); // header
    u16(3); u16(0); u16(0);                                                           // EOF record
    return d;
}

} // namespace metafilefixture
