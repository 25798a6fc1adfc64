#pragma once
// For fuzz targets whose readers paint: QPainter on a QImage needs a QGuiApplication, made
// once on the offscreen platform before the first input.
#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}
