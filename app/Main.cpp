#include "app/Main.h"

#include "app/CommandLine.h"
#include "app/BookmarkCommands.h"
#include "app/Common.h"
#include "app/FilterCommands.h"
#include "app/MainLayout.h"
#include "app/SlideShow.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "imaging/CrPanel.h"
#include "platform/DirNotify.h"
#include "platform/Volumes.h"
#include "config/Charset.h"
#include "config/LangStorage.h"
#include "config/MessageTable.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"
#include "widgets/ModalReturn.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace app {

using config::MessageText;
using platform::ProfileFile;
using platform::ReadFlag;
using platform::ReadSetting;
using platform::ReadText;
using platform::WriteSetting;
using platform::WriteText;

TMainForm::TMainForm(const platform::TSettingsLocation& location, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), location_(location), arguments_(arguments)
{
    setObjectName(QStringLiteral("MainForm"));
    buildControls();
    resize(960, 680); // the first size, until a stored placement says otherwise
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::buildControls()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Toolbar = new TToolbar(central);
    ToolPanel = Toolbar;
    column->addWidget(Toolbar);

    // The one place where the system's services are chosen.
    const auto volumes = std::make_shared<platform::SystemVolumes>();
    FileList = new browser::TQuickFileList(platform::InotifyDirNotify::factory());
    FileList->setObjectName(QStringLiteral("FileList"));
    DirTree = new browser::TFolderListBox(volumes);
    DirTree->setObjectName(QStringLiteral("DirTree"));
    DriveCombo = new browser::TDriveSelector(volumes);
    DriveCombo->setObjectName(QStringLiteral("DriveCombo"));
    DriveCombo->setDirList(DirTree);
    ImgPanel = new imaging::TCrImagePanel;
    ImgPanel->setObjectName(QStringLiteral("ImgPanel"));
    ImgPanel->setFocusPolicy(Qt::StrongFocus);
    ImgPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    Layout = new TMainLayout(FileList, DirTree, DriveCombo, ImgPanel, central);
    column->addWidget(Layout, 1);
    MainSplitter = Layout->verticalSplitter();
    BrowseSplitter = Layout->horizontalSplitter();
    BrowsePanel = Layout->BrowsePanel();
    FilePanel = Layout->FilePanel();
    DirPanel = Layout->DirPanel();
    ViewPanel = Layout->ViewPanel();

    setCentralWidget(central);
    StatusBar = new TStatusBar(this);
    setStatusBar(StatusBar);

    Menus.build(this, menuBar());
    ExitItem = Menus.action(QStringLiteral("ExitItem"));
    SaveLocalesItem = Menus.action(QStringLiteral("SaveLocalesItem"));
    BookmarksMenu = Menus.menu(QStringLiteral("BookmarksMenu"));

    SlideShow = new TSlideShow(TSlideShow::Host{[this] { return FileListRowNames(); },
                                                [this] { return FileList->ItemIndex(); },
                                                [this](const QString& name) { return OpenImage(name); }},
                               this);
    SlideTimer = SlideShow->timer();
    SlideTimer->setObjectName(QStringLiteral("SlideTimer"));

    BmManager = new widgets::TMRUManager(this);
    BmManager->setObjectName(QStringLiteral("BmManager"));
    BmManager->Strings().Capacity = 20;
    BmManager->SetRecentMenu(BookmarksMenu);

    LangStorage = new config::TLangFormStorage(this);
    LangStorage->SetStoredProps(config::kMainFormStoredProps);
    LangStorage->SetStoredPropsIniSection(QStringLiteral("MainForm_Props"));
    LangStorage->SetMessagesIniSection(QStringLiteral("MainForm_Messages"));
    LangStorage->Loaded();
    new widgets::TModalReturn(this);
    connectControls();
    buildCommands();
}

void TMainForm::FormCreate()
{
    // The placement first, so that the window opens where it was left.
    FormPlacement.IniFileName = SettingsFileName();
    FormPlacement.IniSection = QString::fromLatin1(platform::kPlacementSection);
    FormPlacement.RestoreFormPlacement(this);
    imaging::InitCodec(objectName());
    // Still to come with the picture panel: its hand cursor (the keys and mouse of the window).
    ApplyingSettings = true;
    LoadSettings();
    LoadBookmarks();
    ApplyingSettings = false;
    if (Charset != config::DEFAULT_CHARSET)
        applyNameListCharset();
    // A window left minimized opens normal.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    FileList->setYieldDuringRead(false);
    // The picture panel fills the view pane through its layout.
    Filters->BuildCustomFilterItems();
    UpdateAll();
    RefreshDirItemClick();
    LayoutToolbar();
    if (FullScreenStartUp)
        FullScreenStart = true;
    // The command line's folder is no step of the navigation history.
    StartingUp = true;
    HandleCommandLine();
    if (FullScreenStart)
        runFullScreenStart();
    StartingUp = false;
    UpdateCaption();
    // The keyboard starts in the file list.
    FileList->currentView()->setFocus();
}

