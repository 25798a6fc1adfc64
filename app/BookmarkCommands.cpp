#include "app/BookmarkCommands.h"

#include "app/Common.h"
#include "app/FilterCommands.h"
#include "app/MenuTable.h"
#include "browser/BmCfg.h"
#include "config/MessageTable.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace app {

TBookmarkCommands::TBookmarkCommands(widgets::TMRUManager* manager, Host host, QObject* parent)
    : QObject(parent), manager_(manager), host_(std::move(host))
{
    if (!host_.folderExists)
        host_.folderExists = [](const QString& path) { return FolderExists(path); };
    QWidget* window = host_.window;
    if (!host_.warn)
        host_.warn = [window](const QString& text) {
            widgets::MessageDlg(window, text, widgets::TMsgDlgType::mtWarning, widgets::mbOK);
        };
    if (!host_.configure)
        host_.configure = [window](QStringList& paths) { return browser::RunBmCfg(window, paths); };
    connect(manager_, &widgets::TMRUManager::Click, this, [this](const QString& path, int) { BmManagerClick(path); });
}

void TBookmarkCommands::attach(const TMenuSet& menus, QToolButton* bookmarksBtn)
{
    bookmarksMenu_ = menus.menu(MenuId::BookmarksMenu);
    addItem_ = menus.action(MenuId::AddBMItem);
    connect(addItem_, &QAction::triggered, this, &TBookmarkCommands::AddBMItemClick);
    for (MenuId id : {MenuId::ConfigureBMItem, MenuId::CopyConfigureBmItem, MenuId::MoveConfigureBmItem}) {
        menus.action(id)->setEnabled(true);
        connect(menus.action(id), &QAction::triggered, this, &TBookmarkCommands::ConfigureBMItemClick);
    }
    copyTo_ = {menus.menu(MenuId::CopyToItem),
               menus.action(MenuId::CopyBrowseItem),
               menus.action(MenuId::CopyBmSeparatorItem),
               {},
               false};
    moveTo_ = {menus.menu(MenuId::MoveToItem),
               menus.action(MenuId::MoveBrowseItem),
               menus.action(MenuId::MoveBmSeparatorItem),
               {},
               true};
    // The submenus now offer at least their configuration item.
    for (MenuId id : {MenuId::CopyToItem, MenuId::MoveToItem})
        menus.action(id)->setEnabled(true);
    if (bookmarksBtn)
        popup_ = AttachDropDownMenu(bookmarksBtn, QStringLiteral("BookmarksPopupMenu"),
                                    [this] { BookmarksPopupMenuPopup(); });
    UpdateAddBookmark();
}

void TBookmarkCommands::AddBMItemClick()
{
    // The shortcut reaches here only while the item is enabled; a test may call it directly.
    if (manager_->Strings().Count() >= kMaxAddedBookmarks)
        return;
    const QString dir = host_.directory();
    if (!dir.isEmpty() && host_.folderExists(dir))
        manager_->Add(dir);
    UpdateAddBookmark();
}

void TBookmarkCommands::ConfigureBMItemClick()
{
    QStringList paths = manager_->items();
    if (!host_.configure(paths))
        return;
    manager_->Assign(paths);
    UpdateAddBookmark();
}

void TBookmarkCommands::BmManagerClick(const QString& path)
{
    if (host_.folderExists(path))
        host_.setDirectory(path);
    else
        host_.warn(config::MessageText(config::Msg::FolderNotFound));
}

void TBookmarkCommands::BookmarksPopupMenuPopup()
{
    // Sharing the items keeps every handler: the first two are the menu's own, every bookmark
    // item goes to its folder through the manager, as in the menu.
    if (bookmarksMenu_ && popup_)
        ShareMenuItems(bookmarksMenu_, popup_);
}

void TBookmarkCommands::UpdateAddBookmark()
{
    if (addItem_)
        addItem_->setEnabled(manager_->Strings().Count() < kMaxAddedBookmarks);
}

void TBookmarkCommands::FileListMenuPopup()
{
    rebuildSubmenu(copyTo_);
    rebuildSubmenu(moveTo_);
}

void TBookmarkCommands::rebuildSubmenu(Submenu& s)
{
    if (!s.menu || !s.browse || !s.separator)
        return;
    // Whatever stands between "&Browse..." and the separator goes, ours or not.
    const QList<QAction*> all = s.menu->actions();
    const qsizetype from = all.indexOf(s.browse), to = all.indexOf(s.separator);
    for (qsizetype i = from + 1; i >= 1 && i < to; ++i) {
        s.menu->removeAction(all.at(i));
        if (all.at(i)->parent() == s.menu)
            delete all.at(i);
    }
    s.added.clear();
    const QStringList& paths = manager_->items();
    if (paths.isEmpty())
        return;
    auto* sep = new QAction(s.menu);
    sep->setSeparator(true);
    s.menu->insertAction(s.separator, sep);
    s.added.append(sep);
    for (int i = 0; i < paths.size(); ++i) {
        QString caption = paths.at(i);
        if (const int bar = caption.indexOf(u'|'); bar >= 0)
            caption.truncate(bar);
        auto* item = new QAction(LiteralMenuCaption(caption), s.menu);
        item->setData(i);
        const QString folder = paths.at(i);
        const bool move = s.move;
        connect(item, &QAction::triggered, this, [this, folder, move] { emit FileOperationRequested(folder, move); });
        s.menu->insertAction(s.separator, item);
        s.added.append(item);
    }
}

QList<QAction*> TBookmarkCommands::SubmenuItems(MenuId submenu) const
{
    const Submenu& s = submenu == MenuId::MoveToItem ? moveTo_ : copyTo_;
    QList<QAction*> out;
    for (QAction* a : s.added)
        if (!a->isSeparator())
            out.append(a);
    return out;
}

} // namespace app
