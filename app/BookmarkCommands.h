#pragma once
// The Bookmarks commands: adding the current folder, the configuration dialog, going to a
// bookmark, the Bookmarks button's drop-down copy and the bookmark items of the file list's
// "Copy to" and "Move to" submenus. The list itself is the main window's recent-items manager.
#include <QObject>
#include "app/MenuSet.h"

#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace widgets {
class TMRUManager;
}

namespace app {

class TMenuSet;

// "&Add bookmark" works only below this many bookmarks; more come only from the settings file.
inline constexpr int kMaxAddedBookmarks = 10;

class TBookmarkCommands : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<QString()> directory;               // the folder list's Directory
        std::function<bool(const QString&)> setDirectory; // recorded in the history as usual
        std::function<bool(const QString&)> folderExists; // FolderExists unless a test says
        std::function<void(const QString&)> warn;         // a warning box with OK
        std::function<bool(QStringList&)> configure;      // the dialog; true on OK
        QWidget* window = nullptr;                        // parent of the default boxes
    };

    TBookmarkCommands(widgets::TMRUManager* manager, Host host, QObject* parent = nullptr);

    // Connects "&Add bookmark", "&Configure...", the submenus' "&Configure Bookmarks..." items,
    // the Bookmarks button and the manager's clicks.
    void attach(const TMenuSet& menus, QToolButton* bookmarksBtn);

    void AddBMItemClick();
    void ConfigureBMItemClick();
    void BmManagerClick(const QString& path);
    void BookmarksPopupMenuPopup();
    // Enables "&Add bookmark" while there are fewer than ten bookmarks.
    void UpdateAddBookmark();
    // Run when the file list's pop-up menu opens: the bookmark items of both submenus anew.
    void FileListMenuPopup();

    QMenu* BookmarksPopupMenu() const { return popup_; }
    QAction* AddBMItem() const { return addItem_; }
    // The bookmark items now in a submenu ("CopyToItem" or "MoveToItem").
    // The bookmark items of MenuId::CopyToItem or MenuId::MoveToItem.
    QList<QAction*> SubmenuItems(MenuId submenu) const;

signals:
    // A bookmark item of "&Copy to" (move false) or "Mo&ve to" (move true) was chosen.
    void FileOperationRequested(const QString& folder, bool move);

private:
    struct Submenu {
        QMenu* menu = nullptr;
        QAction* browse = nullptr;    // "&Browse..."
        QAction* separator = nullptr; // the one before "&Configure Bookmarks..."
        QList<QAction*> added;
        bool move = false;
    };
    void rebuildSubmenu(Submenu& s);

    widgets::TMRUManager* manager_;
    Host host_;
    QAction* addItem_ = nullptr;
    QMenu* bookmarksMenu_ = nullptr;
    QMenu* popup_ = nullptr;
    Submenu copyTo_;
    Submenu moveTo_;
};

} // namespace app