void TMainForm::LoadSettings()
{
    const ProfileFile f(SettingsFileName());
    FullScreenStartUp = ReadFlag(f, Setting::FullScreenStartUp);
    CloseOnEscape = ReadFlag(f, Setting::CloseOnEscape);
    SetFlatButtons(ReadFlag(f, Setting::FlatButtons));
    SetShowHidden(ReadFlag(f, Setting::ShowHS));
    SetStretch(ReadFlag(f, Setting::StretchImage));
    SetAnimate(ReadFlag(f, Setting::AnimateGIFs));
    SlideShowInterval = std::uint32_t(ReadSetting(f, Setting::SlideShowInterval));
    SlideShow->setInterval(SlideShowInterval);
    SetCenter(ReadFlag(f, Setting::CenterImage));
    SetAutoSize(ReadFlag(f, Setting::AutoSizeImage));
    if (StretchImage)
        SetStretch(true);
    SetTile(ReadFlag(f, Setting::TileImage));
    WDiv = ReadSetting(f, Setting::WDiv);
    HDiv = ReadSetting(f, Setting::HDiv);
    Layout->setWDiv(WDiv);
    Layout->setHDiv(HDiv);
    const QString lastDir = ReadText(f, Setting::LastDir);
    if (FolderExists(lastDir))
        SetDirectory(lastDir);
    SetBrowserVisible(ReadFlag(f, Setting::VisibleFileBrowser));
    SetToolbarVisible(ReadFlag(f, Setting::VisibleToolBar));
    SetStatusbarVisible(ReadFlag(f, Setting::VisibleStatusbar));
    SetSortBy(ReadSetting(f, Setting::SortBy));
    InvertSort = ReadFlag(f, Setting::InvertSort);
    FileList->setInvertSort(InvertSort);
    SetDetails(ReadFlag(f, Setting::Details));
    FileList->LoadColumnWidths(f, QStringLiteral("ColWidths"));
    CvtType = ReadSetting(f, Setting::CvtType);
    PNGInterlaced = ReadFlag(f, Setting::PNGInterlaced);
    TIFFCompression = ReadSetting(f, Setting::TIFFCompression);
    JPEGQuality = ReadSetting(f, Setting::JPEGQuality);
    JPEGSmooth = ReadSetting(f, Setting::JPEGSmooth);
    ImgPanel->SetPNGInterlaced(PNGInterlaced);
    ImgPanel->SetTIFFCompression(imaging::TCrTIFFCompression(TIFFCompression));
    ImgPanel->SetJPEGQuality(JPEGQuality);
    ImgPanel->SetJPEGSmooth(JPEGSmooth);
    RepeatSlideShow = ReadFlag(f, Setting::RepeatSlideShow);
    SlideShow->setRepeat(RepeatSlideShow);
    Charset = ReadSetting(f, Setting::Charset);
    PureCmdStart = ReadFlag(f, Setting::PureCmdStart);
    SetMask(ReadText(f, Setting::Exts));
    SetBkColor(ReadSetting(f, Setting::BkColor));
    FsColor = ReadSetting(f, Setting::FsColor);
    FS_StretchImage = ReadFlag(f, Setting::FS_StretchImage);
    FS_AutoSizeImage = ReadFlag(f, Setting::FS_AutoSizeImage);
    FS_TileImage = ReadFlag(f, Setting::FS_TileImage);
    AdvEnabled = ReadFlag(f, Setting::AdvEnabled);
    PropChanges = ReadFlag(f, Setting::PropChanges);
    SetRandomOrder(ReadFlag(f, Setting::RandomOrder));
    CustomFilters = platform::ReadStringList(f, QString::fromLatin1(platform::kCustomFiltersSection));
    Programs = platform::ReadStringList(f, QString::fromLatin1(platform::kProgramsSection));
    QuickFilterHistory = platform::ReadStringList(f, QString::fromLatin1(platform::kQuickFilterHistorySection));
}

void TMainForm::LoadBookmarks()
{
    widgets::TRecentStrings& list = BmManager->Strings();
    list.Mode = widgets::TRecentMode::rmInsert;
    BmManager->LoadFromIni(ProfileFile(SettingsFileName()), QString::fromLatin1(platform::kBookmarksSection));
    Bookmarks->UpdateAddBookmark();
    list.Mode = widgets::TRecentMode::rmAppend;
}

