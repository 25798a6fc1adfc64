// Cursor and animated cursor reader: any bytes give an image with a hotspot or an error.
#include "imaging/Cursor.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QImage image;
    QPoint hotspot;
    QString error;
    imaging::ReadCursorData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), image, hotspot, error);
    return 0;
}
