// Icon reader: any bytes either give an icon that draws or an error, within bounded memory.
#include "imaging/Icon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::IconGraphic icon;
    QString error;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (icon.loadFromData(bytes, error, 24)) {
        QImage out = imaging::IconBitmapOnBackground(icon, Qt::gray);
        (void)out;
    }
    return 0;
}
