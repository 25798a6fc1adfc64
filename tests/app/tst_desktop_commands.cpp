// The main window's desktop commands. Open requests through the real socket reach the window in
// front: the main window shows the file and moves to its folder, the full-screen window takes it
// over, a dialog ignores it. The wallpaper items save the picture and tell GNOME's settings.
#include "Fixture.h"

#include "app/Main.h"
#include "app/OpenService.h"
#include "browser/QuickFileList.h"
#include "desktop/Dde.h"
#include "desktop/Wp.h"
#include "fullscreen/FullScreen.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QDialog>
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
        QCOMPARE(form_->fileInfo().FileName, file);
        QCOMPARE(form_->Directory(), pics_.filePath("other (2)"));
        QCOMPARE(form_->fileList()->SelectedName(), QStringLiteral("x y.png"));
        // Taken whole as a path, the lower-case form names no file: nothing changes.
        QCOMPARE(int(Send(service_.SocketPath(), "open(\"" + pics_.filePath("b.png") + "\")")), int(OpenReply::Done));
        QCOMPARE(form_->fileInfo().FileName, file);
        // A bare path is taken whole.
        QCOMPARE(int(Send(service_.SocketPath(), pics_.filePath("b.png"))), int(OpenReply::Done));
        QCOMPARE(form_->fileInfo().FileName, pics_.filePath("b.png"));
        QCOMPARE(form_->Directory(), pics_.path());
    }

    void aDialogInFrontIgnoresIt()
    {
        const QString before = form_->fileInfo().FileName;
        QDialog dialog(form_.get());
        OpenReply reply = OpenReply::NoService;
        QTimer::singleShot(0, &dialog, [&] {
            reply = Send(service_.SocketPath(), Open(pics_.filePath("c.png")));
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(int(reply), int(OpenReply::Done)); // acknowledged all the same
        QCOMPARE(form_->fileInfo().FileName, before);
    }

    void fullScreenWindowTakesIt()
    {
        form_->OpenRequest(pics_.filePath("a.png"));
        QString shown;
        WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& fs) {
            QCOMPARE(int(Send(service_.SocketPath(), Open(pics_.filePath("other (2)/x y.png")))),
                     int(OpenReply::Done));
            shown = fs.Info().FileName;
            QTest::keyClick(&fs, Qt::Key_Escape);
        });
        form_->ShowFullScreen(false, false);
        QCOMPARE(shown, pics_.filePath("other (2)/x y.png"));
        QCOMPARE(form_->fileList()->SelectedName(), QStringLiteral("x y.png")); // taken back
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
