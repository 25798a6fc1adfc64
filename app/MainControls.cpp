// The main window's wiring: every menu item, toolbar button and control event to its handler,
// in one place, and the handlers that only pass a command on.
#include "app/Main.h"

#include "app/FastOpen.h"
#include "app/FolderHistoryCommands.h"
#include "app/ItemPropCommands.h"
#include "app/MainLayout.h"
#include "app/SlideShow.h"
#include "app/Toolbar.h"
#include "app/WallpaperCommands.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "app/StatusBar.h"
#include "config/MessageTable.h"
#include "codec/Region.h"
#include "imaging/CrPanel.h"
#include "imaging/GifImage.h"
#include "imaging/RegionView.h"
#include "platform/DirReader.h"
#include "platform/ProgramFolder.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace app {

namespace {

// Pictures above this many pixels show the busy cursor while they turn (tens of milliseconds).
constexpr qint64 kBusyTurnPixels = 4'000'000;

// The message text with its first "%s" replaced by what.
QString withArgument(QString text, const QString& what)
{
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    return at < 0 ? text : text.replace(at, 2, what);
}

} // namespace

std::span<const TMainForm::TToggle> TMainForm::Toggles()
{
    // The effects run after the value is stored, the item checked and the button put down.
    static const TToggle toggles[] = {
        {Setting::VisibleFileBrowser, MenuId::BrowserItem, ToolId::BrowseBtn,
         [](TMainForm& f, bool on) { f.Layout->setBrowserVisible(on); }},
        {Setting::VisibleToolBar, MenuId::ToolbarItem, ToolId::None,
         [](TMainForm& f, bool on) { f.Toolbar->setVisible(on); }},
        {Setting::VisibleStatusbar, MenuId::StatusbarItem, ToolId::None,
         [](TMainForm& f, bool on) { f.StatusBar->setVisible(on); }},
        {Setting::StretchImage, MenuId::StretchItem, ToolId::StretchBtn,
         [](TMainForm& f, bool on) { f.ImgPanel->SetStretch(on); }},
        {Setting::AutoSizeImage, MenuId::AutoSizeItem, ToolId::AutoSizeBtn,
         [](TMainForm& f, bool on) {
             if (on)
                 f.SetTile(false);
             f.ImgPanel->SetFit(on);
         }},
        {Setting::TileImage, MenuId::TileItem, ToolId::TileBtn, [](TMainForm& f, bool on) { f.ImgPanel->SetTile(on); }},
        {Setting::AnimateGIFs, MenuId::AnimateItem, ToolId::AnimateBtn,
         [](TMainForm& f, bool on) {
             f.ImgPanel->SetAnimate(on);
             if (on)
                 if (imaging::AnimationSource* anim = f.ImgPanel->AnimationPicture())
                     anim->setCurrentFrame(0);
             f.UpdateStatusBar();
         }},
        // Read when the next picture opens (OpenImage).
        {Setting::KeepZoom, MenuId::KeepZoomItem, ToolId::None, nullptr},
        {Setting::RandomOrder, MenuId::RandomOrderItem, ToolId::None,
         [](TMainForm& f, bool on) { f.SlideShow->setRandomOrder(on); }},
        {Setting::Details, MenuId::DetailsItem, ToolId::None,
         [](TMainForm& f, bool on) {
             // While thumbnails show, the choice waits for them to go.
             if (!f.flag(Setting::ViewStyle))
                 f.FileList->setViewStyle(on ? browser::vsReport : browser::vsList);
         }},
        {Setting::ViewStyle, MenuId::ThumbnailsItem, ToolId::ThumbnailsBtn,
         [](TMainForm& f, bool on) {
             const browser::TViewStyle rows = f.flag(Setting::Details) ? browser::vsReport : browser::vsList;
             f.FileList->setViewStyle(on ? browser::vsThumbnail : rows);
             // Details chooses between the two row views, which thumbnails replace.
             f.Menus.action(MenuId::DetailsItem)->setEnabled(!on);
         }},
        // Changed from the options dialog only.
        {Setting::CenterImage, MenuId::None, ToolId::None, [](TMainForm& f, bool on) { f.ImgPanel->SetCenter(on); }},
        {Setting::FlatButtons, MenuId::None, ToolId::None, [](TMainForm& f, bool on) { f.Toolbar->setFlat(on); }},
        {Setting::ShowHS, MenuId::None, ToolId::None,
         [](TMainForm& f, bool on) {
             browser::TqFileTypes types = f.FileList->FileTypes();
             const browser::TqFileTypes both =
                 browser::TqFileTypes(1u << browser::ftSystem) | (1u << browser::ftHidden);
             f.FileList->setFileTypes(on ? (types | both) : (types & ~both));
             f.DirTree->setShowHiddenDirs(on);
             f.DirTree->setShowSystemDirs(on);
             f.DirTree->Rebuild();
         }},
    };
    return toggles;
}

