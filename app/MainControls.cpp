// The main window's wiring: every menu item, toolbar button and control event to its handler,
// in one place, and the handlers that only pass a command on.
#include "app/Main.h"

#include "app/FastOpen.h"
#include "app/FolderHistoryCommands.h"
#include "app/MainLayout.h"
#include "app/SlideShow.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "config/MessageTable.h"
#include "imaging/CrPanel.h"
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

void TMainForm::connectToggle(const char* item, const char* button, bool TMainForm::*field,
                              void (TMainForm::*setter)(bool))
{
    // Both invert the stored value and call the setter, which puts check mark and button in step.
    auto invert = [this, field, setter] { (this->*setter)(!(this->*field)); };
    if (item)
        connect(Menus.action(QString::fromLatin1(item)), &QAction::triggered, this, invert);
    if (button)
        connect(Toolbar->button(QString::fromLatin1(button)), &QToolButton::clicked, this, invert);
}

void TMainForm::connectControls()
{
    connectToggle("BrowserItem", "BrowseBtn", &TMainForm::VisibleFileBrowser, &TMainForm::SetBrowserVisible);
    connectToggle("StretchItem", "StretchBtn", &TMainForm::StretchImage, &TMainForm::SetStretch);
    connectToggle("AutoSizeItem", "AutoSizeBtn", &TMainForm::AutoSizeImage, &TMainForm::SetAutoSize);
    connectToggle("TileItem", "TileBtn", &TMainForm::TileImage, &TMainForm::SetTile);
    connectToggle("AnimateItem", "AnimateBtn", &TMainForm::AnimateGIFs, &TMainForm::SetAnimate);
    connectToggle("ToolbarItem", nullptr, &TMainForm::VisibleToolBar, &TMainForm::SetToolbarVisible);
    connectToggle("StatusbarItem", nullptr, &TMainForm::VisibleStatusbar, &TMainForm::SetStatusbarVisible);
    connectToggle("DetailsItem", nullptr, &TMainForm::Details, &TMainForm::SetDetails);
    connectToggle("RandomOrderItem", nullptr, &TMainForm::RandomOrder, &TMainForm::SetRandomOrder);

    auto onItem = [this](const char* name, auto handler) {
        connect(Menus.action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    auto onButton = [this](const char* name, auto handler) {
        connect(Toolbar->button(QString::fromLatin1(name)), &QToolButton::clicked, this, handler);
    };
    for (const char* copy : {"CopyItem", "pCopyItem"})
        onItem(copy, [this] { CopyToClipboard(); });
    onButton("CopyBtn", [this] { CopyToClipboard(); });
    onButton("PrevBtn", [this] { PrevFile(); });
    onButton("NextBtn", [this] { NextFile(); });
    onButton("SlideShowBtn", [this] { SetSlideShow(Toolbar->button(QStringLiteral("SlideShowBtn"))->isChecked()); });
    onItem("SlideShowItem", [this] { SetSlideShow(!SlideShowRunning()); });
    onItem("CloseOpenFileItem", [this] { CloseImage(); });
    onItem("ExitItem", [this] { ExitItemClick(); });
    onItem("SaveLocalesItem", [this] { SaveLocalesItemClick(); });
    for (const char* refresh : {"mRefreshDirItem", "RefreshDirItem"})
        onItem(refresh, [this] { RefreshDirItemClick(); });
    const char* sortItems[] = {"byNameItem", "bySizeItem", "byTypeItem", "byDateItem"};
    for (int i = 0; i < 4; ++i)
        onItem(sortItems[i], [this, i] { SetSortBy(i); });

    onItem("Rotate90Item", [this] { TurnPicture(&imaging::TCrImagePanel::Rotate90); });
    onItem("Rotate180Item", [this] { TurnPicture(&imaging::TCrImagePanel::Rotate180); });
    onItem("FlipItem", [this] { TurnPicture(&imaging::TCrImagePanel::Flip); });
    onItem("NextFrameItem", [this] { FrameStep(1); });
    onItem("PrevFrameItem", [this] { FrameStep(-1); });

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
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
                if (button == Qt::RightButton)
                    Menus.menu(QStringLiteral("FileListMenu"))
                        ->popup(FileList->currentView()->viewport()->mapToGlobal(pos));
            });
    // FileListMenuPopup: the file commands need a selected file.
    connect(Menus.menu(QStringLiteral("FileListMenu")), &QMenu::aboutToShow, this, [this] {
        const bool selected = FileList->ItemIndex() >= 0;
        for (const char* name : {"CopyToItem", "MoveToItem", "RenameItem", "DeleteItem", "RunWithItem", "PropItem"})
            setCommandEnabled(name, selected);
    });
    connect(DirTree, &browser::TFolderListBox::OnChange, this, &TMainForm::DirTreeChange);
    connect(DirTree, &browser::TFolderListBox::OnDirError, this, &TMainForm::DirListDirError);
    connect(DirTree, &browser::TFolderListBox::OnDriveError, this, &TMainForm::DirListDriveError);
    connect(ImgPanel, &QWidget::customContextMenuRequested, this, &TMainForm::ImagePopupMenuPopup);
    // Asked for while painting: the full pixels are read once the paint is over.
    connect(ImgPanel, &imaging::TCustomSpecImagePanel::FullResolutionNeeded, this,
            [this] { EnsureFullResolution(*ImgPanel, FileInfo); }, Qt::QueuedConnection);
}

