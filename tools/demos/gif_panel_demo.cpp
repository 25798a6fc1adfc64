// Opens a file in the codec picture panel, as the main window does, and shows it in a window;
// a GIF plays: gif_panel_demo FILE [milliseconds before quitting].
#include "imaging/CrPanel.h"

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
    imaging::TCrImagePanel panel;
    panel.setWindowTitle(QStringLiteral("Zorvex picture panel"));
    panel.SetColor(QColor(200, 200, 200));
    panel.SetCenter(true);
    panel.SetBorderStyle(imaging::TBorderStyle::bsSingle);
    imaging::TImageFileInfo info;
    if (!imaging::OpenImageFile(panel, QString::fromLocal8Bit(argv[1]), info)) {
        std::fprintf(stderr, "Error loading image\n");
        return 1;
    }
    std::printf("%s: kind %d, %s, %d bits, %s\n", argv[1], int(info.Kind), qPrintable(info.FormatName), info.Bits,
                qPrintable(info.Description));
    panel.resize(panel.Picture().width() + 80, panel.Picture().height() + 60);
    panel.SetAnimate(true);
    panel.move(0, 0);
    panel.show();
    if (argc > 2)
        QTimer::singleShot(atoi(argv[2]), &app, &QApplication::quit);
    return app.exec();
}