const TMainForm::TToggle* TMainForm::FindToggle(Setting s)
{
    for (const TToggle& t : Toggles())
        if (t.setting == s)
            return &t;
    return nullptr;
}

void TMainForm::connectToggles()
{
    for (const TToggle& t : Toggles()) {
        // Both invert the stored value and call the setter, which puts check mark and button in step.
        const Setting s = t.setting;
        auto invert = [this, s] { setOption(s, !flag(s)); };
        if (t.item != MenuId::None)
            connect(Menus.action(t.item), &QAction::triggered, this, invert);
        if (t.button != ToolId::None)
            connect(Toolbar->button(t.button), &QToolButton::clicked, this, invert);
    }
}

void TMainForm::connectControls()
{
    connectToggles();
    connectCommands();
    connectControlEvents();
}

void TMainForm::connectCommands()
{
    auto onItem = [this](MenuId id, auto handler) { connect(Menus.action(id), &QAction::triggered, this, handler); };
    auto onButton = [this](ToolId id, auto handler) {
        connect(Toolbar->button(id), &QToolButton::clicked, this, handler);
    };
    for (MenuId copy : {MenuId::CopyItem, MenuId::pCopyItem})
        onItem(copy, [this] { CopyToClipboard(); });
    onButton(ToolId::CopyBtn, [this] { CopyToClipboard(); });
    // The Options button is usable exactly when its menu item is.
    QAction* options = Menus.action(MenuId::OptionsItem);
    auto followOptions = [this, options] { Toolbar->button(ToolId::OptionsBtn)->setEnabled(options->isEnabled()); };
    followOptions();
    connect(options, &QAction::changed, this, followOptions);
    onButton(ToolId::PrevBtn, [this] { PrevFile(); });
    onButton(ToolId::NextBtn, [this] { NextFile(); });
    onButton(ToolId::SlideShowBtn, [this] { SetSlideShow(Toolbar->button(ToolId::SlideShowBtn)->isChecked()); });
    onItem(MenuId::SlideShowItem, [this] { SetSlideShow(!SlideShowRunning()); });
    onItem(MenuId::CloseOpenFileItem, [this] { CloseImage(); });
    ConnectWallpaperCommands(*this);
    ConnectItemPropCommands(*this);
    onItem(MenuId::ExitItem, [this] { ExitItemClick(); });
    onItem(MenuId::SaveLocalesItem, [this] { SaveLocalesItemClick(); });
    for (MenuId refresh : {MenuId::mRefreshDirItem, MenuId::RefreshDirItem})
        onItem(refresh, [this] { RefreshDirItemClick(); });
    for (int i = 0; i < int(kSortItems.size()); ++i)
        onItem(kSortItems[size_t(i)], [this, i] { SetSortBy(i); });

    onItem(MenuId::Rotate90Item, [this] { TurnPicture(&imaging::TCrImagePanel::Rotate90); });
    onItem(MenuId::Rotate180Item, [this] { TurnPicture(&imaging::TCrImagePanel::Rotate180); });
    onItem(MenuId::FlipItem, [this] { TurnPicture(&imaging::TCrImagePanel::Flip); });
    onItem(MenuId::Rotate270Item, [this] { TurnPicture(&imaging::TCrImagePanel::Rotate270); });
    onItem(MenuId::MirrorItem, [this] { TurnPicture(&imaging::TCrImagePanel::Mirror); });
    onItem(MenuId::NextFrameItem, [this] { FrameStep(1); });
    onItem(MenuId::PrevFrameItem, [this] { FrameStep(-1); });
}

