#include "app/Main.h"

#include "app/CommandLine.h"
#include "app/BookmarkCommands.h"
#include "app/Common.h"
#include "app/FilterCommands.h"
#include "app/Launch.h"
#include "app/LaunchTrace.h"
#include "app/MainLayout.h"
#include "app/SettingsOrder.h"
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
#include "config/CharsetWidget.h"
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

TMainForm::TMainForm(const platform::TSettingsLocation& location, const QStringList& arguments, QWidget* parent,
                     TLaunchStart launch)
    : QMainWindow(parent), location_(location), arguments_(arguments), LaunchDecode(std::move(launch.decode)),
      ListAfterFirstPaint(launch.listAfterFirstPaint)
{
    setObjectName(QStringLiteral("MainForm"));
    // A relative name on the command line means the folder Zorvex was started in; the folder list
    // moves the process's current folder, so the name is made absolute before anything moves it.
    if (arguments_.size() >= 2 && !arguments_.at(1).isEmpty() && !IsSwitch(arguments_.at(1)))
        arguments_[1] = AbsolutePath(arguments_.at(1));
    buildControls();
    TraceLaunch("controls built");
    wireControls();
    TraceLaunch("commands wired");
    resize(960, 680); // the first size, until a stored placement says otherwise
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    if (loadCursor_)
        QApplication::restoreOverrideCursor();
}

void TMainForm::buildControls()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Toolbar = new TToolbar(central, ListAfterFirstPaint);
    column->addWidget(Toolbar);
    TraceLaunch("toolbar built");

    // The one place where the system's services are chosen.
    const auto volumes = std::make_shared<platform::SystemVolumes>();
    FileList = new browser::TQuickFileList(platform::InotifyDirNotify::factory());
    FileList->setObjectName(QStringLiteral("FileList"));
    TraceLaunch("file list built");
    // Its rows wait for the stored folder and options (FormCreate): one scan, of that folder.
    DirTree = new browser::TFolderListBox(volumes, nullptr, true);
    DirTree->setObjectName(QStringLiteral("DirTree"));
    DriveCombo = new browser::TDriveSelector(volumes);
    DriveCombo->setObjectName(QStringLiteral("DriveCombo"));
    DriveCombo->setDirList(DirTree);
    TraceLaunch("folder list and drives built");
    ImgPanel = new imaging::TCrImagePanel;
    ImgPanel->setObjectName(QStringLiteral("ImgPanel"));
    ImgPanel->setFocusPolicy(Qt::StrongFocus);
    ImgPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    Layout = new TMainLayout(FileList, DirTree, DriveCombo, ImgPanel, central);
    column->addWidget(Layout, 1);

    setCentralWidget(central);
    StatusBar = new TStatusBar(this);
    setStatusBar(StatusBar);
    TraceLaunch("picture panel, layout, status bar built");

    Menus.build(this, menuBar());
    TraceLaunch("menus built");

    SlideShow = new TSlideShow(TSlideShow::Host{[this] { return FileListRowNames(); },
                                                [this] {
                                                    FileList->FinishRead(); // the row among all of them
                                                    return FileList->ItemIndex();
                                                },
                                                {},
                                                [this](const QString& name, std::function<void(bool)> shown) {
                                                    RequestImage(name, std::move(shown));
                                                }},
                               this);
    buildLoader();
    SlideShow->timer()->setObjectName(QStringLiteral("SlideTimer"));

    BmManager = new widgets::TMRUManager(this);
    BmManager->setObjectName(QStringLiteral("BmManager"));
    BmManager->Strings().Capacity = 20;
    BmManager->SetRecentMenu(Menus.menu(MenuId::BookmarksMenu));

    LangStorage = new config::TLangFormStorage(this);
    LangStorage->SetStoredProps(config::kMainFormStoredProps);
    LangStorage->SetStoredPropsIniSection(QStringLiteral("MainForm_Props"));
    LangStorage->SetMessagesIniSection(QStringLiteral("MainForm_Messages"));
    LangStorage->Loaded();
    new widgets::TModalReturn(this);
}

void TMainForm::wireControls()
{
    connectControls();
    buildCommands();
}

QWidget* TMainForm::browsePanel() const { return Layout->BrowsePanel(); }

QFrame* TMainForm::viewPanel() const { return Layout->ViewPanel(); }

QTimer* TMainForm::slideTimer() const { return SlideShow->timer(); }

void TMainForm::SetCustomFilters(const QStringList& filters)
{
    CustomFilters = filters;
    Filters->BuildCustomFilterItems();
}

