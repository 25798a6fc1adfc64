// Cursor and animated cursor reader: any bytes give an image with a hotspot or an error.
#include "GuiFuzz.h"
#include "imaging/Cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage image;
    QPoint hotspot;
    QString error;
    imaging::ReadCursorData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), image, hotspot, error);
    return 0;
}
