// Shows a GIF file animating in a window: gif_panel_demo FILE [milliseconds before quitting].
#include "imaging/GifImage.h"
#include "imaging/GifPanel.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gif_panel_demo FILE [ms]\n");
        return 2;
    }
    QString error;
    auto gif = imaging::GifImage::load(QString::fromLocal8Bit(argv[1]), &error);
    if (!gif) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    imaging::TgImagePanel panel;
    panel.setWindowTitle(QStringLiteral("Zorvex GIF panel"));
    panel.SetColor(QColor(200, 200, 200));
    panel.resize(gif->screenWidth() + 80, gif->screenHeight() + 60);
    panel.SetCenter(true);
    panel.Picture().setGraphic(std::move(gif));
    panel.SetAnimate(true);
    panel.move(0, 0);
    panel.show();
    if (argc > 2)
        QTimer::singleShot(atoi(argv[2]), &app, &QApplication::quit);
    return app.exec();
}