void TMainForm::connectControlEvents()
{
    setAcceptDrops(true); // files and folders dropped anywhere on the window (dropEvent)
    connect(SlideShow, &TSlideShow::runningChanged, this, &TMainForm::SlideShowRunningChanged);
    connect(SlideShow, &TSlideShow::pausedChanged, this, [this] { UpdateCaption(); });

    connect(FileList, &browser::TQuickFileList::OnItemIndexChange, this, &TMainForm::FileListItemIndexChange);
    connect(FileList, &browser::TQuickFileList::OnClick, this, &TMainForm::FileListClick);
    connect(FileList->model(), &browser::TqFileListModel::readFinished, this, &TMainForm::FileListReadFinished);
    connect(FileList, &browser::TQuickFileList::OnSort, this, [this](browser::TqColumn column) {
        SetSortBy(int(column));
        FileList->EnsureVisible(FileList->ItemIndex());
    });
    connect(FileList, &browser::TQuickFileList::OnMouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
                if (button != Qt::RightButton)
                    return;
                const QPoint screen = FileList->currentView()->viewport()->mapToGlobal(pos);
                // FileListMouseUp: Ctrl with a selected file gives the file's own menu instead.
                if (!(modifiers & Qt::ControlModifier) || !ShowFileContextMenu(*this, screen))
                    Menus.menu(MenuId::FileListMenu)->popup(screen);
            });
    connect(FileList, &browser::TQuickFileList::OnContextMenuKey, this, [this](const QPoint& pos) {
        Menus.menu(MenuId::FileListMenu)->popup(FileList->currentView()->viewport()->mapToGlobal(pos));
    });
    // FileListMenuPopup: the file commands need a selected file.
    connect(Menus.menu(MenuId::FileListMenu), &QMenu::aboutToShow, this, [this] {
        const bool selected = FileList->ItemIndex() >= 0;
        for (MenuId name : {MenuId::CopyToItem, MenuId::MoveToItem, MenuId::RenameItem, MenuId::DeleteItem,
                            MenuId::RunWithItem, MenuId::PropItem})
            setCommandEnabled(name, selected);
    });
    connect(DirTree, &browser::TFolderListBox::OnChange, this, &TMainForm::DirTreeChange);
    connect(DirTree, &browser::TFolderListBox::OnDirError, this, &TMainForm::DirListDirError);
    connect(DirTree, &browser::TFolderListBox::OnDriveError, this, &TMainForm::DirListDriveError);
    connect(ImgPanel, &QWidget::customContextMenuRequested, this, &TMainForm::ImagePopupMenuPopup);
    // A long GIF's later frames are scanned after its first paint: their count, and whether the
    // file ended inside one, come then.
    connect(ImgPanel, &imaging::TgImagePanel::OnFrameCountChanged, this, [this] {
        if (const imaging::GifImage* gif = ImgPanel->GifPicture())
            FileInfo.Truncated = FileInfo.Truncated || gif->truncated();
        UpdateStatusBar();
    });
    // Asked for while painting (a zoom beyond a reduced decode): read in the background.
    connect(
        ImgPanel, &imaging::TCustomSpecImagePanel::FullResolutionNeeded, FullPixels,
        [this] { FullPixels->WhenFull({}); }, Qt::QueuedConnection);
    // Pictures too large to hold whole: the part in view, read on its own worker.
    auto* parts = new imaging::TRegionLoader(
        ImgPanel,
        [this] {
            return imaging::TRegionLoader::Source{FileInfo.FileName, FileInfo.PageNumber};
        },
        this);
    parts->setObjectName(QStringLiteral("RegionLoader"));
}

void TMainForm::setCommandEnabled(MenuId id, bool on)
{
    // Items whose commands are not built yet stay disabled whatever the state says.
    Menus.action(id)->setEnabled(on && !(MenuItem(id).flags & kPending));
}

