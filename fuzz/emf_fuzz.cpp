// EMF player: any bytes either fail to load or play to the end onto a small picture,
// without a crash, a hang or an unbounded allocation.
#include "GuiFuzz.h"
#include "imaging/Emf.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imaging::EmfDocument doc;
    QString error;
    if (!doc.load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), error))
        return 0;
    QImage out(64, 48, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    doc.play(painter, QRectF(0, 0, 64, 48));
    return 0;
}
