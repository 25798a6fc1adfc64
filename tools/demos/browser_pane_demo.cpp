// The browser pane in a real window: file list, volume selector and folder list, linked as the
// main window links them. browser_pane_demo FOLDER [SHOT.png [details|list|drives|rename|collision|tip]]:
// with SHOT, the screen is saved there once the folder is shown and the program ends; "drives"
// opens the volume list first; "rename" opens the name editor on the third row; "collision"
// commits the second row's name there, which is refused ("tip": with nobody to tell it).
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "platform/DirNotify.h"
#include "platform/Volumes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace browser;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QWidget window;
    window.setWindowTitle("Zorvex - browser pane");
    const auto volumes = std::make_shared<platform::SystemVolumes>();
    auto* files = new TQuickFileList(platform::InotifyDirNotify::factory());
    auto* drives = new TDriveSelector(volumes);
    auto* folders = new TFolderListBox(volumes);
    drives->setDirList(folders);
    files->setYieldDuringRead(false);
    if (args.value(3) == "list")
        files->setViewStyle(vsList);
    if (args.value(3) == "drives")
        QTimer::singleShot(500, drives, &QComboBox::showPopup);
    const bool tip = args.value(3) == "tip"; // a refused rename that nobody handles
    const bool rename = args.value(3) == "rename" || args.value(3) == "collision" || tip;
    files->setReadOnly(!rename);
    if (!tip)
        QObject::connect(
            files, &TQuickFileList::OnRenameError, &window,
            [&](int, const QString&, const QString& message) { QMessageBox::warning(&window, "Warning", message); });
    if (rename) {
        QTimer::singleShot(600, files, [files, collide = args.value(3) != "rename"] {
            files->EditItem(2);
            auto* edit = files->currentView()->viewport()->findChild<QLineEdit*>();
            if (!edit)
                return;
            edit->setText(collide ? files->FileData(1)->storedName : "holiday " + edit->text());
            if (collide) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(edit, &enter);
            }
        });
    }

    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    lowerLayout->addWidget(drives);
    lowerLayout->addWidget(folders);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(files);
    split->addWidget(lower);
    split->setSizes({560, 300});
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    QElapsedTimer sinceChange;
    QObject::connect(folders, &TFolderListBox::OnChange, files, [&] {
        if (sinceChange.isValid())
            std::printf("  folder list ready after %.1f ms\n", sinceChange.nsecsElapsed() / 1e6);
        files->setDirectory(folders->Directory());
    });
    QObject::connect(folders, &TFolderListBox::OnDirError, &window, [&](const QString& dir) {
        QMessageBox::critical(&window, "Error", QString("'%1' is not accessible").arg(dir));
    });
    files->setDirectory(folders->Directory());
    if (args.size() > 1) {
        QElapsedTimer t;
        t.start();
        sinceChange.start();
        folders->setDirectory(args[1]);
        std::printf("folder change: %d rows read and sorted in %.1f ms\n", files->ItemCount(), t.nsecsElapsed() / 1e6);
        t.restart();
        files->Refresh();
        std::printf("file list refresh: %.1f ms\n", t.nsecsElapsed() / 1e6);
        QTimer::singleShot(0, &app, [t]() mutable {
            std::printf("first event loop turn after refresh: %.1f ms\n", t.nsecsElapsed() / 1e6);
        });
    }
    files->SelectItem(2);

    window.resize(520, 880);
    window.move(20, 20);
    window.show();
    QTimer::singleShot(300, &app, [&] {
        QElapsedTimer t;
        t.start();
        files->EnsureVisible(files->ItemCount() - 1);
        files->currentView()->viewport()->repaint();
        std::printf("scroll to the last row and paint: %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        files->model()->ColumnClick(clDate);
        files->currentView()->viewport()->repaint();
        std::printf("sort by date and paint: %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        files->model()->ColumnClick(clName);
        files->EnsureVisible(0);
        files->currentView()->viewport()->repaint();
        std::printf("sort by name, back to the top and paint: %.1f ms\n", t.nsecsElapsed() / 1e6);
    });
    if (args.size() > 2) {
        QTimer::singleShot(1200, &app, [&] {
            window.screen()->grabWindow(0).save(args[2]);
            app.quit();
        });
    }
    return app.exec();
}
