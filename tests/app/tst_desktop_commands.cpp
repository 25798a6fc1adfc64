// The main window's desktop commands. Open requests through the real socket reach the window in
// front: the main window shows the file and moves to its folder, the full-screen window takes it
// over, a dialog ignores it. The wallpaper items save the picture and tell GNOME's settings.
#include "Fixture.h"

#include "app/Main.h"
#include "app/OpenService.h"
#include "browser/QuickFileList.h"
#include "desktop/Dde.h"
#include "desktop/ItemProp.h"
#include "desktop/Wp.h"
#include "fullscreen/FullScreen.h"
#include "platform/ProgramFolder.h"
#include "widgets/MessageDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QStandardPaths>

#include <future>

using app::TMainForm;
using fullscreen::TFullScreenForm;
using platform::OpenReply;

namespace {

// Sent from another thread while this one's loop serves it, as zorvex-open does.
OpenReply Send(const QString& socket, const QString& command)
{
    auto reply = std::async(std::launch::async, [=] {
        return platform::SendOpenRequest(socket, QByteArray("Zorvex"), "Zorvex", command.toUtf8(), 3000);
    });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return reply.get();
}

QString Open(const QString& path) { return QStringLiteral("Open(\"%1\")").arg(path); }

} // namespace

class TestDesktopCommands : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_, config_, pics_;
    std::unique_ptr<TMainForm> form_;
    desktop::TDdeService service_;

