// A main window built from the real parts that the key, mouse, history, bookmark, filter and
// full-screen controllers serve: menus of the menu table, the toolbar, the file list, the folder
// list and a codec picture panel. It wires the controllers as TMainForm does.
#pragma once
#include "app/BookmarkCommands.h"
#include "app/FilterCommands.h"
#include "app/FolderHistoryCommands.h"
#include "app/FullScreenCommand.h"
#include "app/KeyMap.h"
#include "app/MenuTable.h"
#include "app/PictureMouse.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "imaging/CrPanel.h"
#include "widgets/MRUManager.h"

#include <QMainWindow>
#include <QStringList>

class KeysWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit KeysWindow(const QString& folder);

    app::TMenuSet menus;
    app::TToolbar* toolbar;
    browser::TQuickFileList* fileList;
    browser::TFolderListBox* folderList;
    QWidget* browsePanel;
    imaging::TCrImagePanel* panel;
    imaging::TImageFileInfo info;
    widgets::TMRUManager* bmManager;

    app::TKeyMap* keyMap;
    app::TFolderHistoryCommands* history;
    app::TBookmarkCommands* bookmarks;
    app::TFilterCommands* filters;
    app::TPictureMouse* mouse;
    app::TFullScreenCommand* fullScreen;

    bool closeOnEscape = true;
    bool slideShow = false;
    bool slidePaused = false;
    bool fsStretch = false, fsFit = false, fsTile = false;
    int fsColor = 0;
    std::uint32_t slideInterval = 3000;
    bool randomOrder = false;
    QString exts = "*.png;*.bmp;"; // the supported-files mask
    QStringList customFilters;
    QStringList quickFilterHistory;
    int closeCount = 0;
    QStringList opened;   // every OpenImage, in order
    QStringList warnings; // texts of warning boxes
    // What the quick filter dialog answers (a test sets it); runs counted.
    QString quickFilterAnswer;
    // Drives the full-screen window, shown but not run modally; what it hands in is kept.
    std::function<void(fullscreen::TFullScreenForm&)> driveFullScreen;
    fullscreen::FullScreenIn lastFullScreenIn;
    int quickFilterRuns = 0;

    QString shownFile() const { return info.FileName; }
    bool OpenImage(const QString& path);
    QString SelectedFilePath() const;
    QAction* action(const char* name) const { return menus.action(QLatin1String(name)); }

private:
    void setBarVisible(const char* item, QWidget* bar, bool value);
    bool suppressOpen_ = false;
};
