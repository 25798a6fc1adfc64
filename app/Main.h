#pragma once
// The main window: its life from creation (placement, settings, bookmarks, command line) to
// destruction (settings, bookmarks and placement written back), and the option setters through
// which start-up and later the options dialog change what the window shows. Main.cpp holds the
// life cycle; MainViewer.cpp the viewer, MainNavigation.cpp stepping and the slide show,
// MainControls.cpp the wiring of menus and controls, MainCommands.cpp the command objects.
#include "app/FastOpen.h"
#include "app/MenuSet.h"
#include "app/Prefetch.h"
#include "app/StatusText.h"
#include "app/Toolbar.h"
#include "config/OptionsData.h"
#include "imaging/ImageFileInfo.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "widgets/PlacementStore.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

#include <array>
#include <cstdint>
#include <utility>
#include <span>

class QAction;
class QFrame;
class QMenu;
class QSplitter;
class QTimer;

namespace browser {
class TDriveSelector;
class TFolderListBox;
class TQuickFileList;
}
namespace config {
class TLangFormStorage;
}
namespace imaging {
class TCrImagePanel;
class TFullPixelReads;
class TPanelZoom;
class TReadWorker;
}
namespace widgets {
class TMRUManager;
}

namespace app {

class TBookmarkCommands;
class TFileCommands;
class TFilterCommands;
class TFolderHistoryCommands;
class TFullScreenCommand;
class TKeyMap;
class TMainLayout;
class TPictureMouse;
class TSlideShow;
class TStatusBar;
class TToolbar;

using platform::DefaultFlag;
using platform::DefaultValue;
using platform::Setting;

// The items of the file list's sort order, by the value of "SortBy".
inline constexpr std::array<MenuId, 4> kSortItems{MenuId::byNameItem, MenuId::bySizeItem, MenuId::byTypeItem,
                                                  MenuId::byDateItem};

// What the program's start hands the window beyond the command line.
struct TLaunchStart {
    TDecodeAhead decode; // the command line's file, decoding since before the window existed
    // The file list (its folder read, type names and icons) is read only once the picture given
    // on the command line has been painted, instead of before the window shows.
    bool listAfterFirstPaint = false;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the program name followed by the command-line arguments. Builds the controls,
    // wires them (wireControls), then runs FormCreate. launch: the decode of the command line's
    // file started before the window (taken when its request matches) and when to list.
    TMainForm(const platform::TSettingsLocation& location, const QStringList& arguments, QWidget* parent = nullptr,
              TLaunchStart launch = {});
    ~TMainForm() override;

    // State of start-up and shutdown.
    bool applyingSettings() const { return ApplyingSettings; }
    bool startingUp() const { return StartingUp; }
    bool noSaveOnExit() const { return NoSaveOnExit; }
    bool fullScreenStart() const { return FullScreenStart; }
    // The file list waits for the first paint of the command line's picture.
    bool listReadDeferred() const { return ListReadDeferred; }
    bool quietExit() const { return QuietExit; }
    bool slideShowRequested() const { return SlideShowRequested; } // "/s" on the command line
    // The error text of the last failed save, shown to the user; empty when none failed.
    const QString& lastSaveError() const { return LastSaveError; }

    // The value of every setting, read by LoadSettings and written by SaveSettings.
    const platform::TSettingValues& Settings() const { return settings_; }
    bool flag(Setting s) const { return settings_.flag(s); }
    int value(Setting s) const { return settings_.value(s); }
    const QString& text(Setting s) const { return settings_.text(s); }

    // The three settings lists. New custom filters rebuild their items of the Filter menu, as
    // the options dialog does when it closes with OK.
    const QStringList& customFilters() const { return CustomFilters; }
    void SetCustomFilters(const QStringList& filters);
    const QStringList& programs() const { return Programs; }
    const QStringList& quickFilterHistory() const { return QuickFilterHistory; }
    void SetPrograms(const QStringList& programs) { Programs = programs; }

    // The options dialog (OptionsCommands.cpp): the values it is handed, applying what it gives
    // back through the setters, and running it on a sheet (a code of config::OptionsSheet).
    config::TOptionsValues OptionsValues() const;
    void ApplyOptions(const config::TOptionsValues& values);
    bool ShowOptions(int page);
    // The file list's "&Run With" submenu and its commands; a program that cannot start is
    // named in the status bar.
    void RebuildRunWithMenu();
    void RunWithProgram(int index);
    void OpenWithAssociatedProgram();
    void AboutItemClick();