private slots:
    void initTestCase()
    {
        QVERIFY(MakePictureFolder(pics_));
        QVERIFY(QDir(pics_.path()).mkdir("other (2)"));
        QVERIFY(QFile::copy(pics_.filePath("c.png"), pics_.filePath("other (2)/x y.png")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.filePath("xdg")));
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        const auto loc = platform::TSettingsLocation::Resolve(config_.path(), QString());
        form_ = std::make_unique<TMainForm>(loc, QStringList{"zorvex", pics_.filePath("a.png"), "/ds"});
        form_->resize(900, 600);
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QVERIFY(service_.Start(QStringLiteral("/usr/lib/zorvex/zorvex"),
                               [this](const QStringList& lines) { app::DeliverOpenRequest(form_.get(), lines); }));
    }
    void cleanupTestCase()
    {
        service_.Stop();
        form_.reset();
    }

    void mainWindowShowsTheFileAndMovesToItsFolder()
    {
        const QString file = pics_.filePath("other (2)/x y.png");
        QCOMPARE(int(Send(service_.SocketPath(), Open(file))), int(OpenReply::Done));
        QVERIFY(WaitForPictures(*form_));
        QCOMPARE(form_->fileInfo().FileName, file);
        QCOMPARE(form_->Directory(), pics_.filePath("other (2)"));
        QCOMPARE(form_->fileList()->SelectedName(), QStringLiteral("x y.png"));
        // Taken whole as a path, the lower-case form names no file: nothing changes.
        QCOMPARE(int(Send(service_.SocketPath(), "open(\"" + pics_.filePath("b.png") + "\")")), int(OpenReply::Done));
        QVERIFY(WaitForPictures(*form_));
        QCOMPARE(form_->fileInfo().FileName, file);
        // A bare path is taken whole.
        QCOMPARE(int(Send(service_.SocketPath(), pics_.filePath("b.png"))), int(OpenReply::Done));
        QVERIFY(WaitForPictures(*form_));
        QCOMPARE(form_->fileInfo().FileName, pics_.filePath("b.png"));
        QCOMPARE(form_->Directory(), pics_.path());
    }

    void aDialogInFrontIgnoresIt()
    {
        QVERIFY(WaitForPictures(*form_));
        const QString before = form_->fileInfo().FileName;
        QDialog dialog(form_.get());
        OpenReply reply = OpenReply::NoService;
        QTimer::singleShot(0, &dialog, [&] {
            reply = Send(service_.SocketPath(), Open(pics_.filePath("c.png")));
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(WaitForPictures(*form_));
        QCOMPARE(int(reply), int(OpenReply::Done)); // acknowledged all the same
        QCOMPARE(form_->fileInfo().FileName, before);
    }

    void fullScreenWindowTakesIt()
    {
        form_->OpenRequest(pics_.filePath("a.png"));
        QVERIFY(WaitForPictures(*form_));
        QString shown;
        WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& fs) {
            QCOMPARE(int(Send(service_.SocketPath(), Open(pics_.filePath("other (2)/x y.png")))), int(OpenReply::Done));
            QTRY_VERIFY(!fs.Loading()); // read on the window's worker
            shown = fs.Info().FileName;
            QTest::keyClick(&fs, Qt::Key_Escape);
        });
        form_->ShowFullScreen(false, false);
        QCOMPARE(shown, pics_.filePath("other (2)/x y.png"));
        QCOMPARE(form_->fileList()->SelectedName(), QStringLiteral("x y.png")); // taken back
    }

    // The list's "Pr&operties" shows the selected file; the File menu's the open picture, and
    // "File not found!" once that was deleted outside the program.
    void propertiesCommands()
    {
        QVERIFY(form_->SetDirectory(pics_.path()));
        form_->RefreshDirItemClick();
        form_->fileList()->SelectItem(form_->fileList()->FindItem("c.png"));
        QString shown;
        WhenShown<desktop::TItemPropDialog>(this, [&](desktop::TItemPropDialog& d) {
            shown = d.fact("Name") + " " + d.fact("Dimensions");
            d.reject();
        });
        QAction* item = form_->menus().action(app::MenuId::PropItem);
        emit form_->menus().menu(app::MenuId::FileListMenu)->aboutToShow();
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(shown, QString("c.png 64 × 48 pixels"));

        const QString gone = pics_.filePath("gone.png");
        QVERIFY(QFile::copy(pics_.filePath("d.bmp"), gone));
        QVERIFY(form_->OpenImage(gone));
        QVERIFY(QFile::remove(gone));
        QString message;
        WhenShown<widgets::TMessageForm>(this, [&](widgets::TMessageForm& box) {
            message = box.message();
            box.reject();
        });
        QVERIFY(form_->menus().action(app::MenuId::FilePropItem)->isEnabled());
        form_->menus().action(app::MenuId::FilePropItem)->trigger();
        QCOMPARE(message, QString("File not found!"));
        form_->CloseImage();
    }

    // Ctrl with the right button over a selected file gives the file's own menu in place of the
    // list's; with no file selected the list's menu shows.
    void ctrlRightClickShowsTheFileMenu_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("menu");
        QTest::newRow("a selected file") << ""
                                         << "ShellContextMenu";
        QTest::newRow("no file") << "empty"
                                 << "FileListMenu";
    }
    void ctrlRightClickShowsTheFileMenu()
    {
        QFETCH(QString, folder);
        QFETCH(QString, menu);
        QDir(pics_.path()).mkdir("empty");
        QVERIFY(form_->SetDirectory(pics_.filePath(folder)));
        form_->RefreshDirItemClick();
        QAbstractItemView* view = form_->fileList()->currentView();
        QPoint at(10, 10);
        if (folder.isEmpty()) {
            const int row = form_->fileList()->FindItem("c.png");
            form_->fileList()->SelectItem(row);
            at = view->visualRect(view->model()->index(row, 0)).center();
        }
        QStringList seen;
        WhenShown<QMenu>(this, [&](QMenu& m) {
            seen << m.objectName();
            m.close();
        });
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::ControlModifier, at);
        QTRY_COMPARE(seen, QStringList{menu});
        QVERIFY(!form_->menus().menu(app::MenuId::FileListMenu)->isVisible() || menu == "FileListMenu");
        form_->menus().menu(app::MenuId::FileListMenu)->close();
    }

    void wallpaperItems()
    {
        if (QStandardPaths::findExecutable("gsettings").isEmpty())
            QSKIP("gsettings is not installed");
        QVERIFY(form_->OpenImage(pics_.filePath("c.png")));
        QVERIFY(form_->menus().action(app::MenuId::SetWallpaperItem)->isEnabled());
        QAction* tile = form_->menus().action(app::MenuId::WpTileItem);
        QVERIFY(tile->isEnabled());
        tile->trigger();
        QCOMPARE(QImage(desktop::WallpaperFileName()).size(), QSize(64, 48));
        platform::Registry reg(platform::Registry::DefaultFileName());
        QCOMPARE(reg.readValue(desktop::kDesktopKey, "Wallpaper"), desktop::WallpaperFileName());
        QCOMPARE(reg.readValue(desktop::kDesktopKey, "TileWallpaper"), QString("1"));
        form_->CloseImage();
        QVERIFY(!form_->menus().action(app::MenuId::SetWallpaperItem)->isEnabled());
        QAction* remove = form_->menus().action(app::MenuId::RemoveWallpaperItem);
        QVERIFY(remove->isEnabled());
        remove->trigger();
        QCOMPARE(reg.readValue(desktop::kDesktopKey, "Wallpaper"), QString(""));
        QVERIFY(QFileInfo::exists(desktop::WallpaperFileName())); // the file stays
    }
};

QTEST_MAIN(TestDesktopCommands)
#include "tst_desktop_commands.moc"
