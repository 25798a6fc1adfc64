#include "app/WallpaperCommands.h"

#include "app/Main.h"
#include "desktop/Wp.h"
#include "imaging/CrPanel.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

namespace app {

namespace {

// The general error handler's part: a save that failed, or a desktop that was not told.
void Report(TMainForm& form, const QString& text, widgets::TMsgDlgType type)
{
    if (!text.isEmpty())
        widgets::MessageDlg(&form, text, type, widgets::mbOK);
}

void SetWallpaper(TMainForm& form, int mode, int x, int y)
{
    platform::Registry reg(platform::Registry::DefaultFileName());
    try {
        Report(form, desktop::SetWallpaper(*form.ImgPanel, form.FileInfo, reg, mode, x, y),
               widgets::TMsgDlgType::mtWarning);
    } catch (const std::exception& e) {
        Report(form, QString::fromUtf8(e.what()), widgets::TMsgDlgType::mtError);
    }
}

void WpPositionItemClick(TMainForm& form)
{
    if (form.FileInfo.IsEmpty())
        return;
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    const QSize picture(form.ImgPanel->Picture().width(), form.ImgPanel->Picture().height());
    form.showMinimized();
    desktop::TWpForm dialog(picture, screenSize, [&form](int mode, int x, int y) { SetWallpaper(form, mode, x, y); });
    dialog.exec();
    form.showNormal();
}

} // namespace

void ConnectWallpaperCommands(TMainForm& form)
{
    const auto on = [&form](const char* name, auto handler) {
        QObject::connect(form.Menus.action(QString::fromLatin1(name)), &QAction::triggered, &form, handler);
    };
    on("WpTileItem", [&form] { SetWallpaper(form, desktop::wmTile, 0, 0); });
    on("WpCenterItem", [&form] { SetWallpaper(form, desktop::wmCenter, 0, 0); });
    on("WpStretchFitItem", [&form] { SetWallpaper(form, desktop::wmStretchFit, 0, 0); });
    on("WpPositionItem", [&form] { WpPositionItemClick(form); });
    on("RemoveWallpaperItem", [&form] {
        platform::Registry reg(platform::Registry::DefaultFileName());
        Report(form, desktop::RemoveWallpaper(reg), widgets::TMsgDlgType::mtWarning);
    });
}

} // namespace app