void TMainForm::SaveSettings(ProfileFile& f)
{
    // A failed write makes every later one fail at once, so the sequence ends where it broke.
    WriteSetting(f, Setting::FullScreenStartUp, FullScreenStartUp);
    WriteSetting(f, Setting::CloseOnEscape, CloseOnEscape);
    WriteSetting(f, Setting::FlatButtons, FlatButtons);
    WriteSetting(f, Setting::ShowHS, ShowHS);
    WriteSetting(f, Setting::StretchImage, StretchImage);
    WriteSetting(f, Setting::AnimateGIFs, AnimateGIFs);
    WriteSetting(f, Setting::SlideShowInterval, int(SlideShowInterval));
    WriteSetting(f, Setting::CenterImage, CenterImage);
    WriteSetting(f, Setting::AutoSizeImage, AutoSizeImage);
    WriteSetting(f, Setting::TileImage, TileImage);
    WriteText(f, Setting::LastDir, Directory());
    WDiv = Layout->WDiv();
    HDiv = Layout->HDiv();
    WriteSetting(f, Setting::WDiv, WDiv);
    WriteSetting(f, Setting::HDiv, HDiv);
    WriteSetting(f, Setting::VisibleFileBrowser, VisibleFileBrowser);
    WriteSetting(f, Setting::VisibleToolBar, VisibleToolBar);
    WriteSetting(f, Setting::VisibleStatusbar, VisibleStatusbar);
    WriteSetting(f, Setting::SortBy, SortBy);
    InvertSort = FileList->InvertSort();
    WriteSetting(f, Setting::InvertSort, InvertSort);
    WriteSetting(f, Setting::Details, Details);
    if (!f.failed())
        FileList->SaveColumnWidths(f, QStringLiteral("ColWidths"));
    WriteSetting(f, Setting::CvtType, CvtType);
    WriteSetting(f, Setting::PNGInterlaced, PNGInterlaced);
    WriteSetting(f, Setting::TIFFCompression, TIFFCompression);
    WriteSetting(f, Setting::JPEGQuality, JPEGQuality);
    WriteSetting(f, Setting::JPEGSmooth, JPEGSmooth);
    WriteSetting(f, Setting::RepeatSlideShow, RepeatSlideShow);
    WriteText(f, Setting::Exts, Exts);
    WriteSetting(f, Setting::BkColor, BkColor);
    WriteSetting(f, Setting::FsColor, FsColor);
    WriteSetting(f, Setting::FS_StretchImage, FS_StretchImage);
    WriteSetting(f, Setting::FS_AutoSizeImage, FS_AutoSizeImage);
    WriteSetting(f, Setting::FS_TileImage, FS_TileImage);
    WriteSetting(f, Setting::AdvEnabled, AdvEnabled);
    WriteSetting(f, Setting::PropChanges, PropChanges);
    WriteSetting(f, Setting::RandomOrder, RandomOrder);
    platform::WriteStringList(CustomFilters, f, QString::fromLatin1(platform::kCustomFiltersSection));
    platform::WriteStringList(Programs, f, QString::fromLatin1(platform::kProgramsSection));
    platform::WriteStringList(QuickFilterHistory, f, QString::fromLatin1(platform::kQuickFilterHistorySection));
}

void TMainForm::SaveBookmarks(ProfileFile& f)
{
    BmManager->SaveToIni(f, QString::fromLatin1(platform::kBookmarksSection));
}

void TMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (NoSaveOnExit || FullScreenStart || QuietExit)
        return;
    ProfileFile f(SettingsFileName());
    SaveSettings(f);
    SaveBookmarks(f);
    FormPlacement.SaveFormPlacement(this, f);
    if (f.failed()) {
        LastSaveError = f.errorText();
        widgets::MessageDlg(isVisible() ? this : nullptr, LastSaveError, widgets::TMsgDlgType::mtError, widgets::mbOK);
    }
}

void TMainForm::QuitQuietly()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    resize(0, 0);
    setWindowState(Qt::WindowMinimized);
    QuietExit = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::ExitItemClick()
{
    close();
}