    // An option with a check mark in a menu, a toolbar button, or only an effect on a control:
    // its setter stores the value, checks the item, puts the button down and runs the effect.
    // The item and the button invert the value when used.
    struct TToggle {
        Setting setting;
        MenuId item;   // MenuId::None: no menu item
        ToolId button; // ToolId::None: no toolbar button
        void (*effect)(TMainForm& form, bool value);
    };
    static std::span<const TToggle> Toggles();
    static const TToggle* FindToggle(Setting s);

    const imaging::TImageFileInfo& fileInfo() const { return FileInfo; }
    const platform::TSettingsLocation& Location() const { return location_; }
    QString SettingsFileName() const { return location_.SettingsFileName(); }

    // The controls and command objects, for whoever drives the window (its tests).
    const TMenuSet& menus() const { return Menus; }
    TToolbar* toolbar() const { return Toolbar; }
    TStatusBar* statusPanels() const { return StatusBar; }
    TMainLayout* layout() const { return Layout; }
    QWidget* browsePanel() const;
    QFrame* viewPanel() const;
    browser::TQuickFileList* fileList() const { return FileList; }
    browser::TFolderListBox* dirTree() const { return DirTree; }
    browser::TDriveSelector* driveCombo() const { return DriveCombo; }
    imaging::TCrImagePanel* imgPanel() const { return ImgPanel; }
    TSlideShow* slideShow() const { return SlideShow; }
    QTimer* slideTimer() const;
    widgets::TMRUManager* bmManager() const { return BmManager; }
    config::TLangFormStorage* langStorage() const { return LangStorage; }
    TKeyMap* keyMap() const { return KeyMap; }
    TPictureMouse* pictureMouse() const { return PictureMouse; }
    TFolderHistoryCommands* history() const { return History; }
    TBookmarkCommands* bookmarks() const { return Bookmarks; }
    TFilterCommands* filters() const { return Filters; }
    TFileCommands* fileCommands() const { return FileCommands; }
    TFullScreenCommand* fullScreenCommand() const { return FullScreenCmd; }
    imaging::TPanelZoom* zoom() const { return Zoom; }

    void FormCreate();
    bool FormCloseQuery() { return true; }
    // Writes settings, bookmarks and placement unless "/ds" or a full-screen start forbids it.
    // Runs once; the destructor calls it when nobody did.
    void FormDestroy();
    void QuitQuietly();

    void LoadSettings();
    void LoadBookmarks();
    // Each stops at the first failed write; the file then holds the error.
    void SaveSettings(platform::ProfileFile& file);
    void SaveBookmarks(platform::ProfileFile& file);

    bool HasSwitch(const QString& text) const;
    void HandleCommandLine();
    void OpenFromCommandLine(const QString& folder, bool slideShow);

    // The folder the browser shows (the process's current folder follows it).
    QString Directory() const;
    bool SetDirectory(const QString& folder);

    // Shows path now and gives the success flag: for the few callers that need the picture at
    // once (the command line while the window is being built). A load still running is dropped.
    bool OpenImage(const QString& path);
    // Shows path as OpenImage does, the load running on a worker while the window goes on
    // answering; then (may be empty) gets the success flag once it is shown, or false when it
    // named no file or a newer request made it stale (it is never shown then).
    void RequestImage(const QString& path, std::function<void(bool)> then = {});
    // A requested load is still running or waiting.
    bool loadPending() const { return !pendingOpens_.empty(); }
    // Waits, painting, until the loads asked for are shown: for what must start from the
    // picture the user asked for (the full-screen window).
    void FinishPendingLoad();
    // The one worker of the window's reads: its loads, and the full pixels its commands wait for.
    imaging::TReadWorker* pictureLoader() const { return Loader; }
    imaging::TFullPixelReads* fullPixels() const { return FullPixels; }
    bool ShowFullScreen(bool slideShow, bool standAlone);
    void UpdateAll();
    void UpdateCaption();
    void LayoutToolbar();

    // The viewer (opening, closing, the status bar and the command states).
    QString SelectedFilePath() const;
    void CloseImage();
    void UpdateFileCommands();
    void UpdateCopyCommands();
    void UpdateStatusBar();
    void UpdateImageMenu();
    void CopyToClipboard();
    StatusFacts CurrentStatusFacts() const;

