// The main window's command objects: keys, the picture's mouse, the folder history, bookmarks,
// filters, the file operations, the full-screen hand-over and the conversion. Each is given what it
// needs of the window here.
#include "app/Main.h"

#include "app/BookmarkCommands.h"
#include "app/Common.h"
#include "app/ConvertCommands.h"
#include "app/FastOpen.h"
#include "app/FileCommands.h"
#include "app/FilterCommands.h"
#include "app/FolderHistoryCommands.h"
#include "app/FullScreenCommand.h"
#include "app/KeyMap.h"
#include "app/PictureMouse.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/BmCfg.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "browser/QuickFilter.h"
#include "config/Charset.h"
#include "config/CharsetWidget.h"
#include "imaging/CrPanel.h"
#include "imaging/PanelZoom.h"
#include "widgets/MessageDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace app {

void TMainForm::buildCommands()
{
    buildBrowsingCommands();
    buildFileCommands();
    buildKeyMap();
    buildZoom();
    buildFullScreenCommand();
    TConvertCommands::Host ch;
    ch.panel = ImgPanel;
    ch.fileInfo = [this]() -> const imaging::TImageFileInfo& { return FileInfo; };
    ch.value = [this](Setting s) { return value(s); };
    ch.store = [this](Setting s, int v) { store(s, v); };
    ch.window = this;
    ch.showOptions = [this] { ShowOptions(config::osConversion); };
    ch.fullPixels = FullPixels;
    (new TConvertCommands(ch, this))->attach(Menus);
    buildOptionsCommands();
}

void TMainForm::buildBrowsingCommands()
{
    const auto dir = [this] { return Directory(); };
    const auto setDir = [this](const QString& folder) { return SetDirectory(folder); };
    const auto folderExists = [](const QString& folder) { return FolderExists(folder); };

    History = new TFolderHistoryCommands(
        {dir, setDir, [this] { return ApplyingSettings; }, [this] { return StartingUp; }, folderExists}, this);
    History->attach(Toolbar->button(ToolId::BackwardBtn), Toolbar->button(ToolId::ForwardBtn));

    TBookmarkCommands::Host bh;
    bh.directory = dir;
    bh.setDirectory = setDir;
    bh.folderExists = folderExists;
    bh.warn = [this](const QString& text) {
        widgets::MessageDlg(this, text, widgets::TMsgDlgType::mtWarning, widgets::mbOK);
    };
    bh.configure = [this](QStringList& paths) {
        return browser::RunBmCfg(this, paths, [this](QWidget* list) {
            if (value(Setting::Charset) != config::DEFAULT_CHARSET)
                config::ApplyCharset(list, value(Setting::Charset));
        });
    };
    Bookmarks = new TBookmarkCommands(BmManager, bh, this);
    Bookmarks->attach(Menus, Toolbar->button(ToolId::BookmarksBtn));
    connect(Menus.menu(MenuId::FileListMenu), &QMenu::aboutToShow, Bookmarks, &TBookmarkCommands::FileListMenuPopup);

    TFilterCommands::Host fh;
    fh.setMask = [this](const QString& mask) { FileList->setMask(mask); };
    fh.supportedMask = [this] { return text(Setting::Exts); };
    fh.customFilters = &CustomFilters;
    fh.quickFilterHistory = &QuickFilterHistory;
    fh.runQuickFilter = [this](QStringList& history, QString& text) {
        return browser::RunQuickFilter(this, history, text);
    };
    Filters = new TFilterCommands(fh, this);
    Filters->attach(Menus, Toolbar->button(ToolId::FilterBtn));
}