void TMainForm::FormCreate()
{
    // The placement first, so that the window opens where it was left.
    FormPlacement.IniFileName = SettingsFileName();
    FormPlacement.IniSection = QString::fromLatin1(platform::kPlacementSection);
    FormPlacement.RestoreFormPlacement(this);
    imaging::InitCodec(objectName());
    TraceLaunch("placement, codec");
    // Still to come with the picture panel: its hand cursor (the keys and mouse of the window).
    // A stored folder is not scanned for subfolders when the command line names what to show.
    const bool namesPath = arguments_.size() >= 2 && !arguments_.at(1).isEmpty() && !IsSwitch(arguments_.at(1));
    ApplyingSettings = true;
    LoadSettings();
    LoadBookmarks();
    ApplyingSettings = false;
    DirTree->setRowsDeferred(ListAfterFirstPaint && namesPath);
    TraceLaunch("settings read");
    if (value(Setting::Charset) != config::DEFAULT_CHARSET)
        applyNameListCharset();
    // A window left minimized opens normal.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    FileList->setYieldDuringRead(false);
    // A big folder arrives in batches while the window goes on; the shown file's row is selected
    // as soon as it is there.
    FileList->setReadInBackground(true);
    connect(FileList->model(), &browser::TqFileListModel::rowsArrived, this, [this] {
        if (FileList->ItemIndex() < 0)
            SelectListedShownFile();
    });
    // The picture panel fills the view pane through its layout.
    Filters->BuildCustomFilterItems();
    UpdateAll();
    TraceLaunch("window updated");
    // A picture named on the command line shows first; its folder is listed after it has been
    // painted. A slide show or full screen at start needs the list at once.
    ListReadDeferred = ListAfterFirstPaint && namesPath && !HasSwitch(kSwitchSlideShow) &&
                       !HasSwitch(kSwitchFullScreen) && !flag(Setting::FullScreenStartUp);
    if (!ListReadDeferred) {
        DirTree->setRowsDeferred(false);
        RefreshDirItemClick();
        TraceLaunch("stored folder listed");
    }
    LayoutToolbar();
    if (flag(Setting::FullScreenStartUp))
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
    if (ListReadDeferred)
        AfterFirstPaint(ImgPanel, [this] { ReadDeferredList(); });
    // Installed last so that it runs first, before the folder is listed.
    if (ListAfterFirstPaint)
        AfterFirstPaint(ImgPanel, [this] {
            Toolbar->LoadGlyphs();
            TraceLaunch("toolbar glyphs");
        });
}

void TMainForm::ReadDeferredList()
{
    DirTree->setRowsDeferred(false);
    if (!ListReadDeferred)
        return;
    // The read selects the shown file's row (FileListReadFinished) without opening it again.
    RefreshDirItemClick();
    TraceLaunch("file list read");
    auto listed = [this] {
        UpdateAll();
        if (!FileInfo.IsEmpty())
            DecodeNextAhead();
    };
    // A big folder is still arriving: what depends on the list, and the next file's decode,
    // wait for its end (a row still to come may be the next one).
    if (FileList->model()->isReading())
        connect(FileList->model(), &browser::TqFileListModel::readFinished, this, listed, Qt::SingleShotConnection);
    else
        listed();
}

void TMainForm::LoadSettings()
{
    const ProfileFile f(SettingsFileName());
    for (const SettingsOrderItem& item : SettingsLoadSequence()) {
        switch (item.step) {
        case SettingsStep::Key:
            settings_.read(f, item.setting);
            applyLoadedSetting(item.setting);
            break;
        case SettingsStep::ReapplyStretch:
            if (flag(Setting::StretchImage))
                SetStretch(true);
            break;
        case SettingsStep::ColumnWidths:
            FileList->LoadColumnWidths(f, QString::fromLatin1(platform::kColWidthsSection));
            break;
        case SettingsStep::Lists:
            for (auto [list, section] : settingsLists())
                *list = platform::ReadStringList(f, QString::fromLatin1(section));
            break;
        }
    }
}

void TMainForm::applyLoadedSetting(Setting s)
{
    if (FindToggle(s)) {
        setOption(s, flag(s));
        return;
    }
    const int v = value(s);
    switch (s) {
    case Setting::SlideShowInterval: SlideShow->setInterval(std::uint32_t(v)); break;
    case Setting::WDiv: Layout->setWDiv(v); break;
    case Setting::HDiv: Layout->setHDiv(v); break;
    case Setting::LastDir:
        // A folder that is gone leaves the folder list where it is.
        if (FolderExists(text(s)))
            SetDirectory(text(s));
        break;
    case Setting::SortBy: SetSortBy(v); break;
    case Setting::InvertSort: FileList->setInvertSort(v != 0); break;
    case Setting::PNGInterlaced: ImgPanel->SetPNGInterlaced(v != 0); break;
    case Setting::TIFFCompression: ImgPanel->SetTIFFCompression(imaging::TCrTIFFCompression(v)); break;
    case Setting::JPEGQuality: ImgPanel->SetJPEGQuality(v); break;
    case Setting::JPEGSmooth: ImgPanel->SetJPEGSmooth(v); break;
    case Setting::RepeatSlideShow: SlideShow->setRepeat(v != 0); break;
    case Setting::Exts: SetMask(text(s)); break;
    case Setting::BkColor: SetBkColor(v); break;
    case Setting::ColorManagement: SetColorManagement(v != 0); break;
    default: // stored only: read where it is used
        break;
    }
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
    for (const SettingsOrderItem& item : SettingsSaveSequence()) {
        switch (item.step) {
        case SettingsStep::Key:
            captureSetting(item.setting);
            settings_.write(f, item.setting);
            break;
        case SettingsStep::ReapplyStretch: break;
        case SettingsStep::ColumnWidths:
            if (!f.failed())
                FileList->SaveColumnWidths(f, QString::fromLatin1(platform::kColWidthsSection));
            break;
        case SettingsStep::Lists:
            for (auto [list, section] : settingsLists())
                platform::WriteStringList(*list, f, QString::fromLatin1(section));
            break;
        }
    }
}