    // Navigation and the slide show.
    void PrevFile();
    void NextFile();
    void SetSlideShow(bool run);
    void SetSlideShowPaused(bool pause);
    bool SlideShowRunning() const;
    bool SlideShowPaused() const;
    void BuildSlideList();
    void SlideTimerTimer();
    // Whether the file at path is being (or has been) decoded ahead for the current view.
    bool DecodeAheadHolds(const QString& path) const;
    bool DecodeAheadDone(const QString& path) const; // and has finished
    // A shell open request (UM_OPEN_REQUEST): shows the file and moves to its folder.
    void OpenRequest(const QString& path);
    // Files or a folder dropped on the window: a folder is browsed, a file is shown in its
    // folder (the first that opens). False when none of the paths could be used.
    bool OpenDropped(const QStringList& paths);
    // Files dropped on a folder of the folder list: copied there, or moved (Shift).
    bool DropOnFolder(const QStringList& paths, const QString& folder, bool move);
    // The folder list's row under a point of the window, or -1.
    int FolderRowAt(const QPoint& windowPos) const;

    // Option setters; each acts when the value changes or while the settings are applied, and
    // keeps the value, its menu item, its toolbar button and the affected control in step.
    void SetStretch(bool value);
    void SetAutoSize(bool value);
    void SetTile(bool value);
    void SetCenter(bool value);
    void SetAnimate(bool value);
    void SetBrowserVisible(bool value);
    void SetToolbarVisible(bool value);
    void SetStatusbarVisible(bool value);
    void SetFlatButtons(bool value);
    void SetShowHidden(bool value);
    void SetSortBy(int value);
    void SetDetails(bool value);
    void SetThumbnails(bool value); // the file list as thumbnails ("ViewStyle" 1)
    void SetMask(const QString& value);
    void SetRandomOrder(bool value);
    // Pictures are shown in the screen's colours, or as stored when off; a change reopens the
    // shown picture.
    void SetColorManagement(bool value);
    void SetBkColor(int value);

signals:
    // Every OpenImage and RequestImage, whatever its outcome: the path asked for.
    void ImageOpened(const QString& path);
    // A load has been shown (or has failed and shown its error), the window updated.
    void ImageShown(const QString& path, bool ok);
    // A requested load ended: shown, superseded or cancelled, with what its read gave.
    void LoadEnded(std::uint64_t id, std::shared_ptr<app::TLoadOutcome> outcome);

public slots:
    void ExitItemClick();
    void SaveLocalesItemClick();
    // Handlers of the file list, the folder list and the picture.
    void FileListItemIndexChange(int newItemIndex);
    void FileListClick();
    void DirTreeChange();
    // A folder that cannot be entered: message 34 with OK. A volume that cannot be entered:
    // message 35 with Retry and Cancel; Retry asks the folder list to try again.
    void DirListDirError(const QString& Dir);
    void DirListDriveError(const QString& Drive, bool& Retry);
    void RefreshDirItemClick();
    void ImagePopupMenuPopup(const QPoint& pos);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    // The window's wiring, all of it: every menu item, button and control event to its handler
    // and the command objects with what they need of the window. The constructor runs it once.
    void wireControls();
    void connectControls();
    void connectCommands();      // menu items and toolbar buttons
    void connectControlEvents(); // the slide show, the lists and the picture
    void buildCommands();
    void buildBrowsingCommands(); // folder history, bookmarks, filters
    void buildFileCommands();
    void buildKeyMap();
    void buildZoom();              // the picture's zoom keys, wheel and menu items
    void buildFullScreenCommand(); // and the picture's mouse, whose double click runs it
    void buildOptionsCommands();   // options, Run With, About
    void showStatusFailure(const QString& text);
    void connectToggles();
    // The toggle's setter: Setting::StretchImage gives SetStretch and so on.
    void setOption(Setting s, bool value);
    // Runs what a key read by LoadSettings drives (a setter, a control), the key already stored.
    void applyLoadedSetting(Setting s);
    // Takes the live value of a key before SaveSettings writes it (the folder, the pane sizes).
    void captureSetting(Setting s);
    void SlideShowRunningChanged(bool running);
    QStringList FileListRowNames() const;
    void DecodeNextAhead();
    void buildLoader();
    // The steps of OpenImage around the load itself: before it, and showing what it gave.
    void BeginOpen(const QString& path, bool keepPage);
    bool FinishOpen(const QString& path, bool keepPage, bool shown);
    void LoadFinished(std::uint64_t id, std::shared_ptr<TLoadOutcome> outcome);
    void CancelLoads();
    void UpdateLoadFeedback();
    void ReadDeferredList();
    // Selects the shown file's row without opening it again.
    void SelectShownFile();
    void SelectRowOf(const QString& path);
    void FileListReadFinished();
    bool SelectListedShownFile(); // false when the shown file has no row of the list
    void KeepSelectedPlace();
    void FrameStep(int delta);
    void TurnPicture(bool (imaging::TCrImagePanel::*turn)(const imaging::TImageFileInfo&));
    void CopyShownToClipboard();          // the copy itself, once the full pixels are in
    QString FullPixelsUnreadText() const; // why a turn or copy of a reduced picture did nothing
    // The full-screen command, once the picture asked for and its full pixels are in.
    void EnterFullScreen();
    void EnterFullScreenWhenFull();
    void FinishFullPixels(); // waits, painting, for the shown picture's full pixels
    bool PictureUsable() const;
    void setCommandEnabled(MenuId id, bool on);
    void runFullScreenStart();
    void applyNameListCharset();
    // Stores value unless it is unchanged and no settings are being applied; true when it acted.
    bool store(Setting s, int value);
    bool storeText(Setting s, const QString& value);
    // The three list sections and the lists they hold.
    std::array<std::pair<QStringList*, const char*>, 3> settingsLists();