void TMainForm::buildFileCommands()
{
    TFileCommands::Host host;
    host.fileList = FileList;
    host.selectedFilePath = [this] { return SelectedFilePath(); };
    host.openFile = [this] { return FileInfo.FileName; };
    host.openFileRenamed = [this](const QString& path) {
        FileInfo.FileName = path;
        UpdateAll();
    };
    host.closeImage = [this] { CloseImage(); };
    host.refreshDir = [this] {
        RefreshDirItemClick();
        FileList->FinishRead(); // the command selects a row of the new list
    };
    host.setSuppressOpen = [this](bool on) { SuppressOpen = on; };
    host.window = this;
    FileCommands = new TFileCommands(host, this);
    const std::pair<MenuId, void (TFileCommands::*)()> items[] = {
        {MenuId::FileCopyToItem, &TFileCommands::FileCopyToItemClick},
        {MenuId::FileMoveToItem, &TFileCommands::FileMoveToItemClick},
        {MenuId::FileRenameItem, &TFileCommands::FileRenameItemClick},
        {MenuId::FileDeleteItem, &TFileCommands::FileDeleteItemClick},
        {MenuId::CopyBrowseItem, &TFileCommands::CopyToItemClick},
        {MenuId::MoveBrowseItem, &TFileCommands::MoveToItemClick},
        {MenuId::RenameItem, &TFileCommands::RenameItemClick},
        {MenuId::DeleteItem, &TFileCommands::DeleteItemClick},
    };
    for (const auto& [id, handler] : items)
        connect(Menus.action(id), &QAction::triggered, FileCommands, handler);
    connect(Bookmarks, &TBookmarkCommands::FileOperationRequested, FileCommands, &TFileCommands::BookmarkTargetClick);
}

void TMainForm::buildKeyMap()
{
    TKeyMap::Host kh;
    kh.closeOnEscape = [this] { return flag(Setting::CloseOnEscape); };
    kh.close = [this] { close(); };
    kh.slideShowRunning = [this] { return SlideShowRunning(); };
    kh.toggleSlideShowPaused = [this] { SetSlideShowPaused(!SlideShowPaused()); };
    kh.back = [this] { History->BackwardBtnClick(); };
    kh.forward = [this] { History->ForwardBtnClick(); };
    kh.prevFile = [this] { PrevFile(); };
    kh.nextFile = [this] { NextFile(); };
    kh.focusView = [this] { ImgPanel->setFocus(); };
    kh.browserVisible = [this] { return flag(Setting::VisibleFileBrowser); };
    kh.focusFileList = [this] { FileList->currentView()->setFocus(); };
    kh.setToolbarVisible = [this](bool on) { SetToolbarVisible(on); };
    kh.setStatusbarVisible = [this](bool on) { SetStatusbarVisible(on); };
    kh.setBrowserVisible = [this](bool on) { SetBrowserVisible(on); };
    kh.refresh = [this] { RefreshDirItemClick(); };
    kh.fileList = FileList;
    kh.fileListEditing = [this] { return FileList->IsEditing(); };
    kh.openSelected = [this] { RequestImage(SelectedFilePath()); };
    kh.deleteSelected = [this](bool permanently) { FileCommands->DeleteSelected(permanently); };
    KeyMap = new TKeyMap(this, kh, this);
    connect(FileList, &browser::TQuickFileList::OnKeyDown, KeyMap, &TKeyMap::FileListKeyDown);
}