void TMainForm::captureSetting(Setting s)
{
    switch (s) {
    case Setting::LastDir: settings_.setText(s, Directory()); break;
    case Setting::WDiv: // the current sizes, also while the browser is hidden
        settings_.set(s, Layout->WDiv());
        break;
    case Setting::HDiv: settings_.set(s, Layout->HDiv()); break;
    case Setting::InvertSort: settings_.set(s, FileList->InvertSort()); break;
    default: break;
    }
}

std::array<std::pair<QStringList*, const char*>, 3> TMainForm::settingsLists()
{
    return {{{&CustomFilters, platform::kCustomFiltersSection},
             {&Programs, platform::kProgramsSection},
             {&QuickFilterHistory, platform::kQuickFilterHistorySection}}};
}

bool TMainForm::store(Setting s, int value)
{
    if (!ApplyingSettings && settings_.value(s) == value)
        return false;
    settings_.set(s, value);
    return true;
}

bool TMainForm::storeText(Setting s, const QString& value)
{
    if (!ApplyingSettings && settings_.text(s) == value)
        return false;
    settings_.setText(s, value);
    return true;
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

void TMainForm::ExitItemClick() { close(); }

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

bool TMainForm::HasSwitch(const QString& text) const { return app::HasSwitch(arguments_, text); }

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
    // The folder changes of start-up have cleared the decode ahead: it takes the one begun
    // before the window, which the open uses when its request is the same.
    DecodeAhead = std::move(LaunchDecode);
    if (FileExists(path) && OpenImage(path)) {
        TraceLaunch("picture read");
        OpenFromCommandLine(FileFolder(path), SlideShowRequested);
        TraceLaunch("picture's folder listed");
    } else if (FolderExists(path))
        OpenFromCommandLine(path, SlideShowRequested);
}

void TMainForm::OpenFromCommandLine(const QString& folder, bool slideShow)
{
    if (flag(Setting::PureCmdStart)) {
        SetBrowserVisible(false);
        SetToolbarVisible(false);
        SetStatusbarVisible(false);
    }
    SetDirectory(folder); // the folder list's rows wait with the file list (ReadDeferredList)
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

QString TMainForm::Directory() const { return DirTree->Directory(); }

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

bool TMainForm::SelectListedShownFile()
{
    // The file shown, or the one that failed to load, has a row only in its own folder.
    if (FileInfo.FileName.isEmpty())
        return false;
    const QString shownFolder = platform::IncludeTrailingSlash(FileFolder(AbsolutePath(FileInfo.FileName)));
    if (shownFolder != platform::IncludeTrailingSlash(AbsolutePath(FileList->Directory())) ||
        FileList->FindItem(FileNameOf(FileInfo.FileName)) < 0)
        return false;
    SelectRowOf(FileInfo.FileName);
    return true;
}

void TMainForm::FileListReadFinished()
{
    // A re-read (the watch, F5, a filter) drops the selection; without it the next step would
    // start again at the first row. The file shown keeps its row.
    if (!SelectListedShownFile())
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
        if (!FileInfo.FileName.isEmpty() && AbsolutePath(FileInfo.FileName) == path)
            CloseImage();
    }
    SuppressOpen = true;
    FileList->SelectItem(row);
    FileList->EnsureVisible(row);
    SuppressOpen = false;
}

void TMainForm::LayoutToolbar() { Toolbar->LayoutToolbar(); }

void TMainForm::applyNameListCharset()
{
    // The lists of file and folder names, and nothing else.
    for (const char* name : {"FileList", "DirTree", "DriveCombo"})
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            config::ApplyCharset(w, value(Setting::Charset));
}

void TMainForm::SetColorManagement(bool value)
{
    settings_.set(Setting::ColorManagement, value);
    const bool changed = imaging::DisplayColours().Managed != value;
    imaging::UseDisplayColours(value);
    if (!changed || ApplyingSettings)
        return;
    // Pictures decoded ahead are in the old colours; the shown one is read again, page and view
    // kept, so the switch shows at once.
    DecodeAhead.clear();
    if (!FileInfo.IsEmpty()) {
        KeepPageNumber = true;
        OpenImage(FileInfo.FileName);
        KeepPageNumber = false;
    }
}

void TMainForm::SetBkColor(int value)
{
    settings_.set(Setting::BkColor, value);
    const QColor color = platform::ColorFromValue(value, palette());
    ImgPanel->SetColor(color);
    // The view pane around the panel shows the same colour.
    QPalette pal = viewPanel()->palette();
    pal.setColor(QPalette::Window, color);
    viewPanel()->setPalette(pal);
    viewPanel()->setAutoFillBackground(true);
}

} // namespace app
