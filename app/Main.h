#pragma once
// The main window: its life from creation (placement, settings, bookmarks, command line) to
// destruction (settings, bookmarks and placement written back), and the option setters through
// which start-up and later the options dialog change what the window shows. Main.cpp holds the
// life cycle; MainViewer.cpp the viewer, MainNavigation.cpp stepping and the slide show,
// MainControls.cpp the wiring of menus and controls, MainCommands.cpp the command objects.
#include "app/MenuTable.h"
#include "app/Prefetch.h"
#include "app/StatusText.h"
#include "imaging/ImageFileInfo.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "widgets/PlacementStore.h"

#include <QMainWindow>
#include <QStringList>

#include <cstdint>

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
}
namespace widgets {
class TMRUManager;
}

namespace app {

class TBookmarkCommands;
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

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the program name followed by the command-line arguments.
    TMainForm(const platform::TSettingsLocation& location, const QStringList& arguments,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    // State of start-up and shutdown.
    bool ApplyingSettings = false;
    bool StartingUp = false;
    bool NoSaveOnExit = false;
    bool FullScreenStart = false;
    bool QuietExit = false;
    bool SlideShowRequested = false; // "/s" on the command line

    // Settings mirrors, one per key, schema defaults until LoadSettings.
    bool FullScreenStartUp = DefaultFlag(Setting::FullScreenStartUp);
    bool CloseOnEscape = DefaultFlag(Setting::CloseOnEscape);
    bool FlatButtons = DefaultFlag(Setting::FlatButtons);
    bool ShowHS = DefaultFlag(Setting::ShowHS);
    int WDiv = DefaultValue(Setting::WDiv);
    int HDiv = DefaultValue(Setting::HDiv);
    bool RepeatSlideShow = DefaultFlag(Setting::RepeatSlideShow);
    int Charset = DefaultValue(Setting::Charset);
    bool PureCmdStart = DefaultFlag(Setting::PureCmdStart);
    QString Exts = QString::fromLatin1(platform::kDefaultExts);
    int BkColor = DefaultValue(Setting::BkColor);
    int FsColor = DefaultValue(Setting::FsColor);
    bool AdvEnabled = DefaultFlag(Setting::AdvEnabled);
    bool PropChanges = DefaultFlag(Setting::PropChanges);
    bool StretchImage = DefaultFlag(Setting::StretchImage);
    bool AnimateGIFs = DefaultFlag(Setting::AnimateGIFs);
    std::uint32_t SlideShowInterval = std::uint32_t(DefaultValue(Setting::SlideShowInterval));
    bool CenterImage = DefaultFlag(Setting::CenterImage);
    bool AutoSizeImage = DefaultFlag(Setting::AutoSizeImage);
    bool TileImage = DefaultFlag(Setting::TileImage);
    bool PNGInterlaced = DefaultFlag(Setting::PNGInterlaced);
    int TIFFCompression = DefaultValue(Setting::TIFFCompression);
    int JPEGQuality = DefaultValue(Setting::JPEGQuality);
    int JPEGSmooth = DefaultValue(Setting::JPEGSmooth);
    bool FS_StretchImage = DefaultFlag(Setting::FS_StretchImage);
    bool FS_AutoSizeImage = DefaultFlag(Setting::FS_AutoSizeImage);
    bool FS_TileImage = DefaultFlag(Setting::FS_TileImage);
    bool RandomOrder = DefaultFlag(Setting::RandomOrder);
    bool VisibleFileBrowser = DefaultFlag(Setting::VisibleFileBrowser);
    bool VisibleToolBar = DefaultFlag(Setting::VisibleToolBar);
    bool VisibleStatusbar = DefaultFlag(Setting::VisibleStatusbar);
    int SortBy = DefaultValue(Setting::SortBy);
    bool InvertSort = DefaultFlag(Setting::InvertSort);
    bool Details = DefaultFlag(Setting::Details);
    int CvtType = DefaultValue(Setting::CvtType);

    // The three settings lists.
    QStringList CustomFilters;
    QStringList Programs;
    QStringList QuickFilterHistory;

    // The program itself is moving the file list's selection: the selection must not open.
    bool SuppressOpen = false;
    // A TIFF page command is reopening the same file at another page.
    bool KeepPageNumber = false;
    imaging::TImageFileInfo FileInfo;

    widgets::TMRUManager* BmManager = nullptr;
    config::TLangFormStorage* LangStorage = nullptr;
    QTimer* SlideTimer = nullptr;
    widgets::TFormPlacement FormPlacement;

    const platform::TSettingsLocation& Location() const { return location_; }
    QString SettingsFileName() const { return location_.SettingsFileName(); }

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

    bool OpenImage(const QString& path);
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
    // A shell open request (UM_OPEN_REQUEST): shows the file and moves to its folder.
    void OpenRequest(const QString& path);

    // Option setters; each acts when the value changes or while the settings are applied, and
    // keeps the field, its menu item, its toolbar button and the affected control in step.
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
    void SetMask(const QString& value);
    void SetRandomOrder(bool value);
    void SetBkColor(int value);

    // The error text of the last failed save, shown to the user; empty when none failed.
    QString LastSaveError;

    // Controls.
    TMenuSet Menus;
    TToolbar* Toolbar = nullptr;
    TStatusBar* StatusBar = nullptr;
    TMainLayout* Layout = nullptr;
    browser::TQuickFileList* FileList = nullptr;
    browser::TFolderListBox* DirTree = nullptr;
    browser::TDriveSelector* DriveCombo = nullptr;
    imaging::TCrImagePanel* ImgPanel = nullptr;
    TSlideShow* SlideShow = nullptr;
    // The command objects (MainCommands.cpp).
    TKeyMap* KeyMap = nullptr;
    TPictureMouse* PictureMouse = nullptr;
    TFolderHistoryCommands* History = nullptr;
    TBookmarkCommands* Bookmarks = nullptr;
    TFilterCommands* Filters = nullptr;
    TFullScreenCommand* FullScreenCmd = nullptr;
    QWidget* ToolPanel = nullptr;
    QSplitter* MainSplitter = nullptr;
    QWidget* BrowsePanel = nullptr;
    QSplitter* BrowseSplitter = nullptr;
    QWidget* FilePanel = nullptr;
    QWidget* DirPanel = nullptr;
    QFrame* ViewPanel = nullptr;
    QAction* ExitItem = nullptr;
    QAction* SaveLocalesItem = nullptr;
    QMenu* BookmarksMenu = nullptr;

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

private:
    void buildControls();
    void connectControls();
    void buildCommands();
    void connectToggle(const char* item, const char* button, bool TMainForm::*field,
                       void (TMainForm::*setter)(bool));
    void SlideShowRunningChanged(bool running);
    QStringList FileListRowNames() const;
    void DecodeNextAhead();
    // Selects the shown file's row without opening it again.
    void SelectShownFile();
    void SelectRowOf(const QString& path);
    void FileListReadFinished();
    void KeepSelectedPlace();
    void FrameStep(int delta);
    void TurnPicture(bool (imaging::TCrImagePanel::*turn)(const imaging::TImageFileInfo&));
    bool PictureUsable() const;
    void setCommandEnabled(const char* name, bool on);
    void applyPaneSizes();
    void runFullScreenStart();
    void applyNameListCharset();
    // Stores value unless it is unchanged and no settings are being applied; true when it acted.
    template <class T> bool store(T& field, const T& value)
    {
        if (!ApplyingSettings && field == value)
            return false;
        field = value;
        return true;
    }

    platform::TSettingsLocation location_;
    QStringList arguments_;
    bool destroyed_ = false;
    TDecodeAhead DecodeAhead;
    int lastOpenedRow_ = -1; // tells which way the user is stepping
};

} // namespace app