void TMainForm::buildZoom()
{
    imaging::TPanelZoom::Host zh;
    zh.leaveViewModes = [this] {
        SetStretch(false);
        SetAutoSize(false);
    };
    zh.fitToWindow = [this] { SetAutoSize(true); };
    Zoom = new imaging::TPanelZoom(ImgPanel, zh, this);
    // The picture's own keys: "+", "-", "1" and "0" while it has the focus (in the file list
    // they go on searching names); with Ctrl the menu items serve them everywhere.
    connect(ImgPanel, &imaging::TCustomSpecImagePanel::OnKeyDown, Zoom, [this](QKeyEvent* event) {
        if (Zoom->KeyDown(event))
            event->accept();
    });
    // Ctrl and the "+" key without Shift arrive as Ctrl+= on many layouts.
    QAction* zoomIn = Menus.action(MenuId::ZoomInItem);
    zoomIn->setShortcuts({zoomIn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, Zoom, &imaging::TPanelZoom::ZoomIn);
    connect(Menus.action(MenuId::ZoomOutItem), &QAction::triggered, Zoom, &imaging::TPanelZoom::ZoomOut);
    connect(Menus.action(MenuId::ActualSizeItem), &QAction::triggered, Zoom, &imaging::TPanelZoom::ActualSize);
    connect(Menus.action(MenuId::FitToWindowItem), &QAction::triggered, Zoom, &imaging::TPanelZoom::FitToWindow);
    // The dimension panel names the zoom: it follows a zoom, a mode and a fitted view's resize.
    connect(ImgPanel, &imaging::TCustomSpecImagePanel::ShownZoomChanged, this, [this] {
        if (!FileInfo.IsEmpty())
            StatusBar->setTexts(ComposeStatus(CurrentStatusFacts()));
    });
}

void TMainForm::buildFullScreenCommand()
{
    TFullScreenCommand::Host sh;
    sh.slideShowRunning = [this] { return SlideShowRunning(); };
    sh.stopSlideShow = [this] { SetSlideShow(false); };
    sh.directory = [this] { return FileList->Directory(); };
    sh.setDirectory = [this](const QString& folder) { return SetDirectory(folder); };
    sh.rowNames = [this] { return FileListRowNames(); };
    sh.selectedRow = [this] {
        FileList->FinishRead(); // the row among all of them, as rowNames lists them
        return FileList->ItemIndex();
    };
    sh.mask = [this] { return FileList->Mask(); };
    sh.fileTypes = [this] { return int(FileList->FileTypes()); };
    sh.findItem = [this](const QString& name) { return FileList->FindItem(name); };
    sh.selectRow = [this](int row) {
        FileList->SelectItem(row);
        FileList->EnsureVisible(row);
    };
    sh.panel = [this]() -> const imaging::TCrImagePanel* {
        // The full-screen window shows this picture first, larger than here: the one asked for,
        // with every pixel. The commands have waited for them already; the start-up's full screen
        // waits here, painting, with no window yet to take keys.
        FinishPendingLoad();
        FinishFullPixels();
        return ImgPanel;
    };
    sh.settings = &settings_;
    FullScreenCmd = new TFullScreenCommand(sh, this);

    PictureMouse = new TPictureMouse(ImgPanel, {[this] { ImgPanel->setFocus(); }, [this] { EnterFullScreen(); }}, this);
    connect(Menus.action(MenuId::FullScreenItem), &QAction::triggered, this, &TMainForm::EnterFullScreen);
    connect(Toolbar->button(ToolId::FullScreenBtn), &QToolButton::clicked, this, &TMainForm::EnterFullScreen);
}

void TMainForm::EnterFullScreen()
{
    // Asked again while it waits: the full screen comes once.
    if (fullScreenWait_ != FullScreenWait::None)
        return;
    fullScreenSlideShow_ = SlideShowRunning();
    if (fullScreenSlideShow_)
        SetSlideShow(false); // it would step on meanwhile; the full screen goes on with it
    // It starts from the picture asked for, with every pixel: the window answers input while
    // the load and the read run. A load still running goes on in LoadFinished.
    fullScreenWait_ = FullScreenWait::Load;
    if (!loadPending())
        EnterFullScreenWhenFull();
}

void TMainForm::EnterFullScreenWhenFull()
{
    fullScreenWait_ = FullScreenWait::Pixels;
    FullPixels->WhenFull([this](imaging::TFullPixelReads::Outcome outcome) {
        fullScreenWait_ = FullScreenWait::None;
        if (outcome != imaging::TFullPixelReads::Outcome::Dropped)
            ShowFullScreen(fullScreenSlideShow_, false);
    });
}

void TMainForm::FinishFullPixels()
{
    auto done = std::make_shared<bool>(false);
    FullPixels->WhenFull([done](imaging::TFullPixelReads::Outcome) { *done = true; });
    if (*done)
        return;
    QEventLoop loop;
    const auto over = connect(FullPixels, &imaging::TFullPixelReads::ReadingChanged, &loop, [&loop](bool reading) {
        if (!reading)
            loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(over);
}

bool TMainForm::ShowFullScreen(bool slideShow, bool standAlone)
{
    return FullScreenCmd->ShowFullScreen(slideShow, standAlone);
}

} // namespace app