void TMainForm::SaveLocalesItemClick()
{
    QFileDialog dlg(this);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDirectory(location_.ProgramFolder);
    dlg.selectFile(QStringLiteral("*.lng"));
    dlg.setNameFilter(QStringLiteral("Language files (*.lng *.LNG)"));
    dlg.setDefaultSuffix(QStringLiteral("lng"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    QString error;
    if (!config::WriteLocaleStrings(dlg.selectedFiles().first(), &error))
        widgets::MessageDlg(this, error, widgets::TMsgDlgType::mtError, widgets::mbOK);
}

bool TMainForm::HasSwitch(const QString& text) const
{
    return app::HasSwitch(arguments_, text);
}

void TMainForm::HandleCommandLine()
{
    if (arguments_.size() < 2)
        return;
    QString path = arguments_.at(1);
    SlideShowRequested = HasSwitch(kSwitchSlideShow);
    if (HasSwitch(kSwitchFullScreen))
        FullScreenStart = true;
    if (HasSwitch(kSwitchDontSave))
        NoSaveOnExit = true;
    if (HasSwitch(kSwitchMaximized))
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    // A switch standing first names no file, even where a folder of that name exists.
    if (path.isEmpty() || IsSwitch(path))
        return;
    if (!path.startsWith(QLatin1String("//")))
        path = ExpandToLongPath(path);
    if (FileExists(path) && OpenImage(path))
        OpenFromCommandLine(FileFolder(path), SlideShowRequested);
    else if (FolderExists(path))
        OpenFromCommandLine(path, SlideShowRequested);
}

void TMainForm::OpenFromCommandLine(const QString& folder, bool slideShow)
{
    if (PureCmdStart) {
        SetBrowserVisible(false);
        SetToolbarVisible(false);
        SetStatusbarVisible(false);
    }
    SetDirectory(folder);
    // The list shows the opened file's folder only now; "/s" starts from that file.
    SelectShownFile();
    if (!FullScreenStart)
        SetSlideShow(slideShow);
}

void TMainForm::runFullScreenStart()
{
    if (ShowFullScreen(SlideShowRequested, true)) {
        QuitQuietly();
        return;
    }
    FullScreenStart = false;
}

QString TMainForm::Directory() const
{
    return DirTree->Directory();
}

bool TMainForm::SetDirectory(const QString& folder)
{
    if (!FolderExists(folder))
        return false;
    // The folder list makes it the current folder and reports the change (DirTreeChange).
    DirTree->setDirectory(QDir::cleanPath(QDir(folder).absolutePath()));
    return true;
}

void TMainForm::SelectShownFile()
{
    if (!FileInfo.IsEmpty())
        SelectRowOf(FileInfo.FileName);
}

void TMainForm::SelectRowOf(const QString& path)
{
    const int row = FileList->FindItem(FileNameOf(path));
    if (row < 0 || row == FileList->ItemIndex())
        return;
    SuppressOpen = true;
    FileList->SelectItem(row);
    FileList->EnsureVisible(row);
    SuppressOpen = false;
}

void TMainForm::FileListReadFinished()
{
    // A re-read (the watch, F5, a filter) drops the selection; without it the next step would
    // start again at the first row. The file shown, or the one that failed to load, keeps its
    // row; only a file of the listed folder has one.
    if (!FileInfo.FileName.isEmpty()) {
        const QString shownFolder = platform::IncludeTrailingSlash(QFileInfo(FileInfo.FileName).absolutePath());
        if (shownFolder == platform::IncludeTrailingSlash(QDir(FileList->Directory()).absolutePath()) &&
            FileList->FindItem(FileNameOf(FileInfo.FileName)) >= 0) {
            SelectRowOf(FileInfo.FileName);
            return;
        }
    }
    KeepSelectedPlace();
}

void TMainForm::KeepSelectedPlace()
{
    // The selected file is still listed: it stays selected. Deleted by another program: the row
    // that took its place is selected, or the new last row when the last one went, as after the
    // program's own delete; when it was the file shown, the viewer closes it.
    const browser::TQuickFileList::TSelectionBefore& before = FileList->SelectionBeforeRead();
    if (before.row < 0 || before.directory != FileList->Directory() || FileList->ItemCount() == 0)
        return;
    int row = FileList->model()->RowOfStoredName(before.storedName);
    const QString path = before.directory + before.storedName;
    if (row < 0) {
        if (FileExists(path))
            return; // only hidden by a filter: no place to keep
        row = std::min(before.row, FileList->ItemCount() - 1);
        if (!FileInfo.FileName.isEmpty() && QFileInfo(FileInfo.FileName).absoluteFilePath() == path)
            CloseImage();
    }
    SuppressOpen = true;
    FileList->SelectItem(row);
    FileList->EnsureVisible(row);
    SuppressOpen = false;
}

void TMainForm::LayoutToolbar()
{
    Toolbar->LayoutToolbar();
}

void TMainForm::applyNameListCharset()
{
    // The lists of file and folder names, and nothing else.
    for (const char* name : {"FileList", "DirTree", "DriveCombo"})
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            config::ApplyCharset(w, Charset);
}

void TMainForm::SetBkColor(int value)
{
    BkColor = value;
    const QColor color = platform::ColorFromValue(value, palette());
    ImgPanel->SetColor(color);
    // The view pane around the panel shows the same colour.
    QPalette pal = ViewPanel->palette();
    pal.setColor(QPalette::Window, color);
    ViewPanel->setPalette(pal);
    ViewPanel->setAutoFillBackground(true);
}

} // namespace app
