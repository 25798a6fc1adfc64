// WMF player: any bytes either fail to load or play to the end onto a small picture,
// without a crash, a hang or an unbounded allocation.
#include "imaging/MetafileGraphic.h"

#include <QGuiApplication>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    imaging::MetafileGraphic graphic;
    QString error;
    if (graphic.loadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), error))
        (void)graphic.render(QSize(64, 48), Qt::white);
    return 0;
}
