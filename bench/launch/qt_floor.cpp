// The least a Qt Widgets program does to show a picture: a label with the decoded image, no
// browser, menus or settings. Its launch time is the floor under any Qt viewer's.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QImage image(QString::fromLocal8Bit(argv[1]));
    QLabel label;
    label.setPixmap(QPixmap::fromImage(image));
    label.show();
    return app.exec();
}
