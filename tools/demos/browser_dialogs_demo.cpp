// The quick filter, custom filter entry and bookmark configuration dialogs side by side in real
// windows, for looking at: browser_dialogs_demo [SHOT.png] saves the screen and ends.
#include "browser/BmCfg.h"
#include "browser/FilterData.h"
#include "browser/QuickFilter.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    browser::TQuickFilterForm quick;
    quick.SetHistory({"*.jpg;*.jpeg", "*.gif", "*.png;*.bmp"});
    quick.move(20, 20);
    browser::TFilterDataForm data;
    data.setWindowTitle("Add");
    data.NameEdit()->setText("JPEG files");
    data.FilterEdit()->setText("*.jpg;*.jpeg");
    data.move(380, 20);
    browser::TBmCfgForm bm;
    bm.SetBookmarks({"/home/user/Pictures", "/home/user/Pictures/Holiday 2025", "/media/camera/DCIM"});
    bm.move(20, 320);
    for (QWidget* w : {static_cast<QWidget*>(&quick), static_cast<QWidget*>(&data), static_cast<QWidget*>(&bm)})
        w->show();
    if (argc > 1) {
        QTimer::singleShot(800, &app, [&] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]));
            app.quit();
        });
    }
    return app.exec();
}