    bool ApplyingSettings = false;
    bool StartingUp = false;
    bool NoSaveOnExit = false;
    bool FullScreenStart = false;
    bool QuietExit = false;
    bool SlideShowRequested = false;
    QString LastSaveError;
    platform::TSettingValues settings_;
    QStringList CustomFilters;
    QStringList Programs;
    QStringList QuickFilterHistory;
    // The program itself is moving the file list's selection: the selection must not open.
    bool SuppressOpen = false;
    // A TIFF page command is reopening the same file at another page.
    bool KeepPageNumber = false;
    imaging::TImageFileInfo FileInfo;

    TMenuSet Menus;
    TToolbar* Toolbar = nullptr;
    TStatusBar* StatusBar = nullptr;
    TMainLayout* Layout = nullptr;
    browser::TQuickFileList* FileList = nullptr;
    browser::TFolderListBox* DirTree = nullptr;
    browser::TDriveSelector* DriveCombo = nullptr;
    imaging::TCrImagePanel* ImgPanel = nullptr;
    TSlideShow* SlideShow = nullptr;
    widgets::TMRUManager* BmManager = nullptr;
    config::TLangFormStorage* LangStorage = nullptr;
    widgets::TFormPlacement FormPlacement;
    // The command objects (MainCommands.cpp).
    TKeyMap* KeyMap = nullptr;
    TPictureMouse* PictureMouse = nullptr;
    TFolderHistoryCommands* History = nullptr;
    TBookmarkCommands* Bookmarks = nullptr;
    TFilterCommands* Filters = nullptr;
    TFileCommands* FileCommands = nullptr;
    TFullScreenCommand* FullScreenCmd = nullptr;
    imaging::TPanelZoom* Zoom = nullptr;

    platform::TSettingsLocation location_;
    QStringList arguments_;
    bool destroyed_ = false;
    TDecodeAhead DecodeAhead;
    TDecodeAhead LaunchDecode; // until the command line's file is opened
    bool ListAfterFirstPaint = false;
    bool ListReadDeferred = false;
    int lastOpenedRow_ = -1;   // tells which way the user is stepping
    QString lastOpenedFolder_; // the folder of lastOpenedRow_
    // The requested loads not shown yet; only the newest of them may be shown.
    struct TPendingOpen {
        QString path;
        bool keepPage = false;
        bool large = false; // above the busy cursor's size
        std::function<void(bool)> then;
    };
    imaging::TReadWorker* Loader = nullptr;
    imaging::TFullPixelReads* FullPixels = nullptr;
    std::uint64_t lastLoadId_ = 0;
    // The full-screen command waits for the picture asked for, then for its full pixels.
    enum class FullScreenWait { None, Load, Pixels };
    FullScreenWait fullScreenWait_ = FullScreenWait::None;
    bool fullScreenSlideShow_ = false; // it was asked for during a slide show
    std::map<std::uint64_t, TPendingOpen> pendingOpens_;
    std::uint64_t newestLoad_ = 0;
    bool loadCursor_ = false;
    QTimer* ProgressTimer = nullptr;
    QElapsedTimer loadClock_;
};

} // namespace app
