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
    const imaging::TResult r = desktop::SetWallpaper(*form.imgPanel(), form.fileInfo(), reg, mode, x, y);
    Report(form, r.Text, r.Ok() ? widgets::TMsgDlgType::mtWarning : widgets::TMsgDlgType::mtError);
}

void WpPositionItemClick(TMainForm& form)
{
    if (form.fileInfo().IsEmpty())
        return;
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    const QSize picture(form.imgPanel()->Picture().width(), form.imgPanel()->Picture().height());
    form.showMinimized();
    desktop::TWpForm dialog(picture, screenSize, [&form](int mode, int x, int y) { SetWallpaper(form, mode, x, y); });
    dialog.exec();
    form.showNormal();
}

} // namespace

void ConnectWallpaperCommands(TMainForm& form)
{
    const auto on = [&form](MenuId id, auto handler) {
        QObject::connect(form.menus().action(id), &QAction::triggered, &form, handler);
    };
    on(MenuId::WpTileItem, [&form] { SetWallpaper(form, desktop::wmTile, 0, 0); });
    on(MenuId::WpCenterItem, [&form] { SetWallpaper(form, desktop::wmCenter, 0, 0); });
    on(MenuId::WpStretchFitItem, [&form] { SetWallpaper(form, desktop::wmStretchFit, 0, 0); });
    on(MenuId::WpPositionItem, [&form] { WpPositionItemClick(form); });
    on(MenuId::RemoveWallpaperItem, [&form] {
        platform::Registry reg(platform::Registry::DefaultFileName());
        Report(form, desktop::RemoveWallpaper(reg), widgets::TMsgDlgType::mtWarning);
    });
}

} // namespace app
