#include "app/ItemPropCommands.h"

#include "app/FileCommands.h"
#include "app/Main.h"
#include "browser/QuickFileList.h"
#include "config/MessageTable.h"
#include "desktop/ItemProp.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QFileInfo>

namespace app {

namespace {

void showProperties(TMainForm& form, const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        widgets::MessageDlg(&form, config::MessageText(config::Msg::FileNotFound), widgets::TMsgDlgType::mtError,
                            widgets::mbOK);
        return;
    }
    desktop::ShowShellProperties(path, &form);
}

} // namespace

void ConnectItemPropCommands(TMainForm& form)
{
    QObject::connect(form.menus().action(MenuId::PropItem), &QAction::triggered, &form,
                     [&form] { showProperties(form, form.SelectedFilePath()); });
    QObject::connect(form.menus().action(MenuId::FilePropItem), &QAction::triggered, &form,
                     [&form] { showProperties(form, form.fileInfo().FileName); });
}

bool ShowFileContextMenu(TMainForm& form, const QPoint& screenPoint)
{
    if (form.fileList()->ItemIndex() < 0)
        return false;
    const QString path = form.SelectedFilePath();
    if (!QFileInfo::exists(path)) {
        widgets::MessageDlg(&form, config::MessageText(config::Msg::FileNotFound), widgets::TMsgDlgType::mtError,
                            widgets::mbOK);
        return true;
    }
    // The list's own commands, so that the list and the viewer follow the file.
    desktop::TItemActions actions;
    actions.rename = [&form](const QString& file) {
        form.fileCommands()->RunFileOperation(file, TFileCommand::Rename, {}, false, false);
    };
    actions.moveToTrash = [&form](const QString& file) {
        form.fileCommands()->RunFileOperation(file, TFileCommand::Delete, {}, false, true);
    };
    desktop::ShowShellContextMenu(path, &form, screenPoint, actions);
    return true;
}

} // namespace app