void TMainForm::setCommandEnabled(const char* name, bool on)
{
    // Items whose commands are not built yet stay disabled whatever the state says.
    const MenuItemSpec* spec = FindMenuItem(QString::fromLatin1(name));
    if (QAction* a = Menus.action(QString::fromLatin1(name)))
        a->setEnabled(on && !(spec && (spec->flags & kPending)));
}

void TMainForm::DirTreeChange()
{
    History->DirListChange();
    DecodeAhead.clear();
    // While the settings are applied the folder is read once, at the end of start-up.
    if (!ApplyingSettings)
        RefreshDirItemClick();
    UpdateCaption();
}

void TMainForm::DirListDirError(const QString& Dir)
{
    widgets::MessageDlg(this, withArgument(config::MessageText(34), platform::FileNameForDisplay(Dir)),
                        widgets::TMsgDlgType::mtError, widgets::mbOK);
}

void TMainForm::DirListDriveError(const QString& Drive, bool& Retry)
{
    Retry = false;
    // A volume here is its mount point, which stands where a drive letter and ":\" stood.
    QString text = config::MessageText(35);
    text.replace(QLatin1String("%s:\\"), QLatin1String("%s"));
    Retry = widgets::MessageDlg(this, withArgument(text, platform::FileNameForDisplay(Drive)),
                                widgets::TMsgDlgType::mtError, widgets::mbRetry | widgets::mbCancel) == widgets::mrRetry;
}

void TMainForm::RefreshDirItemClick()
{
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
    Menus.menu(QStringLiteral("ImagePopupMenu"))->popup(ImgPanel->mapToGlobal(pos));
}

void TMainForm::TurnPicture(bool (imaging::TCrImagePanel::*turn)(const imaging::TImageFileInfo&))
{
    // Turns work on the full pixels, never on a reduced decode; a photo takes a moment.
    const TBusyCursor busy(ImgPanel->Picture().width() * qint64(ImgPanel->Picture().height()) > kBusyTurnPixels);
    EnsureFullResolution(*ImgPanel, FileInfo);
    // A quarter turn swaps width and height, which the status bar shows.
    if ((ImgPanel->*turn)(FileInfo))
        UpdateStatusBar();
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
    OpenImage(FileInfo.FileName);
    KeepPageNumber = false;
    UpdateStatusBar();
}

} // namespace app