void TMainForm::DirTreeChange()
{
    History->DirListChange();
    DecodeAhead.clear();
    // While the settings are applied the folder is read once, at the end of start-up, or once
    // the command line's picture has been painted.
    if (!ApplyingSettings && !ListReadDeferred)
        RefreshDirItemClick();
    UpdateCaption();
}

void TMainForm::DirListDirError(const QString& Dir)
{
    widgets::MessageDlg(
        this, withArgument(config::MessageText(config::Msg::NotAccessible), platform::FileNameForDisplay(Dir)),
        widgets::TMsgDlgType::mtError, widgets::mbOK);
}

void TMainForm::DirListDriveError(const QString& Drive, bool& Retry)
{
    Retry = false;
    // A volume here is its mount point, which stands where a drive letter and ":\" stood.
    QString text = config::MessageText(config::Msg::DriveNotAccessible);
    text.replace(QLatin1String("%s:\\"), QLatin1String("%s"));
    Retry =
        widgets::MessageDlg(this, withArgument(text, platform::FileNameForDisplay(Drive)),
                            widgets::TMsgDlgType::mtError, widgets::mbRetry | widgets::mbCancel) == widgets::mrRetry;
}

void TMainForm::RefreshDirItemClick()
{
    ListReadDeferred = false; // a read asked for in the meantime is the one that was waiting
    const bool watch = FileList->DirWatchEnable();
    FileList->setDirWatchEnable(false);
    const QString folder = platform::IncludeTrailingSlash(Directory());
    if (FileList->Directory() != folder)
        FileList->setDirectory(folder);
    else
        FileList->Refresh();
    FileList->setDirWatchEnable(watch);
}

void TMainForm::ImagePopupMenuPopup(const QPoint& pos)
{
    UpdateImageMenu();
    Menus.menu(MenuId::ImagePopupMenu)->popup(ImgPanel->mapToGlobal(pos));
}

void TMainForm::TurnPicture(bool (imaging::TCrImagePanel::*turn)(const imaging::TImageFileInfo&))
{
    // Turns work on the full pixels, never on a reduced decode. They are read on the worker while
    // the window goes on; a picture shown meanwhile is not the one the user asked to turn, and
    // each press turns once, in order, when the pixels are in.
    // Held as a callable, not as the member pointer itself: a member pointer captured by a lambda
    // that runs later came out wrong in the sanitized build (GCC 12, RelWithDebInfo).
    const std::function<bool(imaging::TCrImagePanel&, const imaging::TImageFileInfo&)> turnPanel = turn;
    FullPixels->WhenFull([this, turnPanel](imaging::TFullPixelReads::Outcome outcome) {
        if (outcome == imaging::TFullPixelReads::Outcome::Dropped)
            return;
        if (const imaging::BitmapGraphic* bmp = ImgPanel->Picture().bitmap(); bmp && bmp->reduced()) {
            if (codec::needsRegionReads(bmp->width(), bmp->height()))
                widgets::MessageDlg(this,
                                    QStringLiteral("The picture is too large to turn: it is shown a part at a time"),
                                    widgets::TMsgDlgType::mtError, widgets::mbOK);
            else // the file could not be read again: the reduced pixels are never turned
                showStatusFailure(FullPixelsUnreadText());
            return;
        }
        // A photo takes a moment to turn.
        const TBusyCursor busy(ImgPanel->Picture().width() * qint64(ImgPanel->Picture().height()) > kBusyTurnPixels);
        // A quarter turn swaps width and height, which the status bar shows.
        if (turnPanel(*ImgPanel, FileInfo))
            UpdateStatusBar();
    });
}

void TMainForm::FrameStep(int delta)
{
    if (ImgPanel->StepImageFrame(delta)) {
        UpdateStatusBar();
        return;
    }
    if (!ImgPanel->StepTIFFPage(FileInfo, delta))
        return;
    KeepPageNumber = true;
    RequestImage(FileInfo.FileName);
    KeepPageNumber = false;
    UpdateStatusBar();
}

} // namespace app
